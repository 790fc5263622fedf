#include "loader/input_reader.h"

#include <cstring>

#include "frame/context.h"
#include "loader/input_decoder.h"
#include "loader/kept_source_load.h"
#include "loader/load_notes.h"
#include "platform/bytes.h"
#include "platform/file_provider.h"
#include "platform/heap.h"
#include "store/tree.h"

namespace qm {

void input_begin(LoadState& ls) {
  Context& c = *ls.context;
  ls.active = true;
  ls.failed = false;
  ls.at_end = false;
  ls.file_closed = false;
  ls.file_size = ls.file_remaining = 0;
  ls.file_pos = 0;
  ls.input_fill = ls.input_pos = 0;
  // The platform's routines (and memory) read large blocks: a few hundred
  // reads for a large file instead of one per 4096 bytes.  A host's get
  // what they always got.
  const bool large = ls.file.routines.large_blocks;
  ls.block = large ? ls.native_block : ls.host_block;
  ls.block_size = large ? kNativeBlock : kHostBlock;
  ls.input = ls.block;
  ls.tree = c.tree;
  ls.text = c.texts;
  ls.nodes = c.nodes;
  ls.awaiting.clear();
  ls.name_cache.reset();
  ls.name_sequence.reset();
  ls.last_name_slot = 0;
  ls.names_form = 0;
  ls.replaying = false;
  ls.in_prologue = true;
  ls.expanded_bytes = ls.expansions = 0;
  ls.entity_limit = false;
  ls.element_at = 0;
  ls.attribute_owner.clear();
  ls.declared_single_byte = false;
  ls.byte_order_mark = false;
  ls.declaration_pending = false;
  ls.encoding_note = nullptr;
  ls.decoding.transcoder.reset();
  std::vector<uint8_t>().swap(ls.decoding.out);
  ls.tree_utf8 = ls.tree->holds_utf8;
}

void load_fail(LoadState& ls) {
  ls.failed = true;
  ls.at_end = true;
  if (ls.replaying) {
    ls.replaying = false;
    ls.input = ls.saved_input;
  }
  ls.input_fill = ls.input_pos = 0;
}

namespace {

// The checker reads the bytes the rest of the loader reads, converted when
// the document is converted, from the moment the encoding is chosen.
bool check_block(LoadState& ls, const uint8_t* bytes, uint32_t length, bool last) {
  ls.check.feed(bytes, length);
  if (last) ls.check.end();
  if (ls.check.out_of_memory()) {
    load_fail(ls);
    return false;
  }
  return true;
}

}  // namespace

void input_unread(LoadState& ls, const uint8_t* bytes, uint32_t n) {
  // The common case: they are still in the buffer, just behind the position.
  if (ls.input_pos >= n) {
    ls.input_pos -= n;
    return;
  }
  if (!ls.replaying) {
    ls.saved_input = ls.input;
    ls.saved_pos = ls.input_pos;
    ls.saved_fill = ls.input_fill;
    ls.replaying = true;
    ls.input = ls.replay;
    ls.input_pos = ls.input_fill = 0;
  }
  const uint32_t rest = ls.input_fill - ls.input_pos;
  if (uint64_t{n} + rest > sizeof ls.replay) return;  // never more than a name and a few bytes
  std::memmove(ls.replay + n, ls.input + ls.input_pos, rest);
  std::memcpy(ls.replay, bytes, n);
  ls.input_pos = 0;
  ls.input_fill = n + rest;
}

void input_start(LoadState& ls) {
  FileStream& f = ls.file;
  f.flags = 128;
  store_be32(f.count, 0);
  store_be64(f.offset, 0);
  const uint32_t status = file_read(f.routines, &f.handle, f.offset, f.count, &f.flags, ls.block);
  if (status != 0) {
    load_fail(ls);
    return;
  }
  ls.file_size = ls.file_remaining = load_be64(f.offset);
  ls.file_pos = 0;
  ls.encoding_chosen = false;
  input_refill(ls);
  if (ls.failed) return;
  choose_encoding(ls);
  ls.encoding_chosen = true;
  if (ls.failed) return;
  if (ls.decoding.transcoder != nullptr) {
    ls.check.read_as_utf8();  // its blocks come converted
    return;
  }
  check_block(ls, ls.input, ls.input_fill, ls.at_end || ls.file_remaining == 0);
}

uint32_t read_file_block(LoadState& ls, uint8_t* into, uint32_t room, uint64_t offset) {
  FileStream& f = ls.file;
  const uint32_t count = ls.file_remaining > room ? room : static_cast<uint32_t>(ls.file_remaining);
  ls.file_remaining -= count;
  f.flags = 0;
  store_be32(f.count, count);
  store_be64(f.offset, offset);
  const uint32_t status = file_read(f.routines, &f.handle, f.offset, f.count, &f.flags, into);
  // A routine that reaches the end of the file early has delivered fewer
  // bytes: the document ends with them.
  const uint32_t delivered = status == 0 ? load_be32(f.count) : 0;
  if (delivered < count) ls.file_remaining = 0;
  store_be64(f.offset, offset + delivered);
  if (ls.file_remaining == 0) {
    file_close(f.routines, &f.handle);
    ls.file_closed = true;
  }
  if (status != 0) {
    load_fail(ls);
    return 0;
  }
  return delivered;
}

bool input_refill(LoadState& ls) {
  if (ls.replaying) {
    ls.replaying = false;
    ls.input = ls.saved_input;
    ls.input_pos = ls.saved_pos;
    ls.input_fill = ls.saved_fill;
    if (ls.input_pos != ls.input_fill) return true;
  }
  if (ls.at_end) return false;
  account_block(ls);  // its lines, for the places the load report names
  if (ls.decoding.transcoder != nullptr) {
    if (decoded_refill(ls)) return check_block(ls, ls.input, ls.input_fill, false);
    if (!ls.failed) ls.check.end();
    return false;
  }
  if (ls.file_remaining == 0) {
    ls.at_end = true;
    ls.input_fill = ls.input_pos = 0;
    if (ls.encoding_chosen) ls.check.end();
    return false;
  }
  uint8_t* into = keep_source_place(ls);
  const uint32_t delivered = read_file_block(ls, into, ls.block_size, ls.file_pos);
  ls.file_pos += delivered;
  if (ls.failed) return false;
  // The block is taken in here, and only here: [into, into + delivered).
  keep_source_block(ls, into, delivered);
  ls.input = into;
  // The heaps' next pages are made ready in a call or two a megabyte,
  // instead of a page fault at every 4 KiB the tree grows.
  constexpr size_t kHeapAhead = size_t{1} << 20;
  heap_prefault_ahead(*ls.nodes, kHeapAhead);
  heap_prefault_ahead(*ls.text, kHeapAhead);
  ls.input_pos = 0;
  ls.input_fill = delivered;
  if (!ls.encoding_chosen) return true;  // input_start hands it to the checker
  return check_block(ls, into, delivered, ls.file_remaining == 0);
}

}  // namespace qm
