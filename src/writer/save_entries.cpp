// XMLSAVE, XMLWRITEELEMENT and XMLSETUTF8 (the writer is not yet built).
#include "frame/context.h"
#include "quillmar.h"
#include "store/tree.h"

using namespace qm;

extern "C" {

QUILLMAR_API uint32_t QUILLMAR_CALL XMLSETUTF8(uint32_t tree) {
  ensure_initialised();
  if (!select_tree(tree)) return QUILLMAR_ERR_NO_TREE;
  ctx().tree->utf8 = 1;
  return 0;
}

QUILLMAR_API uint32_t QUILLMAR_CALL XMLSAVE(const char*, uint32_t tree) {
  ensure_initialised();
  if (!select_tree(tree)) return QUILLMAR_ERR_NO_TREE;
  return QUILLMAR_ERR_EMPTY_TREE;
}

QUILLMAR_API uint32_t QUILLMAR_CALL XMLWRITEELEMENT(uint32_t, uint8_t) { return QUILLMAR_NO; }

}  // extern "C"
