// Byte-stream routines over memory, for the fuzz targets: a load reads the
// fuzzer's input, a save is gathered into a string.  Registered once, then
// chosen with QUILLMAR('y').
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/bytes.h"
#include "quillmar.h"

namespace qmfuzz {

struct MemoryFiles {
  std::string_view input;   // what open-bs-file serves
  std::string output;       // what the last save wrote
  bool open = false;
};

inline MemoryFiles& files() {
  static MemoryFiles f;
  return f;
}

inline uint32_t QUILLMAR_CALL mem_create(const char*, uint8_t*, uint8_t*, uint8_t*, uint32_t* handle) {
  files().output.clear();
  *handle = 2;
  return 0;
}
inline uint32_t QUILLMAR_CALL mem_open(const char*, uint8_t*, uint8_t*, uint8_t*, uint32_t* handle) {
  files().open = true;
  *handle = 1;
  return 0;
}
inline uint32_t QUILLMAR_CALL mem_close(uint32_t*) {
  files().open = false;
  return 0;
}
inline uint32_t QUILLMAR_CALL mem_read(uint32_t* handle, uint8_t* offset_be, uint8_t* count_be, uint8_t* flags,
                                       void* buffer) {
  const std::string_view in = files().input;
  if (*handle != 1) return 1;
  if (*flags == 128) {
    const uint64_t size = in.size();
    qm::store_be64(offset_be, size);
    return 0;
  }
  const uint64_t offset = qm::load_be64(offset_be);
  const uint32_t count = qm::load_be32(count_be);
  if (offset > in.size() || count > in.size() - offset) return 1;
  if (count != 0) std::memcpy(buffer, in.data() + offset, count);
  return 0;
}
inline uint32_t QUILLMAR_CALL mem_write(uint32_t* handle, uint8_t* offset_be, uint8_t* count_be, uint8_t*,
                                        void* buffer) {
  if (*handle != 2) return 1;
  std::string& out = files().output;
  const uint64_t offset = qm::load_be64(offset_be);
  const uint32_t count = qm::load_be32(count_be);
  if (offset != out.size()) __builtin_trap();  // lines must follow each other
  out.append(static_cast<const char*>(buffer), count);
  return 0;
}

inline void use_memory_files() {
  static bool done = false;
  if (done) return;
  quillmar_register_routine("create-bs-file", reinterpret_cast<void*>(&mem_create));
  quillmar_register_routine("open-bs-file", reinterpret_cast<void*>(&mem_open));
  quillmar_register_routine("close-bs-file", reinterpret_cast<void*>(&mem_close));
  quillmar_register_routine("read-bs-file", reinterpret_cast<void*>(&mem_read));
  quillmar_register_routine("write-bs-file", reinterpret_cast<void*>(&mem_write));
  QUILLMAR('y');
  done = true;
}

// Loads `bytes` as a document (with quillmar_load's flags); the tree's
// handle or 0.
inline uint32_t load(std::string_view bytes, uint16_t* heap, uint32_t flags = 0) {
  files().input = bytes;
  return flags == 0 ? XMLLOAD("fuzz.xml", heap) : quillmar_load("fuzz.xml", heap, flags);
}

}  // namespace qmfuzz
