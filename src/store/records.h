// Record primitives on the current tree, through store/record_heap.h: node
// records in the node heap, text entries in the text heap.  Each returns
// the heap service's status.
#pragma once
#include <cstdint>

#include "frame/context.h"
#include "platform/heap.h"
#include "quillmar.h"
#include "store/node_record.h"
#include "store/record_heap.h"
#include "store/tree.h"

namespace qm {

inline bool is_end_of_chain(uint32_t link) { return ends_chain_at(link, ctx().tree->next_node); }

// Reads the record at `offset`; outside what was written it gives an
// all-zero record (type 0, no ELEMENT) and a non-zero status.  Inline, as
// every walk reads a record a step.
inline uint32_t read_node(uint32_t offset, NodeRecord& out) {
  return load_record(ctx().nodes, offset, out) ? 0 : QUILLMAR_ERR_HEAP;
}
inline uint32_t write_node(uint32_t offset, const NodeRecord& record) {
  Heap* heap = ctx().nodes;
  return heap != nullptr && store_record(*heap, offset, record) ? 0 : QUILLMAR_ERR_HEAP;
}

// Writes node_buf at node_cursor, sets prev_node to that offset and moves
// node_cursor on by 11 (the loader's allocation point).
uint32_t append_node_at_cursor();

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

// The length of the text entry at `offset` (0 on a failed read).
uint32_t read_text_length(uint32_t offset, uint32_t* length);
// The entry's bytes, straight from the heap: valid until the next write to
// the text heap.  nullptr (and *length 0) when the entry cannot be read.
inline const uint8_t* text_bytes(uint32_t offset, uint32_t* length) { return text_entry(ctx().texts, offset, length); }

}  // namespace qm
