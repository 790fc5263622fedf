// Calls of the byte-stream routines as the loader and the writer make them:
// offsets and counts in big-endian fields, passed by pointer.
#pragma once
#include <cstdint>
#include <string>

#include "platform/bytes.h"
#include "platform/file_provider.h"

namespace qmtest {

struct Transfer {
  uint8_t offset[8] = {};
  uint8_t count[4] = {};
  uint8_t flags = 0;
  Transfer(uint64_t off, uint32_t n, uint8_t f = 0) : flags(f) {
    qm::store_be64(offset, off);
    qm::store_be32(count, n);
  }
};

inline uint32_t write_at(const qm::FileRoutines& r, uint32_t handle, uint64_t offset, const std::string& bytes) {
  Transfer t(offset, static_cast<uint32_t>(bytes.size()));
  return qm::file_write(r, &handle, t.offset, t.count, &t.flags, bytes.data());
}

inline uint32_t read_at(const qm::FileRoutines& r, uint32_t handle, uint64_t offset, char* buffer, uint32_t count) {
  Transfer t(offset, count);
  return qm::file_read(r, &handle, t.offset, t.count, &t.flags, buffer);
}

}  // namespace qmtest
