// Fault injection for tests: makes the n-th call of a service fail, so that
// every failure path of the library can be driven on purpose.
#pragma once
#include <cstdint>

namespace qm {

enum class Fault : uint8_t { kHeapOpen, kHeapGrow, kMemAlloc, kCount };

// Arms `fault` so that its n-th next call (1 = the very next) fails; 0 disarms.
void fault_arm(Fault fault, uint32_t nth);
void fault_disarm_all();
// True while `fault` is armed and its failing call has not come yet.
bool fault_armed(Fault fault);

// Called by the service: true when this call is the one armed to fail.
bool fault_hit(Fault fault);

}  // namespace qm
