/*
 * Backs the library's five byte-stream callbacks with strings held in a map. The callbacks are
 * free functions, so they reach their object through one file-level pointer that the constructor
 * sets. Open and create hand out numbers that key `handles`, through which later reads, writes and
 * the close find the file's name and pending bytes. Calls on usable handles pass through
 * failure(), which counts them and decides whether that call is the one to fail.
 */
#include "memory_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "platform/bytes.h"
#include "platform/faults.h"
#include "quillmar.h"

namespace qmtest {
namespace {

// Only one MemoryHost may live at a time: a second would take this pointer over and null it when
// destroyed.
MemoryHost* host = nullptr;

// Pauses the library's faults for the host's own work when asked to.
struct HostWork {
  // Made first in every routine, so a pause covers the hooks too and ends after the lock is
  // released.
  std::optional<qm::FaultsPaused> paused;
  HostWork() {
    if (host->pause_faults) paused.emplace();
  }
};

uint32_t QUILLMAR_CALL mh_open(const char* name, uint8_t* access, uint8_t* deny, uint8_t* device, uint32_t* handle) {
  const HostWork work;
  const std::lock_guard<std::mutex> hold(host->lock);
  EXPECT_EQ(*access, 1);  // read, deny writes, a disk file
  EXPECT_EQ(*deny, 1);
  EXPECT_EQ(*device, 0);
  if (const uint32_t status = host->failure(kOpen)) return status;
  if (host->files.count(name) == 0) return kFailed[kOpen];
  *handle = host->next_handle++;
  host->handles[*handle] = {name, false, false, {}};
  return 0;
}

uint32_t QUILLMAR_CALL mh_create(const char* name, uint8_t* access, uint8_t* deny, uint8_t* device,
                                 uint32_t* handle) {
  const HostWork work;
  const std::lock_guard<std::mutex> hold(host->lock);
  EXPECT_EQ(*access, 2);  // write, deny nothing, a disk file
  EXPECT_EQ(*deny, 0);
  EXPECT_EQ(*device, 0);
  host->created_name = name;
  if (const uint32_t status = host->failure(kCreate)) return status;
  *handle = host->next_handle++;
  host->handles[*handle] = {name, true, false, {}};
  // Without replace_on_close the old contents go here; with it they stay until a successful close.
  if (!host->replace_on_close) host->files[name].clear();
  return 0;
}

uint32_t QUILLMAR_CALL mh_close(uint32_t* handle) {
  const HostWork work;
  if (host->on_close) host->on_close();
  const std::lock_guard<std::mutex> hold(host->lock);
  auto it = host->handles.find(*handle);
  if (it == host->handles.end()) return kBadHandle;
  const MemoryHost::Handle h = it->second;
  host->handles.erase(it);
  // The handle is already erased, so a failed close drops the pending bytes and a second close
  // gets kBadHandle.
  if (const uint32_t status = host->failure(kClose)) return status;
  if (host->replace_on_close && h.writing && !h.write_failed) host->files[h.name] = h.pending;
  return 0;
}

uint32_t QUILLMAR_CALL mh_read(uint32_t* handle, uint8_t* offset_be, uint8_t* count_be, uint8_t* flags,
                               void* buffer) {
  const HostWork work;
  if (host->on_read) host->on_read();
  const std::lock_guard<std::mutex> hold(host->lock);
  const uint64_t offset = qm::load_be64(offset_be);
  const uint32_t count = qm::load_be32(count_be);
  // Logged before the handle is checked, so `reads` also holds calls that `calls` does not count.
  host->reads.push_back({offset, count, *flags});
  auto it = host->handles.find(*handle);
  if (it == host->handles.end() || it->second.writing) return kBadHandle;
  const std::string& file = host->files[it->second.name];
  // A size query answers in the offset field and counts as kSize, not kRead.
  if (*flags == 128) {
    if (const uint32_t status = host->failure(kSize)) return status;
    qm::store_be64(offset_be, file.size());
    return 0;
  }
  EXPECT_EQ(*flags, 0);
  if (const uint32_t status = host->failure(kRead)) return status;
  // Subtracting avoids a wrapping offset + count: in a 10-byte file, offset 8 with count 3 fails
  // because 3 > 2.
  if (offset > file.size() || count > file.size() - offset) return kOutside;
  if (host->largest_read != 0 && count > host->largest_read) return kOutside;
  uint32_t moved = host->move_at_most != 0 && count > host->move_at_most ? host->move_at_most : count;
  // With count 100, move_at_most 40, offset 80 and read_ends_at 100, moved falls from 40 to 20; at
  // offset 100 it is 0.
  if (offset + moved > host->read_ends_at) moved = offset >= host->read_ends_at ? 0 : static_cast<uint32_t>(host->read_ends_at - offset);
  std::memcpy(buffer, file.data() + offset, moved);
  std::memset(static_cast<uint8_t*>(buffer) + moved, '<', count - moved);
  if (moved != count) qm::store_be32(count_be, moved);
  return 0;
}

uint32_t QUILLMAR_CALL mh_write(uint32_t* handle, uint8_t* offset_be, uint8_t* count_be, uint8_t* flags,
                                void* buffer) {
  const HostWork work;
  EXPECT_EQ(*flags, 0);
  const uint64_t offset = qm::load_be64(offset_be);
  uint32_t count = qm::load_be32(count_be);
  {
    // The lock is dropped again before the hook, which could otherwise deadlock by taking it.
    const std::lock_guard<std::mutex> hold(host->lock);
    if (host->move_at_most != 0 && count > host->move_at_most) count = host->move_at_most;
    // A value of 3 matches when two writes are logged; 0 never matches.
    if (host->write_moves_none == host->writes.size() + 1) count = 0;
  }
  qm::store_be32(count_be, count);
  const std::string_view bytes(static_cast<const char*>(buffer), count);
  if (host->on_write) {
    size_t index;
    {
      const std::lock_guard<std::mutex> hold(host->lock);
      index = host->writes.size();
    }
    host->on_write(index, bytes);
  }
  const std::lock_guard<std::mutex> hold(host->lock);
  auto it = host->handles.find(*handle);
  if (it == host->handles.end() || !it->second.writing) return kBadHandle;
  // An entry is added even when its bytes are not kept, since the hook's index and
  // write_moves_none rely on the log's size.
  host->writes.push_back({offset, host->keep_writes ? std::string(bytes) : std::string()});
  host->bytes_written += count;
  MemoryHost::Handle& h = it->second;
  if (const uint32_t status = host->failure(kWrite)) {
    h.write_failed = true;
    return status;
  }
  std::string& file = host->replace_on_close ? h.pending : host->files[h.name];
  // Writes must append exactly: a 40-byte file takes offset 40, while 30 or 50 gives kGap.
  if (offset != file.size()) return kGap;
  file.append(bytes);
  return 0;
}

// Same order as the constructor's `routines`, which are paired with these names by index.
constexpr const char* kRoutineNames[] = {"open-bs-file", "create-bs-file", "close-bs-file", "read-bs-file",
                                         "write-bs-file"};

}  // namespace

MemoryHost::MemoryHost() {
  host = this;
  const void* routines[] = {reinterpret_cast<void*>(&mh_open), reinterpret_cast<void*>(&mh_create),
                            reinterpret_cast<void*>(&mh_close), reinterpret_cast<void*>(&mh_read),
                            reinterpret_cast<void*>(&mh_write)};
  for (int i = 0; i < 5; ++i) quillmar_register_routine(kRoutineNames[i], const_cast<void*>(routines[i]));
  QUILLMAR('y');
}

MemoryHost::~MemoryHost() {
  for (const char* name : kRoutineNames) quillmar_register_routine(name, nullptr);
  QUILLMAR('n');
  host = nullptr;
}

void MemoryHost::fail(Call c, uint32_t nth, uint32_t status) {
  fail_nth_[c] = nth;
  // Status 0 would read as success, so it selects the kind's default.
  fail_status_[c] = status != 0 ? status : kFailed[c];
}

void MemoryHost::fail_read(uint32_t nth, uint32_t status) {
  if (nth == 1) {
    fail(kSize, 1, status);
  } else if (nth > 1) {
    // Shifted by one for the size query: nth 3 fails the second kRead.
    fail(kRead, nth - 1, status);
  }
}

void MemoryHost::fail_none() {
  for (uint32_t& n : fail_nth_) n = 0;
}

void MemoryHost::forget_calls() {
  // Failures still armed count afresh from here.
  for (uint32_t& c : calls) c = 0;
  reads.clear();
  writes.clear();
  bytes_written = 0;
  created_name.clear();
}

uint32_t MemoryHost::failure(Call c) {
  // Matches one call exactly, so later calls of that kind succeed again. The counters are plain
  // integers; callers hold the lock.
  return ++calls[c] == fail_nth_[c] ? fail_status_[c] : 0;
}

std::string MemoryHost::written() const {
  std::string out;
  for (const Write& w : writes) {
    // Gaps are filled with zero bytes: 4 bytes at 0 and 2 at 6 give 8, with zeros at 4 and 5.
    // Where writes overlap, the later one wins.
    if (out.size() < w.offset + w.bytes.size()) out.resize(w.offset + w.bytes.size());
    out.replace(w.offset, w.bytes.size(), w.bytes);
  }
  return out;
}

}  // namespace qmtest
