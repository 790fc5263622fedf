#include "loader/input_reader.h"

#include "frame/context.h"
#include "platform/bytes.h"
#include "platform/file_provider.h"
#include "platform/heap.h"
#include "store/tree.h"

namespace qm {

void input_begin(LoadState& ls) {
  Context& c = ctx();
  ls.active = true;
  ls.failed = false;
  ls.at_end = false;
  ls.file_closed = false;
  ls.file_remaining = 0;
  ls.file_pos = 0;
  ls.input_fill = ls.input_pos = 0;
  ls.input = c.io_buf;
  ls.context = &c;
  ls.tree = c.tree;
  ls.text = heap_get(c.text_heap);
  ls.awaiting.clear();
}

void load_fail(LoadState& ls) {
  ls.failed = true;
  ls.at_end = true;
  ls.input_fill = ls.input_pos = 0;
}

void input_start(LoadState& ls) {
  Context& c = *ls.context;
  c.io_flags = 128;
  store_be32(c.io_count, 0);
  store_be64(c.file_offset, 0);
  const uint32_t status = file_read(c.files, &c.file_handle, c.file_offset, c.io_count, &c.io_flags, c.io_buf);
  if (status != 0) {
    load_fail(ls);
    return;
  }
  ls.file_remaining = load_be64(c.file_offset);
  ls.file_pos = 0;
  input_refill(ls);
}

bool input_refill(LoadState& ls) {
  if (ls.at_end) return false;
  if (ls.file_remaining == 0) {
    ls.at_end = true;
    ls.input_fill = ls.input_pos = 0;
    return false;
  }
  Context& c = *ls.context;
  const uint32_t count = ls.file_remaining > kIoBlock ? kIoBlock : static_cast<uint32_t>(ls.file_remaining);
  ls.file_remaining -= count;
  c.io_flags = 0;
  store_be32(c.io_count, count);
  store_be64(c.file_offset, ls.file_pos);
  const uint32_t status = file_read(c.files, &c.file_handle, c.file_offset, c.io_count, &c.io_flags, c.io_buf);
  ls.file_pos += count;
  store_be64(c.file_offset, ls.file_pos);
  if (ls.file_remaining == 0) {
    file_close(c.files, &c.file_handle);
    ls.file_closed = true;
  }
  if (status != 0) {
    load_fail(ls);
    return false;
  }
  ls.input_pos = 0;
  ls.input_fill = count;
  return true;
}

}  // namespace qm
