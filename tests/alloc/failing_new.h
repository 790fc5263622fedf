// An operator new of this test program's own that can be made to fail: the
// allocations the library makes through the C++ runtime (strings, tables,
// stacks) are failed one at a time, wherever they are.
#pragma once
#include <cstdint>

namespace alloctest {

// Makes the n-th next allocation (1 = the very next) throw std::bad_alloc,
// or return null for the nothrow forms; 0 disarms.
void fail_allocation(uint32_t nth);
// True while an allocation is armed to fail and has not come yet.
bool allocation_armed();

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
