// Byte-stream routines over memory, in the shape of a host's: a load reads
// a host's bytes, a save writes into a buffer grown as it goes.  One memory
// file per thread at a time, set up around the load or save that uses it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/file_provider.h"

namespace qm {

struct MemoryFile {
  const uint8_t* source = nullptr;  // what a load reads
  uint32_t source_size = 0;
  uint8_t* sink = nullptr;  // what a save wrote, allocated with block_realloc
  size_t sink_size = 0;
  size_t sink_capacity = 0;
};

// The routines, which work on the memory file `file` while `use` lasts.
FileRoutines memory_routines();

class MemoryFileUse {
 public:
  explicit MemoryFileUse(MemoryFile& file);
  ~MemoryFileUse();
  MemoryFileUse(const MemoryFileUse&) = delete;
  MemoryFileUse& operator=(const MemoryFileUse&) = delete;

 private:
  MemoryFile* outer_;
};

}  // namespace qm
