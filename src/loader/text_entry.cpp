#include "loader/text_entry.h"

#include <cstring>

#include "frame/context.h"
#include "loader/input_reader.h"
#include "platform/bytes.h"
#include "platform/charset.h"
#include "platform/heap.h"
#include "store/tree.h"

namespace qm {

namespace {

// Room for `length` more bytes at next_text, or nullptr (the load has then
// failed) when the heap cannot grow or would pass 2^32 - 1 bytes.
uint8_t* text_room(LoadState& ls, size_t length) {
  if (ls.failed) return nullptr;
  Heap& heap = *ls.text;
  const uint32_t at = ls.tree->next_text;
  const uint64_t end = uint64_t{at} + length;
  uint8_t* room;
  if (at == heap.extent && end <= heap.capacity && end <= 0xFFFFFFFFu) {
    room = heap.data + at;  // no growth and no gap: the common case
    heap.extent = static_cast<size_t>(end);
  } else {
    room = end > 0xFFFFFFFFu ? nullptr : heap_reserve(heap, at, static_cast<uint32_t>(length));
  }
  if (room == nullptr) load_fail(ls);
  return room;
}

}  // namespace

void begin_entry(LoadState& ls) {
  Tree& tree = *ls.tree;
  ls.entry_start = tree.next_text;
  ls.context->text_cursor = tree.next_text;
  if (text_room(ls, 4) != nullptr) tree.next_text += 4;
}

bool append_bytes(LoadState& ls, const uint8_t* bytes, size_t length) {
  if (length == 0) return !ls.failed;
  uint8_t* room = text_room(ls, length);
  if (room == nullptr) return false;
  std::memcpy(room, bytes, length);
  ls.tree->next_text += static_cast<uint32_t>(length);
  return true;
}

bool append_byte(LoadState& ls, uint8_t byte) { return append_bytes(ls, &byte, 1); }

bool append_tab(LoadState& ls) {
  static constexpr uint8_t kFourSpaces[4] = {' ', ' ', ' ', ' '};
  return append_bytes(ls, kFourSpaces, 4);
}

int copy_run(LoadState& ls, const StopSet& stops) {
  const uint8_t *p, *end;
  while (input_span(ls, &p, &end)) {
    const uint8_t* q = p;
    while (q != end && !stops.stop[*q]) ++q;
    if (!append_bytes(ls, p, static_cast<size_t>(q - p))) return kEndOfInput;
    if (q != end) {
      input_consume_to(ls, q + 1);
      return *q;
    }
    input_consume_to(ls, q);
  }
  return kEndOfInput;
}

const uint8_t* entry_bytes(const LoadState& ls, uint32_t* length) {
  *length = ls.tree->next_text - ls.entry_start - 4;
  return ls.text->data + ls.entry_start + 4;
}

void end_entry(LoadState& ls, bool convert) {
  if (ls.failed) return;
  Tree& tree = *ls.tree;
  uint8_t* entry = ls.text->data + ls.entry_start;
  uint32_t length = tree.next_text - ls.entry_start - 4;
  if (convert && tree.utf8 == 1 && length != 0) {
    // In place: the single-byte form is never longer, and each output byte
    // is written only after the input bytes it comes from were read.
    length = static_cast<uint32_t>(utf8_to_sbcs(entry + 4, length, entry + 4, '?'));
    tree.next_text = ls.entry_start + 4 + length;
    ls.text->extent = tree.next_text;
  }
  store_le32(entry, length);
}

}  // namespace qm
