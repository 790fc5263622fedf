#include "memory_host.h"

#include <cstring>
#include <optional>

#include "platform/bytes.h"
#include "platform/faults.h"
#include "quillmar.h"

namespace qmtest {
namespace {

MemoryHost* host = nullptr;

// Pauses the library's faults for the host's own work when asked to.
struct HostWork {
  std::optional<qm::FaultsPaused> paused;
  HostWork() {
    if (host->pause_faults) paused.emplace();
  }
};

uint32_t QUILLMAR_CALL mh_open(const char* name, uint8_t*, uint8_t*, uint8_t*, uint32_t* handle) {
  const HostWork work;
  if (host->fails(kOpen) || host->files.count(name) == 0) return kOpenFailed;
  *handle = host->next_handle++;
  host->handles[*handle] = {name, false, false, {}};
  return 0;
}

uint32_t QUILLMAR_CALL mh_create(const char* name, uint8_t*, uint8_t*, uint8_t*, uint32_t* handle) {
  const HostWork work;
  if (host->fails(kCreate)) return kCreateFailed;
  *handle = host->next_handle++;
  host->handles[*handle] = {name, true, false, {}};
  if (!host->replace_on_close) host->files[name].clear();
  return 0;
}

uint32_t QUILLMAR_CALL mh_close(uint32_t* handle) {
  const HostWork work;
  auto it = host->handles.find(*handle);
  if (it == host->handles.end()) return kBadHandle;
  const MemoryHost::Handle h = it->second;
  host->handles.erase(it);
  if (host->fails(kClose)) return kCloseFailed;
  if (host->replace_on_close && h.writing && !h.write_failed) host->files[h.name] = h.pending;
  return 0;
}

uint32_t QUILLMAR_CALL mh_read(uint32_t* handle, uint8_t* offset_be, uint8_t* count_be, uint8_t* flags,
                               void* buffer) {
  const HostWork work;
  auto it = host->handles.find(*handle);
  if (it == host->handles.end() || it->second.writing) return kBadHandle;
  if (host->on_read) host->on_read();
  const std::string& file = host->files[it->second.name];
  if (*flags == 128) {
    if (host->fails(kSize)) return kSizeFailed;
    qm::store_be64(offset_be, file.size());
    return 0;
  }
  if (host->fails(kRead)) return kReadFailed;
  const uint64_t offset = qm::load_be64(offset_be);
  const uint32_t count = qm::load_be32(count_be);
  if (offset > file.size() || count > file.size() - offset) return kOutside;
  std::memcpy(buffer, file.data() + offset, count);
  return 0;
}

uint32_t QUILLMAR_CALL mh_write(uint32_t* handle, uint8_t* offset_be, uint8_t* count_be, uint8_t*, void* buffer) {
  const HostWork work;
  auto it = host->handles.find(*handle);
  if (it == host->handles.end() || !it->second.writing) return kBadHandle;
  if (host->on_write) host->on_write();
  MemoryHost::Handle& h = it->second;
  if (host->fails(kWrite)) {
    h.write_failed = true;
    return kWriteFailed;
  }
  std::string& file = host->replace_on_close ? h.pending : host->files[h.name];
  if (qm::load_be64(offset_be) != file.size()) return kGap;
  file.append(static_cast<const char*>(buffer), qm::load_be32(count_be));
  return 0;
}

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

void MemoryHost::reset_calls() {
  for (uint32_t& c : calls) c = 0;
}

}  // namespace qmtest
