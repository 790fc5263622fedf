// Extension entries declared in quillmar.h whose work is still to come.
// Each answers as its failure does until it is built.
#include "frame/context.h"
#include "quillmar.h"

extern "C" {


QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_node_info(uint32_t, uint32_t, quillmar_node*) {
  return QUILLMAR_ERR_NO_NODE;
}

QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_find_child(uint32_t, uint32_t, const char*, uint32_t) { return 0; }

QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_find_attribute(uint32_t, uint32_t, const char*) { return 0; }

QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_set_value(uint32_t, uint32_t, uint32_t, const void*) {
  return QUILLMAR_ERR_NO_NODE;
}

QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_remove(uint32_t, uint32_t) { return QUILLMAR_ERR_NO_NODE; }

}  // extern "C"
