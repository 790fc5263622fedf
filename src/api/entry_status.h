// The status of the last extension entry that finds or makes something on
// this thread: such an entry returns 0 for "none", and this says why (0 when
// the entry found or made what it returned, or found nothing there to find).
#pragma once
#include <cstdint>

namespace qm {

void set_entry_status(uint32_t status);
uint32_t entry_status();

// Returns `result`, keeping 0 as the entry's status.
inline uint32_t made(uint32_t result) {
  set_entry_status(0);
  return result;
}

// Returns 0, keeping `status` as the entry's status.
inline uint32_t refused(uint32_t status) {
  set_entry_status(status);
  return 0;
}

}  // namespace qm
