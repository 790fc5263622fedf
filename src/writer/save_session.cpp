#include "writer/save_session.h"

#include <cstring>

#include "frame/context.h"
#include "platform/file_provider.h"
#include "quillmar.h"
#include "store/tree.h"
#include "writer/line_buffer.h"
#include "writer/save_state.h"

namespace qm {

SaveState& save_state() {
#if defined(_WIN32)
  // As the loader's (load_entries.cpp): never destroyed as the thread ends.
  thread_local SaveState* state = nullptr;
  if (state == nullptr) state = new SaveState;
  return *state;
#else
  thread_local SaveState state;
  return state;
#endif
}

namespace {

// The end of a save that a host's routine left by longjmp: nothing more is
// written, and the file is the routines' own, which the host left as it
// chose.
void abandon_save() {
  SaveState& s = save_state();
  if (!s.active) return;
  s.active = false;
  s.busy = false;
  line_release(s.line);
}

}  // namespace

uint32_t save_begin(const FileRoutines& files, const char* file_name) {
  static const bool abandons = (on_abandoned_call(&abandon_save), true);
  (void)abandons;
  Context& c = ctx();
  SaveState& s = save_state();
  FileStream& f = s.file;
  f.routines = files;
  // Routines that take large writes (the platform's, memory) get lines
  // gathered into them.
  if (!line_open(s.line, f.routines.large_blocks)) return QUILLMAR_ERR_NO_MEMORY;
  const uint32_t status = file_create(f.routines, file_name, &f.handle);
  f.flags = 0;
  std::memset(f.offset, 0, sizeof f.offset);
  if (status != 0) {
    line_release(s.line);
    return status;
  }
  s.active = true;
  set_file_session_running(true);
  s.declare_utf8 = c.tree->utf8 == 1;
  s.utf8 = s.declare_utf8 && !c.tree->holds_utf8;  // a UTF-8 tree's bytes are written as they are
  s.tag_closed = 'y';
  s.write_status = 0;
  c.node_cursor = 1;
  return 0;
}

uint32_t save_end() {
  SaveState& s = save_state();
  FileStream& f = s.file;
  s.active = false;
  set_file_session_running(false);
  line_flush(s.line);
  // A save cut short by want of memory has had no failed write to tell the
  // routines: they must not put what it wrote in the target's place.
  const uint32_t close_status =
      s.write_status != 0 ? file_discard(f.routines, &f.handle) : file_close(f.routines, &f.handle);
  line_release(s.line);
  return s.write_status != 0 ? s.write_status : close_status;
}

}  // namespace qm
