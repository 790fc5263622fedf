// A save from end to end: the file created through the selected routines,
// the output state reset, the file closed and the save's status worked out.
#pragma once
#include <cstdint>

namespace qm {

struct FileRoutines;

// Creates the file through `files` and readies the output for lines.
// Returns the create's status (or QUILLMAR_ERR_NO_MEMORY before any
// create); only on 0 is a save active.
uint32_t save_begin(const FileRoutines& files, const char* file_name);

// Closes the file and ends the save.  Returns the first non-zero write
// status, else the close's status.
uint32_t save_end();

}  // namespace qm
