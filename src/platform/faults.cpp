#include "platform/faults.h"

namespace qm {
namespace {
uint32_t countdown[static_cast<int>(Fault::kCount)];
}

void fault_arm(Fault fault, uint32_t nth) { countdown[static_cast<int>(fault)] = nth; }

void fault_disarm_all() {
  for (uint32_t& c : countdown) c = 0;
}

bool fault_armed(Fault fault) { return countdown[static_cast<int>(fault)] != 0; }

bool fault_hit(Fault fault) {
  uint32_t& c = countdown[static_cast<int>(fault)];
  if (c == 0) return false;
  return --c == 0;
}

}  // namespace qm
