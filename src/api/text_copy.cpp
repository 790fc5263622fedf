// quillmar_copy_text and quillmar_node_text: a text entry into a host's
// buffer in one call, in place of reading its length and then its bytes
// with quillmar_heap_read.
#include <cstring>

#include "api/entry_status.h"
#include "api/node_access.h"
#include "frame/context.h"
#include "quillmar.h"
#include "frame/tree_registers.h"

using namespace qm;

namespace {

// No 32-bit host holds a buffer of 2^31 bytes or more: such a capacity is
// a negative count passed on unsigned, and only the text's own bytes are
// copied into the field, never a NUL behind them.
constexpr uint32_t kLargestBuffer = 0x7FFFFFFF;

// Copies what fits, and a NUL behind the text when there is room for it.
uint32_t copy_out(const uint8_t* bytes, uint32_t length, void* buffer, uint32_t capacity) {
  if (capacity == 0) return length;
  if (buffer == nullptr) return 0;
  std::memcpy(buffer, bytes, length < capacity ? length : capacity);
  if (length < capacity && capacity <= kLargestBuffer) static_cast<uint8_t*>(buffer)[length] = 0;
  return length;
}

}  // namespace

extern "C" {

QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_copy_text(uint32_t tree, uint32_t text, void* buffer,
                                                       uint32_t capacity) {
  QM_ENTER_OR_REFUSE(0);
  if (!select_tree(tree) || text == 0) return 0;  // text entries start at offset 1
  uint32_t length;
  const uint8_t* bytes = text_bytes(text, &length);
  if (bytes == nullptr) return 0;
  return copy_out(bytes, length, buffer, capacity);
}

QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_node_text(uint32_t tree, uint32_t node, char* buffer, uint32_t capacity) {
  QM_ENTER_OR_REFUSE(refused(QUILLMAR_ERR_BUSY));
  if (buffer != nullptr && capacity != 0 && capacity <= kLargestBuffer) buffer[0] = '\0';
  if (!select_tree(tree)) return refused(tree_refusal());
  uint32_t at;
  NodeRecord r;
  if (!host_node(node, &at, &r)) return refused(QUILLMAR_ERR_NO_NODE);
  if (r.type == kElement) return refused(QUILLMAR_ERR_NODE_TYPE);
  if (capacity != 0 && buffer == nullptr) return refused(QUILLMAR_ERR_LENGTH);
  uint32_t length;
  const uint8_t* bytes = text_bytes(r.value, &length);
  if (bytes == nullptr) return refused(QUILLMAR_ERR_HEAP);
  return made(copy_out(bytes, length, buffer, capacity));
}

}  // extern "C"
