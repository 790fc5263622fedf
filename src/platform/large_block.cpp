/*
 * Takes blocks from the C allocator by one of two routes, aligned for huge pages or plain; both
 * kinds go back through std::free, so nobody has to remember which one served a block.
 */
#include "platform/large_block.h"

#include <cstdlib>

#include "platform/faults.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace qm {

void* large_block_alloc(size_t size) {
  if (fault_hit(Fault::kAllocation)) return nullptr;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr size_t kHugePage = size_t{2} << 20;
  if (size >= kHugePage) {
    // Rounds up to whole huge pages: 3 MiB becomes 4 MiB. A size too near SIZE_MAX wraps to a
    // smaller number, which the next line refuses.
    const size_t rounded = (size + kHugePage - 1) & ~(kHugePage - 1);
    if (rounded < size) return nullptr;
    void* block = std::aligned_alloc(kHugePage, rounded);
    // Only advice: a kernel that declines it gives small pages.
    if (block != nullptr) madvise(block, rounded, MADV_HUGEPAGE);
    return block;
  }
#endif
  return std::malloc(size == 0 ? 1 : size);
}

void large_block_free(void* block) { std::free(block); }

}  // namespace qm
