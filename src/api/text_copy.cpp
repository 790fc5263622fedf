// quillmar_copy_text: a text entry into a host's buffer in one call, in
// place of reading its length and then its bytes with quillmar_heap_read.
#include <cstring>

#include "frame/context.h"
#include "quillmar.h"
#include "frame/tree_registers.h"

using namespace qm;

extern "C" {

QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_copy_text(uint32_t tree, uint32_t text, void* buffer,
                                                       uint32_t capacity) {
  QM_ENTER_OR_REFUSE(0);
  if (!select_tree(tree) || text == 0) return 0;  // text entries start at offset 1
  uint32_t length;
  const uint8_t* bytes = text_bytes(text, &length);
  if (bytes == nullptr) return 0;
  const uint32_t n = length < capacity ? length : capacity;
  if (n != 0) {
    if (buffer == nullptr) return 0;
    std::memcpy(buffer, bytes, n);
  }
  return length;
}

}  // extern "C"
