// Statuses in words, the same for every caller: the status entry, the load
// report's messages, and through them the C++ layer and the tool.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "frame/text_out.h"
#include "platform/system_error.h"

namespace qm {

// Copies `text` into a host's buffer as the message entries do: at most
// capacity - 1 bytes, cut between characters, and a NUL.  Returns its whole
// length.
uint32_t copy_message(const TextOut& text, char* buffer, uint32_t capacity);

// The file name of a load or a save as a host gave it: up to its NUL within
// the 265 bytes the file routines read, trailing spaces left out.  Empty
// for a null name or one without a NUL there.
std::string_view file_name_words(const char* file_name);

// A library status as a phrase ("out of memory"); empty for 0 and for a
// number the library never returns (a host's routine's own).
std::string_view status_phrase(uint32_t status);
// True for the statuses that tell of a file routine's failure: the
// platform's QUILLMAR_ERR_FILE_... but the file name's refusal, and any
// number that is not the library's own.
bool is_file_routine_status(uint32_t status);

// A file routine's failure: "cannot open F: <reason>".  `routine` is the
// Routine that failed when known (kCount when not); `why` the reason the
// platform's routine gave.  An empty `file` is "the file".
void add_file_failure(TextOut& out, uint32_t status, uint8_t routine, std::string_view file, const FileWhy& why);

}  // namespace qm
