#include "platform/memory.h"

#include <cstdlib>

#include "platform/faults.h"
#include "quillmar.h"

namespace qm {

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

}  // namespace qm
