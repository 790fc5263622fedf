// The byte-stream file routines the loader and the writer go through: the
// host's own, found by name, or the platform's (native_files.h).
#pragma once
#include <cstdint>

#include "quillmar.h"

namespace qm {

enum class Routine : uint8_t { kCreate, kOpen, kClose, kRead, kWrite, kCount };

// The name under which a host offers each routine, as "create-bs-file".
const char* routine_name(Routine routine);

// The file calls below pass their status on through here: the thread's
// first failure since begin_file_failures is kept (system_error.h), with the
// reason a platform routine gave for it.
uint32_t kept_failure(Routine routine, uint32_t status);

struct FileRoutines {
  quillmar_create_fn create = nullptr;
  quillmar_open_fn open = nullptr;
  quillmar_close_fn close = nullptr;
  quillmar_read_fn read = nullptr;
  quillmar_write_fn write = nullptr;
  quillmar_close_fn discard = nullptr;  // the platform's own only
  bool large_blocks = false;            // reads and writes of 256 KiB and more cost no more than small ones
};

// The file I/O area of one load or save: the routines it goes through (as
// QUILLMAR chose them when it began), the handle, and the offset, count
// and flags each call is given (big-endian).
struct FileStream {
  FileRoutines routines;
  uint32_t handle = 0;
  uint8_t offset[8] = {};
  uint8_t count[4] = {};
  uint8_t flags = 0;
};

// The host's routines: registered ones first, then those the process
// exports, by the name as written or as a COBOL program of that name is
// called (open__bs__file, OPEN-BS-FILE, OPEN__BS__FILE); a routine found in
// neither place stays null (missing).  Those under GnuCOBOL's names are
// called through GnuCOBOL's runtime where the process has it.
FileRoutines host_routines();
FileRoutines native_routines();

// Remembers a routine a host registers by name; 0 if the name is one of the
// five, non-zero otherwise.  A null routine withdraws the registration.
uint32_t register_routine(const char* name, void* routine);

// One line on standard error naming the routine, then exit status 198.
[[noreturn]] void fatal_missing_routine(Routine routine);

// The calls themselves, through a selection; a missing routine is fatal.
// While a routine runs, every entry it calls is refused (RoutineCall).
uint32_t file_create(const FileRoutines& r, const char* file_name, uint32_t* handle_out);
uint32_t file_open(const FileRoutines& r, const char* file_name, uint32_t* handle_out);
uint32_t file_close(const FileRoutines& r, uint32_t* handle);
// Ends a save that failed, whatever the writes returned: the platform's
// routines remove the temporary and leave the target as it was; a host's
// routines get their close, as after a failed write.
uint32_t file_discard(const FileRoutines& r, uint32_t* handle);
uint32_t file_read(const FileRoutines& r, uint32_t* handle, uint8_t* offset_be, uint8_t* count_be, uint8_t* flags,
                   void* buffer);
uint32_t file_write(const FileRoutines& r, uint32_t* handle, uint8_t* offset_be, uint8_t* count_be, uint8_t* flags,
                    const void* buffer);

}  // namespace qm
