// A save from end to end: the file created through the selected routines,
// the output state reset, the file closed and the save's status worked out.
#pragma once
#include <cstdint>

namespace qm {

struct FileRoutines;

// The layout the save flags ask for (QUILLMAR_SAVE_...): line ends and
// indentation.  False for a flag bit no save knows.
struct SaveLayout {
  bool lf = false;
  uint8_t level = 4;
  uint8_t fill = ' ';
};
bool save_layout(uint32_t flags, SaveLayout* layout);

// Creates the file through `files` and readies the output for lines laid
// out as `layout` says.  Returns the create's status (or
// QUILLMAR_ERR_NO_MEMORY before any create); only on 0 is a save active.
uint32_t save_begin(const FileRoutines& files, const char* file_name, const SaveLayout& layout);

// Closes the file and ends the save.  Returns the first non-zero write
// status, else the close's status.
uint32_t save_end();

}  // namespace qm
