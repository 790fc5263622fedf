// The writer's output layer: the line being composed, ended with CR LF and
// handed to the file routines in one write at the running file offset.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/context.h"

namespace qm {

constexpr size_t kLineStart = 64 * 1024;  // the buffer a save starts with

// Gives the save its line buffer; false when memory runs out.
bool line_open();
// Frees the line buffer.
void line_release();

// Room for `n` more bytes (n at most kLineStart / 2) at the end of the line.
// When the buffer cannot grow that far, the line so far is written out
// first, and the line then takes more than one write.
uint8_t* line_grow(size_t n);
inline uint8_t* line_room(size_t n) {
  LineBuffer& b = ctx().save.line;
  return b.capacity - b.size >= n ? b.data + b.size : line_grow(n);
}
inline void line_advance(size_t n) { ctx().save.line.size += n; }

inline void line_put(const void* bytes, size_t n) {
  std::memcpy(line_room(n), bytes, n);
  line_advance(n);
}
template <size_t N>
inline void line_put(const char (&literal)[N]) {
  line_put(literal, N - 1);
}
inline void line_spaces(uint8_t n) {
  std::memset(line_room(n), ' ', n);
  line_advance(n);
}

// Appends CR LF and writes the line.
void line_end();

}  // namespace qm
