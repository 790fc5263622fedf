// Record primitives on a tree, through store/record_heap.h: node records
// in its node heap, text entries in its text heap.  Each returns the heap
// service's status.  frame/tree_registers.h has the same
// on the current tree, with the registers they set.
#pragma once
#include <cstdint>

#include "platform/heap.h"
#include "quillmar.h"
#include "store/node_record.h"
#include "store/record_heap.h"
#include "store/tree.h"

namespace qm {

inline bool is_end_of_chain(const Tree& tree, uint32_t link) { return ends_chain_at(link, tree.next_node); }

// Reads the record at `offset`; outside what was written it gives an
// all-zero record (type 0, no ELEMENT) and a non-zero status.  Inline, as
// every walk reads a record a step.
inline uint32_t read_node(const Tree& tree, uint32_t offset, NodeRecord& out) {
  return load_record(tree.nodes, offset, out) ? 0 : QUILLMAR_ERR_HEAP;
}
// Counts the write in node_writes, which tells the chain index
// (store/chain_index.h) that it may be stale.  A tree that keeps its file
// keeps a loaded record as it was before the first write over it, or,
// without the memory for that, keeps its file no more.
inline uint32_t write_node(Tree& tree, uint32_t offset, const NodeRecord& record) {
  if (tree.kept != nullptr && offset < tree.kept->next_node && !tree.kept->before_write(offset)) tree.kept.reset();
  if (tree.nodes == nullptr || !store_record(*tree.nodes, offset, record)) return QUILLMAR_ERR_HEAP;
  ++tree.node_writes;
  return 0;
}

// Notes a link from a node of type `before` to one of type `after` in a
// chain: an attribute behind another kind of node is out of the order a
// load makes, and the tree is marked as holding one.
inline void note_chain_link(Tree& tree, uint8_t before, uint8_t after) {
  if (before != kAttribute && after == kAttribute) tree.attribute_after_child = true;
}

// Appends a text entry at next_text and leaves its offset in *at.  Fails,
// storing nothing, when next_text would pass 2^32 - 1.
uint32_t append_text(Tree& tree, uint32_t length, const void* data, uint32_t* at);
// True when an entry of `length` bytes still fits in the text heap.
inline bool text_fits(const Tree& tree, uint32_t length) {
  return uint64_t{tree.next_text} + 4 + length <= 0xFFFFFFFFull;
}
// Stores `length` bytes in place of the entry at `old`, which one record
// alone refers to: in its own space when they fit there (its room, which
// Tree::text_room keeps when a shorter text took it), or when it is the
// last entry of the heap (next_text then moves); else appended.  The
// entry's offset is left in *at.  Fails, changing nothing, as append_text
// does.
uint32_t replace_text(Tree& tree, uint32_t old, uint32_t length, const void* data, uint32_t* at);

// The length of the text entry at `offset` (0 on a failed read).
uint32_t read_text_length(const Tree& tree, uint32_t offset, uint32_t* length);
// The entry's bytes, straight from the heap: valid until the next write to
// the text heap.  nullptr (and *length 0) when the entry cannot be read.
inline const uint8_t* text_bytes(const Tree& tree, uint32_t offset, uint32_t* length) {
  return text_entry(tree.texts, offset, length);
}

}  // namespace qm
