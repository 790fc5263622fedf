// The writer's output layer: the lines being composed, each ended with
// CR LF.  A host's write routine gets every line in one write at the
// running file offset; the platform's own get about 1 MiB of whole lines a
// write, gathered here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "writer/save_state.h"

namespace qm {

constexpr size_t kLineStart = 64 * 1024;  // the buffer a save starts with
constexpr size_t kGathered = 1 << 20;     // what a gathering save writes at a time
constexpr size_t kWideSlack = 16;         // bytes a wide copy may store past what it puts

// Gives the save its buffer; `gather` when lines are to be written in
// batches.  False when memory runs out.
bool line_open(LineBuffer& b, bool gather);
// Frees the buffer.
void line_release(LineBuffer& b);

// Room for `n` more bytes (n at most kLineStart / 2) at the end of the line.
// When the buffer cannot grow that far, what it holds is written out
// first, and the line then takes more than one write.
uint8_t* line_grow(LineBuffer& b, size_t n);
inline uint8_t* line_room(LineBuffer& b, size_t n) {
  return b.capacity - b.size >= n ? b.data + b.size : line_grow(b, n);
}

// The line that ends at `end` (its line end in place) is written, or kept
// with the lines gathered so far until they make kGathered bytes.  Returns
// where the next line starts.
uint8_t* line_ended(LineBuffer& b, uint8_t* end);
// Writes what is gathered.
void line_flush(LineBuffer& b);
// Appends bytes as they are, however many: a large run goes out in writes
// of its own.
void line_copy(LineBuffer& b, const uint8_t* bytes, size_t n);

// The end of the line while the serialiser composes it, kept in locals:
// one room check for each piece of a line instead of one for each byte
// string put.
struct LineCursor {
  LineBuffer& line;
  uint8_t* out;
  uint8_t* limit;

  explicit LineCursor(LineBuffer& b) : line(b), out(b.data + b.size), limit(b.data + b.capacity) {}

  void room(size_t n) {
    if (static_cast<size_t>(limit - out) < n) grow(n);
  }
  void grow(size_t n) {
    line.size = static_cast<size_t>(out - line.data);
    out = line_grow(line, n);
    limit = line.data + line.capacity;
  }
  template <size_t N>
  void put(const char (&literal)[N]) {  // within the room made
    std::memcpy(out, literal, N - 1);
    out += N - 1;
  }
  void put(const uint8_t* bytes, size_t n) {
    std::memcpy(out, bytes, n);
    out += n;
  }
  // The room a line's indentation of n takes, the margin with it.
  size_t indent_room(uint8_t n) const { return line.layout.margin_length + size_t{n}; }
  // The margin, then n indent characters 16 at a time, at `o`: may store
  // up to 15 past them.  Returns their end.
  uint8_t* indent_at(uint8_t* o, uint8_t n) const {
    const LineLayout& layout = line.layout;
    const uint32_t margin_length = layout.margin_length;
    uint8_t fill[16];  // a copy of its own, which the stores cannot touch
    std::memset(fill, layout.indent_char, sizeof fill);
    if (margin_length != 0) {
      std::memcpy(o, layout.margin, margin_length);
      o += margin_length;
    }
    for (size_t i = 0; i < n; i += 16) std::memcpy(o + i, fill, 16);
    return o + n;
  }
  void spaces(uint8_t n) { out = indent_at(out, n); }
  // Hands the line's end back to the buffer (when the serialiser is done).
  void sync() { line.size = static_cast<size_t>(out - line.data); }
  // A line kept with those gathered before it takes no call.
  void end_line() {
    room(2);
    std::memcpy(out, line.layout.eol, 2);  // only eol_length of them count
    out += line.layout.eol_length;
    if (line.gather && static_cast<size_t>(out - line.data) < kGathered) return;
    out = line_ended(line, out);  // the buffer stays where it is
  }
};

}  // namespace qm
