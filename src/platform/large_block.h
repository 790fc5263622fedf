// Blocks of many megabytes that are written once and then read: on Linux
// they are aligned to 2 MiB and asked to be backed by huge pages, so that
// their first writes take one page fault per 2 MiB instead of one per
// 4 KiB.  Elsewhere, and for smaller blocks, the C allocator's own.
#pragma once
#include <cstddef>

namespace qm {

// A block of `size` bytes, contents undefined, or nullptr when memory runs out.
void* large_block_alloc(size_t size);
void large_block_free(void* block);

}  // namespace qm
