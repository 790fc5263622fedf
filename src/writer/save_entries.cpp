// XMLSAVE, quillmar_save_memory, XMLWRITEELEMENT and XMLSETUTF8.
#include <cstdlib>
#include <new>

#include "frame/context.h"
#include "platform/memory_files.h"
#include "platform/system_error.h"
#include "quillmar.h"
#include "store/reachable.h"
#include "frame/tree_registers.h"
#include "store/tree.h"
#include "writer/preserving_writer.h"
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
    result = write_chain(ctx(), node, indent);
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

constexpr uint32_t kIndentSpaces = 0x0004u;
constexpr uint32_t kIndentWidth = 0x00F0u;
constexpr uint32_t kSaveFlags =
    QUILLMAR_SAVE_PRESERVE | QUILLMAR_SAVE_LF | kIndentSpaces | kIndentWidth | QUILLMAR_SAVE_INDENT_TAB;

// The layout a plain save's flags ask for; a TAB indent wins over spaces.
void set_layout(LineLayout& layout, uint32_t flags) {
  if ((flags & QUILLMAR_SAVE_LF) != 0) {
    layout.eol[0] = '\n';
    layout.eol_length = 1;
  }
  if ((flags & QUILLMAR_SAVE_INDENT_TAB) != 0) {
    layout.indent_char = '\t';
    layout.level = 1;
  } else if ((flags & kIndentSpaces) != 0) {
    layout.level = static_cast<uint8_t>((flags & kIndentWidth) >> 4);
  }
}

// Runs the preserving writer; memory that runs out ends the save's output
// there, and the save reports it.
void preserve() {
  SaveState& s = save_state();
  s.busy = true;
  try {
    write_preserved(ctx());
  } catch (const std::bad_alloc&) {
    if (s.write_status == 0) s.write_status = QUILLMAR_ERR_NO_MEMORY;
  }
  s.busy = false;
}

// XMLSAVE's work, through the given routines and with the save flags.
uint32_t save_tree(const FileRoutines& files, const char* file_name, uint32_t tree, uint32_t flags) {
  // A host routine that saves in the middle of a load or a save would take
  // over the file it is working on.
  if (file_session_running()) return QUILLMAR_ERR_FILE_CREATE;
  if ((flags & ~kSaveFlags) != 0) return QUILLMAR_ERR_FLAGS;
  begin_file_failures();  // what quillmar_status_text says of this save's file
  if (!select_tree(tree)) return tree_refusal();
  if (!has_root()) return QUILLMAR_ERR_EMPTY_TREE;
  if (const uint32_t unwritable = check_names_writable(*ctx().tree); unwritable != 0) return unwritable;
  const bool preserving = (flags & QUILLMAR_SAVE_PRESERVE) != 0 && can_preserve(ctx());
  const uint32_t status = save_begin(files, file_name);
  if (status != 0) return status;
  if (preserving) {
    preserve();
  } else {
    set_layout(save_state().line.layout, flags);
    save_state().busy = true;
    write_declaration();
    serialise(1, 0);
  }
  return save_end();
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
  return save_tree(chosen_routines(), file_name, tree, 0);
}

QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_save(const char* file_name, uint32_t tree, uint32_t flags) {
  QM_ENTER_OR_REFUSE(QUILLMAR_ERR_BUSY);
  return save_tree(chosen_routines(), file_name, tree, flags);
}

QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_preserves(uint32_t tree) {
  QM_ENTER_OR_REFUSE(0);
  return select_tree(tree) && can_preserve(ctx()) ? 1 : 0;
}

QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_save_memory(uint32_t tree, void** bytes_out, uint32_t* size_out,
                                                         uint32_t flags) {
  QM_ENTER_OR_REFUSE(QUILLMAR_ERR_BUSY);
  if (bytes_out == nullptr || size_out == nullptr) return QUILLMAR_ERR_LENGTH;
  *bytes_out = nullptr;
  *size_out = 0;
  MemoryFile memory;
  uint32_t status;
  {
    const MemoryFileUse use(memory);
    static const FileRoutines routines = memory_routines();
    status = save_tree(routines, "memory", tree, flags);
  }
  if (status != 0) {
    std::free(memory.sink);
    return status;
  }
  *bytes_out = memory.sink;
  *size_out = static_cast<uint32_t>(memory.sink_size);
  return 0;
}

QUILLMAR_API void QUILLMAR_CALL quillmar_free(void* bytes) { std::free(bytes); }

// Writes only inside a save, and not from a host routine the save is
// calling: outside one there is no file to write to.
QUILLMAR_API uint32_t QUILLMAR_CALL XMLWRITEELEMENT(uint32_t node, uint8_t indent) {
  QM_ENTER_OR_REFUSE(QUILLMAR_NO);
  const SaveState& s = save_state();
  if (!s.active || s.busy || !load_current_tree()) return QUILLMAR_NO;
  return serialise(node, indent);
}

}  // extern "C"
