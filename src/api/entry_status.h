// What an extension entry that finds or makes something keeps in the
// thread's last status (quillmar_last_status) beside its result: 0 when it
// found or made what it returns, or found nothing there to find; else the
// status that refused it, its result then 0.
#pragma once
#include <cstdint>

#include "frame/context.h"

namespace qm {

// Returns `result`, keeping 0 as the entry's status.
inline uint32_t made(uint32_t result) {
  ctx().last_status = 0;
  return result;
}

// Returns 0, keeping `status` as the entry's status.
inline uint32_t refused(uint32_t status) {
  ctx().last_status = status;
  return 0;
}

}  // namespace qm
