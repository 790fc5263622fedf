// Memory blocks for tree control blocks, name tables and name entries, and
// the growable blocks of the heaps and the writer's line.  Every block the
// library takes from the C allocator comes through here, where the test
// build can make any one of them fail.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qm {

// A block of `size` bytes, contents undefined; *out is nullptr on failure.
uint32_t mem_alloc(void** out, uint32_t size);
uint32_t mem_free(void* block);

// std::realloc, or nullptr (the block left as it was) when memory runs out.
void* block_realloc(void* block, size_t size);

// Asks the system to back the whole pages of [start, start + length) with
// memory now, in one call, as writes would one page fault at a time.  Does
// nothing where the system cannot (other systems, older kernels): the writes
// then fault the pages in as ever.
void prefault_for_writing(void* start, size_t length);

}  // namespace qm
