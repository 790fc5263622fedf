// The tests' in-memory host: files kept in memory behind the five
// byte-stream routines, registered with the library and selected with
// QUILLMAR('y') for the host's lifetime (the destructor withdraws them and
// selects the platform's own).  It counts every call, fails the n-th call
// of a kind on request, and runs a hook on every read and write.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace qmtest {

enum Call { kOpen, kSize, kRead, kCreate, kWrite, kClose, kCalls };
inline const char* const kCallNames[] = {"open", "size query", "read", "create", "write", "close"};

// What a routine returns when it fails.
constexpr uint32_t kOpenFailed = 0x71, kCreateFailed = 0x72, kCloseFailed = 0x73, kSizeFailed = 0x74,
                   kReadFailed = 0x75, kWriteFailed = 0x76;
constexpr uint32_t kGap = 0x7D;        // a write that leaves a gap or overlaps
constexpr uint32_t kOutside = 0x7E;    // a read past the file's end
constexpr uint32_t kBadHandle = 0x7F;  // closed twice, never opened, or opened the other way

class MemoryHost {
 public:
  MemoryHost();
  ~MemoryHost();
  MemoryHost(const MemoryHost&) = delete;
  MemoryHost& operator=(const MemoryHost&) = delete;

  std::map<std::string, std::string> files;

  // A created file replaces its target only when it is closed after writes
  // that all succeeded, as the platform's own routines do (false: it is
  // emptied at the create and each write lands in it at once).
  bool replace_on_close = false;
  // The host's own allocations never fail while the library's faults are
  // armed.
  bool pause_faults = false;
  std::function<void()> on_read, on_write;

  // The n-th call (from 1) of a kind fails; 0: none does.
  Call fail_call = kOpen;
  uint32_t fail_nth = 0;
  uint32_t calls[kCalls] = {};
  void reset_calls();

  struct Handle {
    std::string name;
    bool writing = false, write_failed = false;
    std::string pending;
  };
  std::map<uint32_t, Handle> handles;  // open now
  uint32_t next_handle = 100;

  bool fails(Call c) { return ++calls[c] == fail_nth && fail_call == c; }
};

}  // namespace qmtest
