// The writer's output layer: the line being composed, ended with CR LF and
// handed to the file routines in one write at the running file offset.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "writer/save_state.h"

namespace qm {

constexpr size_t kLineStart = 64 * 1024;  // the buffer a save starts with

// Gives the save its line buffer; false when memory runs out.
bool line_open(LineBuffer& b);
// Frees the line buffer.
void line_release(LineBuffer& b);

// Room for `n` more bytes (n at most kLineStart / 2) at the end of the line.
// When the buffer cannot grow that far, the line so far is written out
// first, and the line then takes more than one write.
uint8_t* line_grow(LineBuffer& b, size_t n);
inline uint8_t* line_room(LineBuffer& b, size_t n) {
  return b.capacity - b.size >= n ? b.data + b.size : line_grow(b, n);
}
inline void line_advance(LineBuffer& b, size_t n) { b.size += n; }

inline void line_put(LineBuffer& b, const void* bytes, size_t n) {
  std::memcpy(line_room(b, n), bytes, n);
  b.size += n;
}
template <size_t N>
inline void line_put(LineBuffer& b, const char (&literal)[N]) {
  line_put(b, literal, N - 1);
}
// Indentation is short: eight spaces a store beat a call of memset.
inline void line_spaces(LineBuffer& b, uint8_t n) {
  uint8_t* dst = line_room(b, size_t{n} + 8);
  const uint64_t spaces = 0x2020202020202020ull;
  for (size_t i = 0; i < n; i += 8) std::memcpy(dst + i, &spaces, 8);
  b.size += n;
}

// Appends CR LF and writes the line.
void line_end(LineBuffer& b);

}  // namespace qm
