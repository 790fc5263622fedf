// The entries of the frame and the tree store: initialisation, creating,
// dumping and closing trees, and the two services a host gets from us.
#include "frame/context.h"
#include "platform/heap.h"
#include "quillmar.h"
#include "store/dump.h"
#include "frame/tree_registers.h"
#include "store/tree.h"

using namespace qm;

extern "C" {

QUILLMAR_API uint32_t QUILLMAR_CALL QUILLMAR(uint8_t flag) {
  QM_ENTER_OR_REFUSE(QUILLMAR_ERR_BUSY);
  initialise(flag);
  return 0;
}

QUILLMAR_API uint32_t QUILLMAR_CALL XMLCREATE(uint16_t* text_heap_out) {
  QM_ENTER_OR_REFUSE(0);
  uint32_t status = 0;
  const uint32_t handle = create_current_tree(&status);
  if (handle != 0 && text_heap_out != nullptr) *text_heap_out = ctx().text_heap;
  return handle;
}

QUILLMAR_API uint32_t QUILLMAR_CALL XMLCLOSETREE(uint32_t tree) {
  QM_ENTER_OR_REFUSE(QUILLMAR_ERR_BUSY);
  if (!select_tree(tree)) return tree_refusal();
  return release_current_tree();
}

QUILLMAR_API uint32_t QUILLMAR_CALL XMLTRAVERSE(uint32_t tree) {
  QM_ENTER_OR_REFUSE(QUILLMAR_ERR_BUSY);
  if (!select_tree(tree)) return tree_refusal();
  DumpEnd end;
  const uint32_t status = dump_tree(*ctx().tree, end);
  ctx().node_cursor = end.cursor;
  if (end.name_slot != 0) names_fetch(end.name_slot);
  return status;
}

QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_heap_read(uint16_t heap, uint32_t offset, uint32_t length,
                                                       void* dest) {
  QM_ENTER_OR_REFUSE(QUILLMAR_ERR_BUSY);
  if (dest == nullptr) return length == 0 ? 0 : QUILLMAR_ERR_HEAP;
  // A range past what was written fails before dest is touched: its length
  // is no size the host's buffer can be trusted to have.
  const Heap* h = heap_get(heap);
  if (h == nullptr || uint64_t{offset} + length > h->extent) return QUILLMAR_ERR_HEAP;
  return heap_read(heap, offset, length, dest);
}

QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_register_routine(const char* name, void* routine) {
  QM_ENTER_OR_REFUSE(QUILLMAR_ERR_BUSY);
  return register_routine(name, routine);
}

}  // extern "C"

// No entry guard: it reads the register the guard of the last call set, and
// is never refused.
extern "C" QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_last_status(void) { return qm::ctx().last_status; }
