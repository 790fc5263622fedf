#include "store/records.h"

#include <cstring>

#include "platform/heap.h"
#include "quillmar.h"

namespace qm {

uint32_t write_node(uint32_t offset, const NodeRecord& record) {
  // Packed straight into the heap: one record per element of a load.
  Heap* heap = ctx().nodes;
  if (heap == nullptr) return QUILLMAR_ERR_HEAP;
  uint8_t* dst = heap_reserve(*heap, offset, kRecordSize);
  if (dst == nullptr) return QUILLMAR_ERR_HEAP;
  pack_record(record, dst);
  if (Tree* tree = ctx().tree) ++tree->node_writes;
  return 0;
}

uint32_t append_node_at_cursor() {
  Context& c = ctx();
  const uint32_t status = write_node(c.node_cursor, c.node_buf);
  c.prev_node = c.node_cursor;
  c.node_cursor += kRecordSize;
  return status;
}

uint32_t rewrite_prev_node() {
  Context& c = ctx();
  return c.prev_node != 0 ? write_node(c.prev_node, c.node_buf) : 0;
}

uint32_t end_chain(uint32_t offset) {
  NodeRecord scratch;
  read_node(offset, scratch);
  scratch.next = 0;
  return write_node(offset, scratch);
}

bool text_fits(uint32_t length) { return uint64_t{ctx().tree->next_text} + 4 + length <= 0xFFFFFFFFull; }

uint32_t append_text(uint32_t length, const void* data) {
  Context& c = ctx();
  Tree& tree = *c.tree;
  if (!text_fits(length)) return QUILLMAR_ERR_HEAP;
  Heap* heap = c.texts;
  if (heap == nullptr) return QUILLMAR_ERR_HEAP;
  uint8_t* dst = heap_reserve(*heap, tree.next_text, 4 + length);
  if (dst == nullptr) return QUILLMAR_ERR_NO_MEMORY;
  store_le32(dst, length);
  if (length != 0) std::memcpy(dst + 4, data, length);
  c.text_cursor = tree.next_text;
  tree.next_text += 4 + length;
  return 0;
}

uint32_t read_text_length(uint32_t offset, uint32_t* length) {
  uint8_t bytes[4] = {};
  const uint32_t status = heap_read(ctx().text_heap, offset, 4, bytes);
  *length = load_le32(bytes);
  return status;
}

const uint8_t* text_bytes(uint32_t offset, uint32_t* length) {
  *length = 0;
  const Heap* heap = ctx().texts;
  if (heap == nullptr || uint64_t{offset} + 4 > heap->extent) return nullptr;
  const uint32_t n = load_le32(heap->data + offset);
  if (uint64_t{offset} + 4 + n > heap->extent) return nullptr;
  *length = n;
  return heap->data + offset + 4;
}

}  // namespace qm
