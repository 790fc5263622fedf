// The test build's fault injection: countdowns armed by the tests.
#include "platform/faults.h"

#include <atomic>

namespace qm {
namespace {

// Atomic because every allocation of the test process asks, on any thread;
// only single-threaded tests arm them.
std::atomic<uint32_t> countdown[static_cast<int>(Fault::kCount)];
thread_local int paused = 0;

std::atomic<uint32_t>& counter(Fault fault) { return countdown[static_cast<int>(fault)]; }

}  // namespace

bool fault_hit(Fault fault) {
  std::atomic<uint32_t>& c = counter(fault);
  if (c.load(std::memory_order_relaxed) == 0 || paused != 0) return false;
  return c.fetch_sub(1, std::memory_order_relaxed) == 1;
}

void fault_arm(Fault fault, uint32_t nth) { counter(fault).store(nth, std::memory_order_relaxed); }

void fault_disarm_all() {
  for (std::atomic<uint32_t>& c : countdown) c.store(0, std::memory_order_relaxed);
}

bool fault_armed(Fault fault) { return counter(fault).load(std::memory_order_relaxed) != 0; }

FaultsPaused::FaultsPaused() { ++paused; }
FaultsPaused::~FaultsPaused() { --paused; }

}  // namespace qm
