#include "writer/line_buffer.h"

#include <cstdlib>
#include <cstring>

#include "platform/bytes.h"
#include "platform/file_provider.h"
#include "platform/memory.h"
#include "writer/save_state.h"

namespace qm {
namespace {

// One write of the bytes at `data` at file_offset; the offset then moves on
// by the count the routine leaves behind.
void write_out(const uint8_t* data, size_t size) {
  SaveState& s = save_state();
  FileStream& f = s.file;
  store_be32(f.count, static_cast<uint32_t>(size));
  f.flags = 0;
  const uint32_t status = file_write(f.routines, &f.handle, f.offset, f.count, &f.flags, data);
  if (status != 0 && s.write_status == 0) s.write_status = status;
  store_be64(f.offset, load_be64(f.offset) + load_be32(f.count));
}

bool reallocate(LineBuffer& b, size_t capacity) {
  void* data = block_realloc(b.data, capacity);
  if (data == nullptr) return false;
  b.data = static_cast<uint8_t*>(data);
  b.capacity = capacity;
  return true;
}

}  // namespace

bool line_open(LineBuffer& b, bool gather) {
  b.size = 0;
  b.layout = LineLayout{};
  // A gathering save's buffer grows with the lines it keeps, up to a batch
  // and the line that completes it, so a small save takes no more than it
  // writes; where it cannot grow, what it holds goes out (line_grow).
  b.gather = gather;
  return b.capacity >= kLineStart || reallocate(b, kLineStart);
}

void line_release(LineBuffer& b) {
  std::free(b.data);
  b = LineBuffer{};
}

uint8_t* line_grow(LineBuffer& b, size_t n) {
  if (b.capacity - b.size >= n) return b.data + b.size;
  const size_t limit = save_state().line_limit;
  const size_t needed = b.size + n;
  size_t capacity = b.capacity * 2;
  // Gathered lines stop at a batch and the line that completes it; only a
  // longer line takes the buffer past that.
  if (b.gather && b.capacity < kGathered + kLineStart && capacity > kGathered + kLineStart) {
    capacity = kGathered + kLineStart;
  }
  if (capacity < needed) capacity = needed;
  if (capacity > limit) capacity = limit;
  if (capacity < needed || !reallocate(b, capacity)) {
    write_out(b.data, b.size);
    b.size = 0;
  }
  return b.data + b.size;
}

uint8_t* line_ended(LineBuffer& b, uint8_t* end) {
  const size_t size = static_cast<size_t>(end - b.data);
  if (b.gather && size < kGathered) {
    b.size = size;
    return end;
  }
  write_out(b.data, size);
  b.size = 0;
  return b.data;
}

void line_copy(LineBuffer& b, const uint8_t* bytes, size_t n) {
  while (n > 0) {
    if (b.capacity - b.size < n && b.size != 0) {
      write_out(b.data, b.size);
      b.size = 0;
    }
    if (b.capacity - b.size >= n) {
      std::memcpy(b.data + b.size, bytes, n);
      b.size += n;
      return;
    }
    const size_t part = n < kGathered ? n : kGathered;  // more than the buffer holds
    write_out(bytes, part);
    bytes += part, n -= part;
  }
}

void line_flush(LineBuffer& b) {
  if (b.size == 0) return;
  write_out(b.data, b.size);
  b.size = 0;
}

}  // namespace qm
