// The serialiser's view of the current tree: records, text entries and
// names read straight out of the heaps and the name table.  The tree must
// not change while a save reads it.
#pragma once
#include <cstdint>

#include "platform/heap.h"
#include "store/names.h"
#include "store/node_record.h"
#include "store/record_heap.h"

namespace qm {

struct Context;

struct TreeReader {
  const Heap* nodes = nullptr;
  const Heap* texts = nullptr;
  const NameTable* names = nullptr;
  uint32_t next_node = 1;
  bool attribute_after_child = false;  // the tree's flag
};

// The reader of the current tree, whose registers `c` holds.
TreeReader tree_reader(const Context& c);

// Where a chain ends (node_record.h).
inline bool ends_chain(const TreeReader& t, uint32_t link) { return ends_chain_at(link, t.next_node); }

// The record at `offset`; all zeros (type 0) outside what was written.
inline NodeRecord record_at(const TreeReader& t, uint32_t offset) { return record_in(t.nodes, offset); }

// The text entry a record's value locates; empty for a value of 0 or an
// entry that cannot be read.
inline const uint8_t* text_at(const TreeReader& t, uint32_t value, uint32_t* length) {
  *length = 0;
  return value != 0 ? text_entry(t.texts, value, length) : nullptr;
}

// The name in a slot, or nullptr for an empty or unknown slot.
inline const NameEntry* name_at(const TreeReader& t, uint16_t slot) {
  if (t.names == nullptr || slot == 0 || slot > t.names->slots.size()) return nullptr;
  return t.names->slots[slot - 1];
}

}  // namespace qm
