// Record primitives on the current tree: node records in the node heap,
// text entries (u32 little-endian length, then the bytes) in the text heap.
// Each returns the heap service's status.
#pragma once
#include <cstdint>

#include "frame/context.h"
#include "platform/heap.h"
#include "quillmar.h"
#include "store/node_record.h"
#include "store/tree.h"

namespace qm {

// A link ends a chain when it is 0, the tree's next_node or 0xFFFFFFFF, or
// is no record's offset (inside a record or past the last); no record is
// read there.
inline bool ends_chain_at(uint32_t link, uint32_t next_node) {
  return link == 0 || link == kEndLink || link == next_node || !is_record_offset(link, next_node);
}
inline bool is_end_of_chain(uint32_t link) { return ends_chain_at(link, ctx().tree->next_node); }

// Reads the record at `offset`; outside what was written it gives an
// all-zero record (type 0, no ELEMENT) and a non-zero status.  Inline and
// straight from the heap's bytes, as every walk reads a record a step.
inline uint32_t read_node(uint32_t offset, NodeRecord& out) {
  const Heap* heap = ctx().nodes;
  if (heap == nullptr || uint64_t{offset} + kRecordSize > heap->extent) {
    out = NodeRecord{};
    return QUILLMAR_ERR_HEAP;
  }
  unpack_record_into(heap->data + offset, out);
  return 0;
}
uint32_t write_node(uint32_t offset, const NodeRecord& record);

// Writes node_buf at node_cursor, sets prev_node to that offset and moves
// node_cursor on by 11 (the loader's allocation point).
uint32_t append_node_at_cursor();
// Writes node_buf at prev_node when prev_node is not 0.
uint32_t rewrite_prev_node();
// Sets the next link of the record at `offset` to 0.
uint32_t end_chain(uint32_t offset);

// Notes a link from a node of type `before` to one of type `after` in a
// chain: an attribute behind another kind of node is out of the order a
// load makes, and the tree is marked as holding one.
inline void note_chain_link(Tree& tree, uint8_t before, uint8_t after) {
  if (before != kAttribute && after == kAttribute) tree.attribute_after_child = true;
}

// Appends a text entry at next_text and leaves its offset in text_cursor.
// Fails, storing nothing, when next_text would pass 2^32 - 1.
uint32_t append_text(uint32_t length, const void* data);
// True when an entry of `length` bytes still fits in the text heap.
bool text_fits(uint32_t length);
// Stores `length` bytes in place of the entry at `old`, which one record
// alone refers to: in its own space when they fit there (its room, which
// Tree::text_room keeps when a shorter text took it), or when it is the
// last entry of the heap (next_text then moves); else appended.  The
// entry's offset is left in text_cursor.  Fails, changing nothing, as
// append_text does.
uint32_t replace_text(uint32_t old, uint32_t length, const void* data);

// The length of the text entry at `offset` (0 on a failed read).
uint32_t read_text_length(uint32_t offset, uint32_t* length);
// The entry's bytes, straight from the heap: valid until the next write to
// the text heap.  nullptr (and *length 0) when the entry cannot be read.
const uint8_t* text_bytes(uint32_t offset, uint32_t* length);

}  // namespace qm
