#include "loader/kept_source_load.h"

#include <cstring>
#include <memory>
#include <new>

#include "loader/input_reader.h"
#include "loader/plain_save_notes.h"
#include "loader/source_spans.h"
#include "loader/text_entry.h"
#include "store/kept_source.h"
#include "store/tree.h"

namespace qm {

void keep_source_begin(LoadState& ls) {
  ls.keeping_source = true;
  ls.source.release();
  ls.source_fill = 0;
}

uint8_t* keep_source_place(LoadState& ls) {
  const bool direct = ls.keeping_source && ls.encoding_chosen && ls.decoding.transcoder == nullptr &&
                      !ls.source.empty() && ls.source_fill == ls.file_pos;
  return direct ? ls.source.data() + ls.source_fill : ls.block;
}

void keep_source_block(LoadState& ls, const uint8_t* bytes, uint32_t count) {
  if (!ls.keeping_source) return;
  if (ls.source.empty()) {
    // The reader's first block: the file's size is known from here on.
    if (ls.file_size >= 0xFFFFFFF0u || ls.source_fill != 0 || !ls.source.allocate(ls.file_size, kSourceSlack))
      return keep_source_drop(ls);
  }
  uint8_t* at = ls.source.data() + ls.source_fill;
  if (bytes == at) {
    ls.source_fill += count;  // read in place: keep_source_place keeps it within the size
    return;
  }
  if (ls.source_fill + count > ls.source.size()) return keep_source_drop(ls);
  std::memcpy(at, bytes, count);
  ls.source_fill += count;
}

namespace {

// The block in hand goes back into the reader's own buffer, where it would
// have been read without the flag, before the kept buffer is let go.
void hand_back_block(LoadState& ls) {
  const uint8_t* from = ls.source.data();
  if (from == nullptr) return;
  const uint8_t* to = from + ls.source.size();
  auto inside = [&](const uint8_t* p) { return p != nullptr && p >= from && p <= to; };
  if (inside(ls.input)) {
    std::memcpy(ls.block, ls.input, ls.input_fill);
    ls.input = ls.block;
  }
  if (ls.replaying && inside(ls.saved_input)) {
    std::memcpy(ls.block, ls.saved_input, ls.saved_fill);
    ls.saved_input = ls.block;
  }
}

}  // namespace

void keep_source_drop(LoadState& ls) {
  hand_back_block(ls);
  ls.keeping_source = false;
  ls.source.release();
  ls.source_fill = 0;
}

void keep_source_end(LoadState& ls) {
  if (!ls.keeping_source) return;
  // A converted document's offsets count its UTF-8 form, not the file's
  // bytes: its tree keeps nothing and is saved in the library's layout.
  if (ls.decoding.transcoder != nullptr) return keep_source_drop(ls);
  while (!ls.failed && input_refill(ls)) ls.input_pos = ls.input_fill;
  const bool whole = !ls.failed && ls.keeping_source && ls.source_fill == ls.file_size;
  ls.failed = false;  // what follows the root costs the tree nothing
  Tree& tree = *ls.tree;
  if (!whole || tree.nodes == nullptr) return keep_source_drop(ls);
  try {
    auto kept = std::make_unique<KeptSource>();
    hand_back_block(ls);
    kept->bytes = std::move(ls.source);
    kept->nodes = tree.nodes;
    kept->next_node = tree.next_node;
    kept->first_new_text = tree.next_text;
    kept->utf8_flag = tree.utf8;
    kept->file_utf8 = input_is_utf8(ls);
    kept->start = ls.byte_order_mark ? 3 : 0;
    // The root's name has been read, and at most the byte that ended it:
    // its '<' is the last one before that byte.
    const uint8_t* bytes = kept->bytes.data();
    uint64_t root = ls.root_name_read_at < 2 ? 0 : ls.root_name_read_at - 2;
    while (root > kept->start && bytes[root] != '<') --root;
    kept->root = static_cast<uint32_t>(root);
    PlainSaveNotes notes(*kept);
    if (tree.text_attrs.later.empty() && map_source_spans(tree, *kept, notes)) {
      notes.report(ls);
      tree.kept = std::move(kept);
    }
  } catch (const std::bad_alloc&) {
  }
  keep_source_drop(ls);
}

}  // namespace qm
