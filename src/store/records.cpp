#include "store/records.h"

#include <cstring>

#include "platform/heap.h"
#include "quillmar.h"

namespace qm {

uint32_t append_text(Tree& tree, uint32_t length, const void* data, uint32_t* at) {
  if (!text_fits(tree, length)) return QUILLMAR_ERR_HEAP;
  Heap* heap = tree.texts;
  if (heap == nullptr) return QUILLMAR_ERR_HEAP;
  uint8_t* dst = heap_reserve(*heap, tree.next_text, 4 + length);
  if (dst == nullptr) return QUILLMAR_ERR_NO_MEMORY;
  store_le32(dst, length);
  if (length != 0) std::memcpy(dst + 4, data, length);
  *at = tree.next_text;
  tree.next_text += 4 + length;
  return 0;
}

uint32_t read_text_length(const Tree& tree, uint32_t offset, uint32_t* length) {
  uint8_t bytes[4] = {};
  const uint32_t status = heap_read(tree.text_heap, offset, 4, bytes);
  *length = load_le32(bytes);
  return status;
}

}  // namespace qm
