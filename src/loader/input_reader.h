// The input reader: the file comes in blocks through the selected file
// routines (4096 bytes a read from a host's, 256 KiB from the platform's
// own: load_state.h), and is closed as soon as its last block is in.
#pragma once
#include <cstdint>

#include "loader/load_state.h"

namespace qm {

// Readies the state for a load of the current tree from the open file.
void input_begin(LoadState& ls);
// The size query (read with flags 128) and the first block.
void input_start(LoadState& ls);
// The next block into the buffer; false when the file is exhausted or a
// read failed.
bool input_refill(LoadState& ls);
// Reads the next bytes of the file, at most `room`, at `offset` into
// `into` (closing the file after its last); returns their number, fewer
// when the routine delivered fewer (the file then ends there).  A read
// that fails fails the load.
uint32_t read_file_block(LoadState& ls, uint8_t* into, uint32_t room, uint64_t offset);
// Ends the input for good and marks the load failed.
void load_fail(LoadState& ls);

// Puts back the last `n` bytes that read_char delivered (`bytes`, in order):
// they are read again next.  At most 1024 bytes are ever held back.
void input_unread(LoadState& ls, const uint8_t* bytes, uint32_t n);

// The next byte, or kEndOfInput (again and again) once the file is exhausted.
inline int read_char(LoadState& ls) {
  if (ls.input_pos == ls.input_fill && !input_refill(ls)) return kEndOfInput;
  return ls.input[ls.input_pos++];
}

// The pushed-back character if there is one, else the next byte.
inline int take_char(LoadState& ls) {
  if (ls.look_ahead != kEmptySlot) {
    const int ch = ls.look_ahead;
    ls.look_ahead = kEmptySlot;
    return ch;
  }
  return read_char(ls);
}

// True with [*p, *end) the unread bytes of the buffer, refilled when empty.
inline bool input_span(LoadState& ls, const uint8_t** p, const uint8_t** end) {
  if (ls.input_pos == ls.input_fill && !input_refill(ls)) return false;
  *p = ls.input + ls.input_pos;
  *end = ls.input + ls.input_fill;
  return true;
}

inline void input_consume_to(LoadState& ls, const uint8_t* p) {
  ls.input_pos = static_cast<uint32_t>(p - ls.input);
}

}  // namespace qm
