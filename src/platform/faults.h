// Fault injection for tests: makes the n-th call of a service, or the n-th
// allocation, fail, so that every failure path of the library can be driven
// on purpose.  The library asks fault_hit at each such point.  Only the test
// build can arm it (faults.cpp); the shipped libraries are linked with an
// inert fault_hit that always answers false (faults_inert.cpp) and carry
// none of the other functions.
#pragma once
#include <cstdint>

namespace qm {

enum class Fault : uint8_t {
  kHeapOpen,    // heap_open
  kHeapGrow,    // a heap growing
  kHeapBound,   // a heap growing finds it would pass 2^32 - 1 bytes
  kMemAlloc,    // mem_alloc
  kAllocation,  // every allocation: operator new (replaced in the test build) and the library's malloc and realloc
  kStatFails,        // a stat of the platform's file routines fails with EIO
  kStatInterrupted,  // a stat of the platform's file routines is interrupted by a signal (EINTR)
  kCount
};

// Called at the fault's point: true when this call is the one armed to fail.
bool fault_hit(Fault fault);

// Test build only.  Arms `fault` so that its n-th next call (1 = the very
// next) fails; 0 disarms.
void fault_arm(Fault fault, uint32_t nth);
void fault_disarm_all();
// True while `fault` is armed and its failing call has not come yet.
bool fault_armed(Fault fault);

// Test build only.  While one exists on a thread, nothing fails on that
// thread and nothing is counted: a test's own code (its host routines, its
// checks) allocates freely while a fault is armed for the library's.
class FaultsPaused {
 public:
  FaultsPaused();
  ~FaultsPaused();
  FaultsPaused(const FaultsPaused&) = delete;
  FaultsPaused& operator=(const FaultsPaused&) = delete;
};

}  // namespace qm
