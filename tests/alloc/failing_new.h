// Allocations failed one at a time, wherever they are: the test build's
// operator new (tests/alloc_faults.cpp) and the library's own malloc and
// realloc calls all pass the allocation fault.
#pragma once
#include <cstdint>

#include "platform/faults.h"

namespace alloctest {

// Makes the n-th next allocation (1 = the very next) fail: operator new
// throws std::bad_alloc, the nothrow forms and malloc give null; 0 disarms.
inline void fail_allocation(uint32_t nth) { qm::fault_arm(qm::Fault::kAllocation, nth); }
// True while an allocation is armed to fail and has not come yet.
inline bool allocation_armed() { return qm::fault_armed(qm::Fault::kAllocation); }

// Runs `setup` and then `step` with the step's first, second, ...
// allocation failed in turn, until a run makes fewer allocations than the
// one it was to fail; `check` looks at the outcome of each run.  Returns
// the number of runs in which an allocation failed.
template <typename Setup, typename Step, typename Check>
uint32_t fail_each_allocation(Setup setup, Step step, Check check) {
  uint32_t nth = 1;
  for (;; ++nth) {
    setup();
    fail_allocation(nth);
    const auto outcome = step();
    const bool reached = !allocation_armed();
    fail_allocation(0);
    check(nth, outcome);
    if (!reached) break;
  }
  return nth - 1;
}

}  // namespace alloctest
