#include "writer/save_session.h"

#include <cstring>

#include "frame/context.h"
#include "platform/file_provider.h"
#include "quillmar.h"
#include "store/tree.h"
#include "writer/line_buffer.h"

namespace qm {

uint32_t save_begin(const FileRoutines& files, const char* file_name) {
  Context& c = ctx();
  // Routines that take large writes get lines gathered into them.
  if (!line_open(c.save.line, files.large_blocks)) return QUILLMAR_ERR_NO_MEMORY;
  c.save.files = &files;
  const uint32_t status = file_create(files, file_name, &c.file_handle);
  c.io_flags = 0;
  std::memset(c.file_offset, 0, sizeof c.file_offset);
  if (status != 0) {
    line_release(c.save.line);
    return status;
  }
  SaveState& s = c.save;
  s.active = true;
  s.declare_utf8 = c.tree->utf8 == 1;
  s.utf8 = s.declare_utf8 && !c.tree->holds_utf8;  // a UTF-8 tree's bytes are written as they are
  s.tag_closed = 'y';
  s.write_status = 0;
  c.node_cursor = 1;
  return 0;
}

uint32_t save_end() {
  Context& c = ctx();
  SaveState& s = c.save;
  s.active = false;
  line_flush(s.line);
  // A save cut short by want of memory has had no failed write to tell the
  // routines: they must not put what it wrote in the target's place.
  const uint32_t close_status =
      s.write_status != 0 ? file_discard(*s.files, &c.file_handle) : file_close(*s.files, &c.file_handle);
  line_release(s.line);
  return s.write_status != 0 ? s.write_status : close_status;
}

}  // namespace qm
