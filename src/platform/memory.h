// Memory blocks for tree control blocks, name tables and name entries.
#pragma once
#include <cstdint>

namespace qm {

constexpr uint32_t kMemFlags = 2;

// A block of `size` bytes, contents undefined; *out is nullptr on failure.
uint32_t mem_alloc(void** out, uint32_t size, uint32_t flags);
uint32_t mem_free(void* block);

}  // namespace qm
