/*
 * Records why a file operation failed and turns that reason into text. A failing routine stores a
 * reason, with the system's error code where there is one, in per-thread state and gets its own
 * status back to return. A load or save first calls begin_file_failures, since keep_file_failure
 * ignores later failures until that reset.
 */
#include "platform/system_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>


#if defined(_WIN32)
#include <windows.h>
#endif

namespace qm {
namespace {

// Returns the full length of the text even when it was cut, so a caller can detect truncation.
// With capacity 8, "it is a folder" is stored as "it is a" plus the terminator, and 14 is
// returned. Capacity 0 writes nothing.
size_t put(const char* text, char* out, size_t capacity) {
  const size_t length = std::strlen(text);
  if (capacity == 0) return length;
  const size_t n = length < capacity - 1 ? length : capacity - 1;
  std::memcpy(out, text, n);
  out[n] = '\0';
  return length;
}

#if defined(_WIN32)
// The system's message for an error code, without its closing period and
// line end.
size_t system_text(uint32_t code, char* out, size_t capacity) {
  char message[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                           MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), message, sizeof message, nullptr);
  // The US English message may not be installed; language 0 lets the system pick one.
  if (n == 0)
    n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, message,
                       sizeof message, nullptr);
  while (n > 0 && (message[n - 1] == '\r' || message[n - 1] == '\n' || message[n - 1] == ' ' || message[n - 1] == '.'))
    --n;
  // Also reached when trimming left nothing.
  if (n == 0) {
    char number[40];
    std::snprintf(number, sizeof number, "system error %lu", static_cast<unsigned long>(code));
    return put(number, out, capacity);
  }
  message[n] = '\0';
  return put(message, out, capacity);
}
#else
// strerror_r comes in two shapes: the GNU one returns the text, the POSIX
// one fills the buffer and returns 0.
[[maybe_unused]] const char* chosen(const char* text, const char*) { return text; }
// Overload resolution on strerror_r's return type picks the matching version at compile time.
[[maybe_unused]] const char* chosen(int status, const char* buffer) { return status == 0 ? buffer : "unknown error"; }

size_t system_text(uint32_t code, char* out, size_t capacity) {
  char buffer[256] = "";
  return put(chosen(strerror_r(static_cast<int>(code), buffer, sizeof buffer), buffer), out, capacity);
}
#endif

// Each thread's own: the reason its last routine gave, and the first
// failure of its current load or save.
thread_local FileWhy why_kept;
thread_local FileFailure failure_kept;

}  // namespace

uint32_t failed_with_errno(uint32_t status) {
#if defined(_WIN32)
  // Read before anything else here, because another system call could overwrite it; callers must
  // likewise call this straight after the failure.
  const uint32_t code = GetLastError();
#else
  const uint32_t code = static_cast<uint32_t>(errno);
#endif
  why_kept = FileWhy{FileReason::kSystem, code};
  return status;
}

uint32_t failed_because(uint32_t status, FileReason reason) {
  why_kept = FileWhy{reason, 0};
  return status;
}

size_t file_reason_text(const FileWhy& why, char* out, size_t capacity) {
  switch (why.reason) {
    case FileReason::kNone: return put("", out, capacity);
    case FileReason::kSystem: return system_text(why.code, out, capacity);
    case FileReason::kNotRegularFile: return put("it is not a regular file", out, capacity);
    case FileReason::kFolder: return put("it is a folder", out, capacity);
    case FileReason::kReadOnly: return put("it is read-only", out, capacity);
    case FileReason::kEmptyName: return put("the file name is empty", out, capacity);
    case FileReason::kLinks: return put("its symbolic links loop or lead on too far", out, capacity);
    case FileReason::kShrank: return put("it ended before the size it had when the load began", out, capacity);
  }
  return put("", out, capacity);
}

FileWhy last_file_why() { return why_kept; }
void clear_file_why() { why_kept = FileWhy{}; }

const FileFailure& file_failure() { return failure_kept; }
void keep_file_failure(const FileFailure& failure) {
  // Status 0 means nothing is kept yet, so a failed close cannot hide the failed write before it.
  if (failure_kept.status == 0) failure_kept = failure;
}
void begin_file_failures() {
  failure_kept = FileFailure{};
  why_kept = FileWhy{};
}

}  // namespace qm
