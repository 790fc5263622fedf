/*
 * Wraps the C allocator so that an injected fault looks like exhausted memory, and asks Linux to
 * populate pages before they are written.
 */
#include "platform/memory.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "platform/faults.h"
#include "quillmar.h"

namespace qm {

// A size of 0 still asks for one byte, so a null *out means failure and not an empty block.
uint32_t mem_alloc(void** out, uint32_t size) {
  const bool fails = fault_hit(Fault::kMemAlloc) || fault_hit(Fault::kAllocation);
  *out = fails ? nullptr : std::malloc(size == 0 ? 1 : size);
  return *out == nullptr ? QUILLMAR_ERR_NO_MEMORY : 0;
}

uint32_t mem_free(void* block) {
  std::free(block);
  return 0;
}

void* block_realloc(void* block, size_t size) {
  return fault_hit(Fault::kAllocation) ? nullptr : std::realloc(block, size);
}

void prefault_for_writing(void* start, size_t length) {
#if defined(__linux__)
  // Linux 5.14 and later; before, the call fails with EINVAL and nothing changes.
  constexpr int kPopulateWrite = 23;  // MADV_POPULATE_WRITE
  constexpr uintptr_t kPage = 4096;
  // Both ends round inward, to pages wholly inside the range: start 4100 and length 10000 give
  // 8192 to 12288, one page. A range holding no whole page leaves `to` at or below `from`, and no
  // call is made.
  const uintptr_t from = (reinterpret_cast<uintptr_t>(start) + kPage - 1) & ~(kPage - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(start) + length) & ~(kPage - 1);
  if (to > from) (void)madvise(reinterpret_cast<void*>(from), to - from, kPopulateWrite);
#else
  (void)start;
  (void)length;
#endif
}

}  // namespace qm
