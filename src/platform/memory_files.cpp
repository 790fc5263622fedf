/*
 * Serves the file routines from whichever MemoryFile the calling thread has made current.
 * MemoryFileUse sets that pointer and later puts the former one back, so uses can nest. The handle
 * is a constant 1 that no routine looks at again, because the thread's pointer picks the file.
 * Create, open, read and write fail when no file is current.
 */
#include "platform/memory_files.h"

#include <cstring>

#include "platform/bytes.h"
#include "platform/memory.h"

namespace qm {
namespace {

thread_local MemoryFile* current = nullptr;

constexpr uint8_t kSizeQuery = 128;

uint32_t QUILLMAR_CALL memory_create(const char*, uint8_t*, uint8_t*, uint8_t*, uint32_t* handle_out) {
  if (current == nullptr) return QUILLMAR_ERR_FILE_CREATE;
  // Only the size is reset: the block and its capacity stay, so another save into the same file
  // overwrites and reuses them.
  current->sink_size = 0;
  *handle_out = 1;
  return 0;
}

uint32_t QUILLMAR_CALL memory_open(const char*, uint8_t*, uint8_t*, uint8_t*, uint32_t* handle_out) {
  if (current == nullptr) return QUILLMAR_ERR_FILE_OPEN;
  *handle_out = 1;
  return 0;
}

uint32_t QUILLMAR_CALL memory_close(uint32_t*) { return 0; }

uint32_t QUILLMAR_CALL memory_read(uint32_t*, uint8_t* offset_be, uint8_t* count_be, uint8_t* flags, void* buffer) {
  if (current == nullptr) return QUILLMAR_ERR_FILE_READ;
  // A size query returns its answer through the offset field and copies nothing.
  if (*flags == kSizeQuery) {
    store_be64(offset_be, current->source_size);
    return 0;
  }
  const uint64_t offset = load_be64(offset_be);
  const uint32_t count = load_be32(count_be);
  if (current->source == nullptr && count != 0) return QUILLMAR_ERR_FILE_READ;
  // Subtracting avoids the wrap that a huge 64-bit offset plus count could cause. With 100 source
  // bytes and offset 90, a count of 10 passes and 11 fails.
  if (offset > current->source_size || count > current->source_size - offset) return QUILLMAR_ERR_FILE_READ;
  if (count != 0) std::memcpy(buffer, current->source + offset, count);
  return 0;
}

// The offset is ignored and bytes go to the end of the sink, so a save must write in order.
uint32_t QUILLMAR_CALL memory_write(uint32_t*, uint8_t*, uint8_t* count_be, uint8_t*, void* buffer) {
  if (current == nullptr) return QUILLMAR_ERR_FILE_WRITE;
  MemoryFile& f = *current;
  const uint32_t count = load_be32(count_be);
  if (count > 0xFFFFFFFFu - f.sink_size) return QUILLMAR_ERR_FILE_WRITE;  // the size is handed out in 32 bits
  if (f.sink_size + count > f.sink_capacity) {
    // Doubles from 4096, or jumps straight to the need: a first write of 10000 bytes gets exactly
    // 10000.
    size_t capacity = f.sink_capacity < 4096 ? 4096 : f.sink_capacity * 2;
    if (capacity < f.sink_size + count) capacity = f.sink_size + count;
    void* grown = block_realloc(f.sink, capacity);
    if (grown == nullptr) {
      // The sink keeps its old block and contents here; the caller sees a count of 0.
      store_be32(count_be, 0);
      return QUILLMAR_ERR_NO_MEMORY;
    }
    f.sink = static_cast<uint8_t*>(grown);
    f.sink_capacity = capacity;
  }
  if (count != 0) std::memcpy(f.sink + f.sink_size, buffer, count);
  f.sink_size += count;
  return 0;
}

}  // namespace

FileRoutines memory_routines() {
  FileRoutines r;
  r.create = memory_create;
  r.open = memory_open;
  r.close = memory_close;
  r.read = memory_read;
  r.write = memory_write;
  r.discard = memory_close;
  r.large_blocks = true;
  return r;
}

MemoryFileUse::MemoryFileUse(MemoryFile& file) : outer_(current) { current = &file; }
MemoryFileUse::~MemoryFileUse() { current = outer_; }

}  // namespace qm
