/*
 * Builds the tree's text entries, each a length prefix and its bytes, at the end of the text heap.
 * begin_entry starts one, or reopen_entry takes up the last one again; the append functions and
 * copy_run then move next_text on, and end_entry converts what lies from convert_from on and
 * writes the length. Until end_entry has run, the prefix does not hold the entry's length. Once
 * ls.failed is set, nothing more is added, so a caller may make several appends and check for
 * failure afterwards.
 */
#include "loader/text_entry.h"

#include <cstring>
#include <new>
#include <vector>

#include "frame/context.h"
#include "loader/input_reader.h"
#include "loader/load_notes.h"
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
  // The sum is made in 64 bits: 0xFFFFFFF0 + 0x20 gives 0x100000010 and is refused, where 32 bits
  // would wrap to 0x10.
  const uint64_t end = uint64_t{at} + length;
  uint8_t* room;
  if (at == heap.extent && end <= heap.capacity && end <= 0xFFFFFFFFu) {
    // Only the extent moves here; next_text is the caller's to advance.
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
  if (text_room(ls, kEntryPrefix) != nullptr) tree.next_text += kEntryPrefix;
  ls.convert_from = tree.next_text;
}



bool reopen_entry(LoadState& ls, uint32_t offset, bool as_read) {
  if (ls.failed || offset == 0 || uint64_t{offset} + kEntryPrefix > ls.tree->next_text) return false;
  // Only the last entry can grow, as bytes are added at next_text alone. An entry at 100 with
  // length 5 passes when next_text is 105 + kEntryPrefix.
  if (offset + kEntryPrefix + load_le32(ls.text->data + offset) != ls.tree->next_text) return false;
  ls.entry_start = offset;
  ls.context->text_cursor = offset;
  // With as_read the bytes already there are converted together with the new ones; without it they
  // are left alone, as a second conversion would spoil them.
  ls.convert_from = as_read ? offset + kEntryPrefix : ls.tree->next_text;
  return true;
}

bool input_is_utf8(const LoadState& ls) { return ls.tree_utf8 ? !ls.declared_single_byte : ls.tree->utf8 == 1; }

bool append_input(LoadState& ls, const uint8_t* bytes, size_t length) {
  // Single-byte text can be converted piece by piece, as no character spans two bytes. Other input
  // is appended raw and left to end_entry, because a UTF-8 sequence may be split between two
  // calls.
  if (!ls.tree_utf8 || !ls.declared_single_byte) return append_bytes(ls, bytes, length);
  uint8_t converted[utf8_capacity(64)];
  while (length > 0) {
    const size_t n = length < 64 ? length : 64;
    if (!append_bytes(ls, converted, sbcs_to_utf8(bytes, n, converted))) return false;
    bytes += n, length -= n;
  }
  return true;
}

void append_character(LoadState& ls, uint32_t cp) {
  // For a single-byte tree read from UTF-8, the character goes in as UTF-8 too, since end_entry
  // will convert it along with the bytes around it.
  if (ls.tree_utf8 || input_is_utf8(ls)) {
    uint8_t bytes[4];
    append_bytes(ls, bytes, utf8_encode(cp, bytes));
    return;
  }
  const int byte = sbcs_byte_of(cp);
  if (byte < 0) note_character(ls, cp, last_of("&", 12));  // after the reference's ';'
  append_byte(ls, byte < 0 ? '?' : static_cast<uint8_t>(byte));
}

uint32_t entry_length(const LoadState& ls) { return ls.tree->next_text - ls.entry_start - kEntryPrefix; }

void truncate_entry(LoadState& ls, uint32_t length) {
  if (ls.failed || length >= entry_length(ls)) return;
  ls.tree->next_text = ls.entry_start + kEntryPrefix + length;
  // The extent follows next_text, or text_room would miss its common case at the next append.
  ls.text->extent = ls.tree->next_text;
  // Left past the new end, convert_from would make end_entry pass over bytes appended later.
  if (ls.convert_from > ls.tree->next_text) ls.convert_from = ls.tree->next_text;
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
  return append_bytes(ls, kTabAsSpaces, sizeof kTabAsSpaces);
}

void append_line_end(LoadState& ls, uint8_t as) {
  append_byte(ls, as);
  const int next = read_char(ls);
  // A '\n' here belongs to the same line end and is dropped, so CR LF gives one byte. Any other
  // byte is put back to be read as text.
  if (next == kEndOfInput || next == '\n') return;
  const uint8_t byte = static_cast<uint8_t>(next);
  input_unread(ls, &byte, 1);
}

int copy_run(LoadState& ls, const StopSet& stops) {
  const uint8_t *p, *end;
  while (input_span(ls, &p, &end)) {
    const uint8_t* q = p;
    while (q != end && !stops.stop[*q]) ++q;
    // A failed append returns kEndOfInput as well; ls.failed tells the two apart.
    if (!append_input(ls, p, static_cast<size_t>(q - p))) return kEndOfInput;
    if (q != end) {
      // The stop byte is consumed and returned but not copied.
      input_consume_to(ls, q + 1);
      return *q;
    }
    input_consume_to(ls, q);
  }
  return kEndOfInput;
}

const uint8_t* entry_bytes(const LoadState& ls, uint32_t* length) {
  *length = entry_length(ls);
  return ls.text->data + ls.entry_start + kEntryPrefix;
}

namespace {

// The UTF-8 tree's mending of the bytes from `from` on: where a byte starts
// no well-formed sequence, it is read as its single-byte character.
void mend_utf8(LoadState& ls, uint32_t from) {
  Tree& tree = *ls.tree;
  const uint32_t length = tree.next_text - from;
  if (utf8_valid(ls.text->data + from, length)) return;
  // Mending can lengthen the text, so it is done in a buffer of its own and then appended over the
  // old bytes.
  std::vector<uint8_t> mended(utf8_capacity(length));
  mended.resize(utf8_repair(ls.text->data + from, length, mended.data()));
  tree.next_text = from;
  ls.text->extent = from;
  append_bytes(ls, mended.data(), mended.size());
}

}  // namespace

void end_entry(LoadState& ls, bool convert) {
  if (ls.failed) return;
  Tree& tree = *ls.tree;
  const uint32_t from = ls.convert_from;
  if (convert && from < tree.next_text) {
    if (ls.tree_utf8) {
      if (!ls.declared_single_byte) {
        try {
          mend_utf8(ls, from);
        } catch (const std::bad_alloc&) {
          load_fail(ls);
          return;
        }
      }
    } else if (tree.utf8 == 1) {
      // In place: the single-byte form is never longer, and each output byte
      // is written only after the input bytes it comes from were read.
      uint8_t* bytes = ls.text->data + from;
      bool replaced = false;
      tree.next_text = from + static_cast<uint32_t>(utf8_to_sbcs(bytes, tree.next_text - from, bytes, '?', &replaced));
      ls.text->extent = tree.next_text;
      if (replaced) note_replaced_text(ls);
    }
  }
  // A second end_entry without new bytes then converts nothing twice.
  ls.convert_from = tree.next_text;
  if (ls.failed) return;
  store_le32(ls.text->data + ls.entry_start, entry_length(ls));
}

}  // namespace qm
