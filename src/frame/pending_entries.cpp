// Extension entries declared in quillmar.h whose work is still to come.
// Until UTF-8 trees are built, QUILLMAR_UTF8_TREE gives the single-byte
// view that XMLLOAD and XMLCREATE give.
#include "frame/context.h"
#include "quillmar.h"

extern "C" {

QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_load(const char* file_name, uint16_t* text_heap_out, uint32_t flags) {
  return (flags & ~QUILLMAR_UTF8_TREE) == 0 ? XMLLOAD(file_name, text_heap_out) : 0;
}

QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_create(uint16_t* text_heap_out, uint32_t flags) {
  return (flags & ~QUILLMAR_UTF8_TREE) == 0 ? XMLCREATE(text_heap_out) : 0;
}

}  // extern "C"
