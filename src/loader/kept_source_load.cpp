#include "loader/kept_source_load.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "loader/entity_table.h"
#include "loader/input_reader.h"
#include "loader/plain_save_notes.h"
#include "loader/source_spans.h"
#include "loader/text_entry.h"
#include "loader/xml_check.h"
#include "store/kept_source.h"
#include "store/tree.h"

namespace qm {

void keep_source_begin(LoadState& ls) {
  ls.keeping_source = true;
  ls.source.release();
  ls.source_fill = 0;
  ls.loop_spans.release();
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
    // A record takes 4 bytes of the file at the least ("<a/>", ' a=""').
    // Without this room the span pass reads every tag itself.
    if (!ls.loop_spans.allocate(ls.file_size / 4 + 1, 0, true)) ls.loop_spans.release();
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

#ifdef QUILLMAR_CHECK_LOOP_SPANS
// A checking build maps every kept source twice, with the loop's record of
// the tags and without it, and stops on any difference between the two.
struct ContentLog final : ContentWatcher {
  ContentWatcher* next = nullptr;
  std::vector<ElementContent> seen;
  void element(const ElementContent& e) override {
    seen.push_back(e);
    if (next != nullptr) next->element(e);
  }
};

bool same_content(const std::vector<ElementContent>& x, const std::vector<ElementContent>& y) {
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i)
    if (x[i].index != y[i].index || x[i].tag_end != y[i].tag_end || x[i].content_end != y[i].content_end ||
        x[i].has_child != y[i].has_child)
      return false;
  return true;
}

bool map_spans(const Tree& tree, KeptSource& kept, ContentWatcher& watcher, LargeArray<SourceSpan>* loop) {
  ContentLog with_loop;
  with_loop.next = &watcher;
  const bool mapped = map_source_spans(tree, kept, with_loop, loop);
  std::vector<SourceSpan> spans(kept.spans.data(), kept.spans.data() + kept.spans.size());
  ContentLog alone;
  const bool mapped_alone = map_source_spans(tree, kept, alone);
  std::vector<SourceSpan> spans_alone(kept.spans.data(), kept.spans.data() + kept.spans.size());
  bool same = mapped == mapped_alone && spans.size() == spans_alone.size() && same_content(with_loop.seen, alone.seen);
  for (size_t i = 0; same && i < spans.size(); ++i)
    same = spans[i].begin == spans_alone[i].begin && spans[i].end == spans_alone[i].end;
  if (!same) {
    std::fprintf(stderr, "kept source: the loop's spans differ from the span pass's\n");
    std::abort();
  }
  return mapped;
}
#else
bool map_spans(const Tree& tree, KeptSource& kept, ContentWatcher& watcher, LargeArray<SourceSpan>* loop) {
  return map_source_spans(tree, kept, watcher, loop);
}
#endif

// The whole file through the checker a strict load runs; memory that runs
// out counts as malformed (the tree is then saved plain).
bool bytes_well_formed(const KeptSource& k) {
  try {
    auto entities = std::make_unique<EntityTable>();
    auto error = std::make_unique<XmlError>();
    auto check = std::make_unique<XmlCheck>();
    check->begin(*entities, *error, true);
    check->feed(k.bytes.data(), k.bytes.size());
    check->end();
    return !check->out_of_memory() && error->checked && error->kind == 0;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

void keep_source_drop(LoadState& ls) {
  hand_back_block(ls);
  ls.keeping_source = false;
  ls.source.release();
  ls.source_fill = 0;
  ls.loop_spans.release();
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
  // Input that ended inside an element (a NUL byte reads as its end) left
  // bytes after that place that the span pass would read as the tree's.
  if (!whole || tree.nodes == nullptr || ls.report->cut_short_noted) return keep_source_drop(ls);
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
    kept->check_bytes = bytes_well_formed;
    if (ls.report->xml_error.checked) kept->well_formed = ls.report->xml_error.kind == 0 ? 1 : 0;
    PlainSaveNotes notes(*kept);
    if (tree.text_attrs.later.empty() && map_spans(tree, *kept, notes, &ls.loop_spans)) {
      notes.report(ls);
      tree.kept = std::move(kept);
    }
  } catch (const std::bad_alloc&) {
  }
  keep_source_drop(ls);
}

}  // namespace qm
