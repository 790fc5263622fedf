// The writer's library-wide state, shared by XMLSAVE and XMLWRITEELEMENT:
// the line being composed and what the save has learnt so far.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/file_provider.h"
#include "writer/saved_names.h"

namespace qm {

// How lines are laid out: their end, and the indentation of a level.  A
// save without flags ends lines with CR LF and indents four spaces a level.
// A margin goes before each line's indentation (a preserving save writes a
// new node at the indentation of the lines around it).
struct LineLayout {
  uint8_t eol[2] = {'\r', '\n'};
  uint8_t eol_length = 2;  // 0: the nodes go on one line
  uint8_t indent_char = ' ';
  uint8_t level = 4;  // indent characters a level
  const uint8_t* margin = nullptr;
  uint32_t margin_length = 0;
};

// One output line, grown as needed so that a line of any length reaches the
// file in one write.
struct LineBuffer {
  uint8_t* data = nullptr;
  size_t size = 0;
  size_t capacity = 0;
  bool gather = false;  // whole lines are kept until they make a large write
  LineLayout layout;
};

struct SaveState {
  bool active = false;  // a save has created its file and not yet closed it
  bool busy = false;    // the serialiser is running: a host routine calling back in is refused
  bool utf8 = false;    // the tree's single-byte texts are converted to UTF-8 as they are written
  bool declare_utf8 = false;  // the document is UTF-8 and says so
  uint8_t tag_closed = 'y';
  uint32_t write_status = 0;  // the first non-zero write status of this save
  LineBuffer line;
  FileStream file;
  SavedNames names;  // the tree's names as the serialiser reads them
  // The most the line buffer may grow to (never more than one write can
  // count); a line that needs more goes out in several writes.  Tests
  // lower it to drive that path.
  size_t line_limit = 0xFFFFFFFF;
};

// The calling thread's save state: each thread saves on its own.
SaveState& save_state();

}  // namespace qm
