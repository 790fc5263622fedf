#include "store/records.h"

#include <cstring>

#include "platform/heap.h"
#include "quillmar.h"

namespace qm {

uint32_t append_node_at_cursor() {
  Context& c = ctx();
  const uint32_t status = write_node(c.node_cursor, c.node_buf);
  c.prev_node = c.node_cursor;
  c.node_cursor += kRecordSize;
  return status;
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

}  // namespace qm
