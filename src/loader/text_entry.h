// The text-entry writer: an entry's bytes go straight into the text heap
// behind a 4-byte length prefix that is filled in when the entry ends.
#pragma once
#include <cstddef>
#include <cstdint>

#include "loader/load_state.h"

namespace qm {

// Starts an entry at next_text; text_cursor gets its offset.
void begin_entry(LoadState& ls);
// False when the heap cannot take the bytes: the load has then failed.
bool append_bytes(LoadState& ls, const uint8_t* bytes, size_t length);
bool append_byte(LoadState& ls, uint8_t byte);
bool append_tab(LoadState& ls);  // a TAB in data or CDATA: four spaces
// Writes the length prefix; in a UTF-8 tree with `convert` the bytes are
// first converted to the single-byte set, whole.
void end_entry(LoadState& ls, bool convert);
// A set of bytes that end a run of ordinary ones.
struct StopSet {
  bool stop[256] = {};
  constexpr explicit StopSet(const char* bytes) {
    for (const char* p = bytes; *p != 0; ++p) stop[static_cast<uint8_t>(*p)] = true;
  }
};

// Appends input bytes up to the next one in `stops`, which it reads and
// returns (kEndOfInput when the input ends first).
int copy_run(LoadState& ls, const StopSet& stops);

// The bytes of the entry written so far (valid until the next append).
const uint8_t* entry_bytes(const LoadState& ls, uint32_t* length);

}  // namespace qm
