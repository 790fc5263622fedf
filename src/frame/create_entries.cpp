// quillmar_create: XMLCREATE with flags, for a tree that holds UTF-8.
#include "frame/context.h"
#include "quillmar.h"
#include "store/tree.h"

using namespace qm;

extern "C" {

// Unknown flag bits are refused, as quillmar_load refuses them.
QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_create(uint16_t* text_heap_out, uint32_t flags) {
  QM_ENTER_OR_REFUSE(0);
  if ((flags & ~QUILLMAR_UTF8_TREE) != 0) return 0;
  const uint32_t handle = XMLCREATE(text_heap_out);
  if (handle != 0 && (flags & QUILLMAR_UTF8_TREE) != 0) make_utf8_tree(*ctx().tree);
  return handle;
}

}  // extern "C"
