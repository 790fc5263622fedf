// XMLSAVE, XMLWRITEELEMENT and XMLSETUTF8.
#include <new>

#include "frame/context.h"
#include "platform/system_error.h"
#include "quillmar.h"
#include "store/reachable.h"
#include "frame/tree_registers.h"
#include "store/tree.h"
#include "writer/save_session.h"
#include "writer/save_state.h"
#include "writer/serialiser.h"

using namespace qm;

namespace {

// Runs the serialiser; a stack that cannot grow ends the save's output
// there, and the save reports it.
uint8_t serialise(uint32_t node, uint8_t indent) {
  SaveState& s = save_state();
  s.busy = true;
  uint8_t result = QUILLMAR_NO;
  try {
    result = write_chain(node, indent);
  } catch (const std::bad_alloc&) {
    if (s.write_status == 0) s.write_status = QUILLMAR_ERR_NO_MEMORY;
  }
  s.busy = false;
  return result;
}

// The root a save writes: an element (of any type but ATTRIBUTE) at offset 1.
bool has_root() {
  if (ctx().tree->next_node <= 1) return false;
  NodeRecord root;
  read_node(1, root);
  return root.type != kAttribute;
}

}  // namespace

extern "C" {

QUILLMAR_API uint32_t QUILLMAR_CALL XMLSETUTF8(uint32_t tree) {
  QM_ENTER_OR_REFUSE(QUILLMAR_ERR_BUSY);
  if (!select_tree(tree)) return tree_refusal();
  ctx().tree->utf8 = 1;
  return 0;
}

QUILLMAR_API uint32_t QUILLMAR_CALL XMLSAVE(const char* file_name, uint32_t tree) {
  QM_ENTER_OR_REFUSE(QUILLMAR_ERR_BUSY);
  // A host routine that saves in the middle of a load or a save would take
  // over the file it is working on.
  if (file_session_running()) return QUILLMAR_ERR_FILE_CREATE;
  begin_file_failures();  // what quillmar_status_text says of this save's file
  if (!select_tree(tree)) return tree_refusal();
  if (!has_root()) return QUILLMAR_ERR_EMPTY_TREE;
  if (const uint32_t unwritable = check_names_writable(*ctx().tree); unwritable != 0) return unwritable;
  const uint32_t status = save_begin(file_name);
  if (status != 0) return status;
  save_state().busy = true;
  write_declaration();
  serialise(1, 0);
  return save_end();
}

// Writes only inside a save, and not from a host routine the save is
// calling: outside one there is no file to write to.
QUILLMAR_API uint32_t QUILLMAR_CALL XMLWRITEELEMENT(uint32_t node, uint8_t indent) {
  QM_ENTER_OR_REFUSE(QUILLMAR_NO);
  const SaveState& s = save_state();
  if (!s.active || s.busy || !load_current_tree()) return QUILLMAR_NO;
  return serialise(node, indent);
}

}  // extern "C"
