#include "platform/memory.h"

#include <cstdlib>

#include "platform/faults.h"
#include "quillmar.h"

namespace qm {

uint32_t mem_alloc(void** out, uint32_t size, uint32_t /*flags*/) {
  *out = fault_hit(Fault::kMemAlloc) ? nullptr : std::malloc(size == 0 ? 1 : size);
  return *out == nullptr ? QUILLMAR_ERR_NO_MEMORY : 0;
}

uint32_t mem_free(void* block) {
  std::free(block);
  return 0;
}

}  // namespace qm
