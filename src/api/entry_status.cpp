/*
 * Holds one status word per thread, 0 until set_entry_status runs on that thread, and exposes it
 * to C callers.
 */
#include "api/entry_status.h"

#include "quillmar.h"

namespace qm {
namespace {

thread_local uint32_t last_status = 0;

}  // namespace

void set_entry_status(uint32_t status) { last_status = status; }
uint32_t entry_status() { return last_status; }

}  // namespace qm

extern "C" {

QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_last_status(void) { return qm::entry_status(); }

}  // extern "C"
