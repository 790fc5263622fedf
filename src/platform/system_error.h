// Why a file routine failed.  The platform's routines say it where the
// failing call is made (errno, GetLastError on Windows, or a reason of our
// own where the system gives none); the file calls keep the first failure
// of a load or a save, which the load report and the status texts word.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qm {

enum class FileReason : uint8_t {
  kNone,            // nothing said: a host's routine, or no failure
  kSystem,          // the system's error code says it
  kNotRegularFile,  // a device, a pipe or a socket: only regular files are read and replaced
  kFolder,
  kReadOnly,
  kEmptyName,
  kLinks,           // a symbolic link that loops or leads on for 40 links
  kShrank,          // the file ended before the size it had when the load began
};

// A reason as a routine gives it.
struct FileWhy {
  FileReason reason = FileReason::kNone;
  uint32_t code = 0;  // errno or GetLastError, for kSystem
};

// The first file call of a load or a save that failed.
struct FileFailure {
  uint32_t status = 0;  // what the routine returned; 0: none failed
  uint8_t routine = 0;  // a Routine (file_provider.h)
  FileWhy why;
};

// For the platform's routines: the status they return, with the reason
// kept for the calling thread until the next file call begins (the
// routines' signatures are the hosts', which have no room for it).
// failed_with_errno takes errno (GetLastError) at once, so call it right
// after the call that failed.
uint32_t failed_with_errno(uint32_t status);
uint32_t failed_because(uint32_t status, FileReason reason);

// The reason the calling thread's last platform routine gave (kNone when it
// gave none), and forgetting it as a file call begins.
FileWhy last_file_why();
void clear_file_why();

// The reason in words into out (at most capacity - 1 bytes and a NUL);
// returns the length.  "" for kNone.
size_t file_reason_text(const FileWhy& why, char* out, size_t capacity);

// The first file call that failed in the calling thread's last load or
// save (status 0: none), and forgetting it as a new one begins.
const FileFailure& file_failure();
void begin_file_failures();
// Keeps `failure` as the thread's first unless one is kept already.
void keep_file_failure(const FileFailure& failure);

}  // namespace qm
