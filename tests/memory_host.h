// The tests' in-memory host: files kept in memory behind the five
// byte-stream routines, registered with the library and selected with
// QUILLMAR('y') for the host's lifetime (the destructor withdraws them and
// selects the platform's own).  It logs every call, fails the n-th call of
// a kind on request, and runs a hook on every read, write and close.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qmtest {

enum Call { kOpen, kSize, kRead, kCreate, kWrite, kClose, kCalls };
inline const char* const kCallNames[] = {"open", "size query", "read", "create", "write", "close"};

// What a routine returns when it fails, unless told another status.
constexpr uint32_t kFailed[kCalls] = {0x71, 0x74, 0x75, 0x72, 0x76, 0x73};
constexpr uint32_t kGap = 0x7D;        // a write that leaves a gap or overlaps
constexpr uint32_t kOutside = 0x7E;    // a read past the file's end, or larger than largest_read
constexpr uint32_t kBadHandle = 0x7F;  // closed twice, never opened, or opened the other way

struct ReadCall {
  uint64_t offset;
  uint32_t count;
  uint8_t flags;
};
struct Write {
  uint64_t offset;
  std::string bytes;
};

class MemoryHost {
 public:
  MemoryHost();
  virtual ~MemoryHost();
  MemoryHost(const MemoryHost&) = delete;
  MemoryHost& operator=(const MemoryHost&) = delete;

  std::map<std::string, std::string> files;
  // Held by each routine, which may run on several threads at once; the
  // hooks run outside it.
  std::mutex lock;

  // A created file replaces its target only when it is closed after writes
  // that all succeeded, as the platform's own routines do (false: it is
  // emptied at the create and each write lands in it at once).
  bool replace_on_close = false;
  // The host's own allocations never fail while the library's faults are
  // armed.
  bool pause_faults = false;
  bool keep_writes = true;    // keep each write's bytes in `writes`
  uint32_t largest_read = 0;  // a read of more bytes fails (0: no limit)
  // A read or write moves at most this many bytes (0: all it is given) and
  // says in its count how many it moved; a read moves none from the offset
  // `read_ends_at` on, and the n-th write (from 1) none at all.  What a
  // read was asked for and did not deliver is left stale in the buffer.
  uint32_t move_at_most = 0;
  uint64_t read_ends_at = UINT64_MAX;
  uint32_t write_moves_none = 0;
  std::function<void()> on_read, on_close;
  std::function<void(size_t index, std::string_view bytes)> on_write;

  // The n-th call (from 1) of that kind fails, with `status` (0: its kFailed).
  void fail(Call c, uint32_t nth, uint32_t status = 0);
  // The n-th read, the size query the first.
  void fail_read(uint32_t nth, uint32_t status = 0);
  void fail_none();
  // Forgets the calls and the log; the files and the failures stay.
  void forget_calls();

  // The calls made, by kind (those with a handle not open are not counted).
  uint32_t calls[kCalls] = {};
  std::vector<ReadCall> reads;  // every read, the size query included
  std::vector<Write> writes;    // every write, failed ones included
  uint64_t bytes_written = 0;
  std::string created_name;
  // The writes laid out at their offsets.
  std::string written() const;

  struct Handle {
    std::string name;
    bool writing = false, write_failed = false;
    std::string pending;
  };
  std::map<uint32_t, Handle> handles;  // open now
  uint32_t next_handle = 100;

  // Counts a call of kind `c`: its status when it is the one to fail, else 0.
  uint32_t failure(Call c);

 private:
  uint32_t fail_nth_[kCalls] = {};
  uint32_t fail_status_[kCalls] = {};
};

}  // namespace qmtest
