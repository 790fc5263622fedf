// The text-entry writer: an entry's bytes go straight into the text heap
// behind a 4-byte length prefix that is filled in when the entry ends.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/context.h"
#include "loader/load_state.h"
#include "platform/bytes.h"
#include "platform/heap.h"
#include "store/tree.h"

namespace qm {

// The length prefix in front of an entry's bytes.
constexpr uint32_t kEntryPrefix = 4;

// Starts an entry at next_text; text_cursor gets its offset.
void begin_entry(LoadState& ls);
// Makes the `length` bytes that a scan copied to next_text + kEntryPrefix,
// in the tree's form already, the entry at next_text; text_cursor gets its
// offset, which is returned.  The heap's capacity holds them.
inline uint32_t commit_entry(LoadState& ls, uint32_t length) {
  Tree& tree = *ls.tree;
  Heap& heap = *ls.text;
  const uint32_t at = tree.next_text;
  if (heap.extent < at) std::memset(heap.data + heap.extent, 0, at - heap.extent);
  store_le32(heap.data + at, length);
  tree.next_text = at + kEntryPrefix + length;
  heap.extent = tree.next_text;
  ls.context->text_cursor = at;
  return at;
}
// Opens again the entry at `offset`, which must be the last in the text
// heap, to add to it; its bytes so far are final unless `as_read` (they are
// then converted with the rest when it ends).  False when it is not the
// last: nothing is opened.
bool reopen_entry(LoadState& ls, uint32_t offset, bool as_read);
// False when the heap cannot take the bytes: the load has then failed.
bool append_bytes(LoadState& ls, const uint8_t* bytes, size_t length);
bool append_byte(LoadState& ls, uint8_t byte);
bool append_tab(LoadState& ls);  // a TAB in data or CDATA: four spaces
// A CR just read, in a UTF-8 tree: CR LF and a lone CR are one line end,
// stored as `as` (LF in data, a space in a value); an LF after the CR is
// read with it.
void append_line_end(LoadState& ls, uint8_t as);
// Bytes of the document as read: a UTF-8 tree converts a single-byte
// document's here.
bool append_input(LoadState& ls, const uint8_t* bytes, size_t length);
// A character by its Unicode value, in the form the entry collects: UTF-8
// when the document or the tree is UTF-8, else its single-byte character
// or '?'.
void append_character(LoadState& ls, uint32_t cp);
// The open entry's length so far, and a cut back to an earlier length.
uint32_t entry_length(const LoadState& ls);
void truncate_entry(LoadState& ls, uint32_t length);
// Writes the length prefix.  With `convert`, the bytes still as read are
// first converted to the tree's form: a UTF-8 document's to the single-byte
// set in a single-byte tree, mended to UTF-8 throughout in a UTF-8 tree.
void end_entry(LoadState& ls, bool convert);
// True when the document's bytes are UTF-8 (as the loader reads them).
bool input_is_utf8(const LoadState& ls);

// Appends input bytes up to the next one in `stops`, which it reads and
// returns (kEndOfInput when the input ends first).
int copy_run(LoadState& ls, const StopSet& stops);

// The bytes of the entry written so far (valid until the next append).
const uint8_t* entry_bytes(const LoadState& ls, uint32_t* length);

}  // namespace qm
