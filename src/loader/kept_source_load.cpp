#include "loader/kept_source_load.h"

#include <cstring>
#include <memory>
#include <new>

#include "loader/input_reader.h"
#include "loader/plain_save_notes.h"
#include "loader/source_spans.h"
#include "loader/text_entry.h"
#include "platform/heap.h"
#include "store/kept_source.h"
#include "store/tree.h"

namespace qm {

void keep_source_begin(LoadState& ls) {
  ls.keeping_source = true;
  ls.source.clear();
}

void keep_source_block(LoadState& ls, const uint8_t* bytes, uint32_t count) {
  if (!ls.keeping_source) return;
  if (ls.file_size >= 0xFFFFFFF0u) return keep_source_drop(ls);
  try {
    if (ls.source.empty()) ls.source.reserve(static_cast<size_t>(ls.file_size));
    ls.source.insert(ls.source.end(), bytes, bytes + count);
  } catch (const std::bad_alloc&) {
    keep_source_drop(ls);
  }
}

void keep_source_drop(LoadState& ls) {
  ls.keeping_source = false;
  std::vector<uint8_t>().swap(ls.source);
}

void keep_source_end(LoadState& ls) {
  if (!ls.keeping_source) return;
  // A converted document's offsets count its UTF-8 form, not the file's
  // bytes: its tree keeps nothing and is saved in the library's layout.
  if (ls.decoding.transcoder != nullptr) return keep_source_drop(ls);
  while (!ls.failed && input_refill(ls)) ls.input_pos = ls.input_fill;
  const bool whole = !ls.failed && ls.source.size() == ls.file_size;
  ls.failed = false;  // what follows the root costs the tree nothing
  Tree& tree = *ls.tree;
  if (!whole) return keep_source_drop(ls);
  try {
    auto kept = std::make_unique<KeptSource>();
    kept->bytes.swap(ls.source);
    kept->next_node = tree.next_node;
    kept->first_new_text = tree.next_text;
    const Heap& nodes = *ls.nodes;
    kept->records.assign(nodes.data + 1, nodes.data + tree.next_node);
    kept->text_attrs = tree.text_attrs.in_order;
    kept->utf8_flag = tree.utf8;
    kept->file_utf8 = input_is_utf8(ls);
    kept->start = ls.byte_order_mark ? 3 : 0;
    if (tree.text_attrs.later.empty() && map_source_spans(tree, *kept)) {
      note_plain_save_changes(ls, *kept);
      tree.kept = std::move(kept);
    }
  } catch (const std::bad_alloc&) {
  }
  keep_source_drop(ls);
}

}  // namespace qm
