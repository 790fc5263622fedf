// XMLLOAD, which reads a document into a new tree, and XMLELEMENT, the
// element parser it runs for the root.
#include <cstring>

#include "frame/context.h"
#include "loader/element_builder.h"
#include "loader/input_reader.h"
#include "loader/lexer.h"
#include "loader/load_notes.h"
#include "loader/text_reader.h"
#include "platform/file_provider.h"
#include "platform/heap.h"
#include "platform/heap_spares.h"
#include "quillmar.h"
#include "store/records.h"
#include "store/tree.h"

using namespace qm;

namespace {

// Whatever follows the root is not read; blanks at the end of the block in
// hand are not worth a note, anything else is.
void note_what_follows_the_root(LoadState& ls) {
  uint32_t at = ls.input_pos;
  while (at < ls.input_fill && (ls.input[at] == ' ' || ls.input[at] == '\r' || ls.input[at] == '\n' || ls.input[at] == '\t'))
    ++at;
  if (at < ls.input_fill || ls.file_remaining != 0) note(ls, NoteKind::kContentAfterRoot);
}

// Room in both heaps for what a document of the file's size usually gives
// (about half its size in records, as much in texts, but no more than
// 256 MiB in each: a file that is mostly comments or what follows the root
// must not cost more), so that most loads write into it without growing a
// heap, in the blocks the last closed tree left where they fit; and the
// root's record, zero until it is written.  False, with the load failed,
// when the heaps cannot have it.
bool reserve_heaps(LoadState& ls) {
  constexpr uint64_t kMostReserved = uint64_t{256} << 20;
  const uint64_t estimate = ls.file_size / 2 + 2 * kRecordSize;
  const uint64_t room = estimate < kMostReserved ? estimate : kMostReserved;
  Heap& nodes = *ls.nodes;
  take_spare_block(nodes, room);
  take_spare_block(*ls.text, room);
  free_spare_blocks();
  if (!heap_make_room(nodes, room, true) || !heap_make_room(*ls.text, room, true)) {
    load_fail(ls);
    return false;
  }
  std::memset(nodes.data, 0, 1 + kRecordSize);
  if (nodes.extent < 1 + kRecordSize) nodes.extent = 1 + kRecordSize;
  return true;
}

// Reads the document into the current tree; false when it has no root
// element or the load failed.
bool load_document(LoadState& ls, uint32_t handle) {
  Context& c = ctx();
  input_start(ls);
  if (ls.failed || !reserve_heaps(ls)) return false;
  next_token(ls, false);
  ls.in_prologue = false;
  if (ls.token != kTokenName || !intern_name(ls)) return false;
  const uint32_t root_at = c.node_cursor;
  c.node_cursor += kRecordSize;
  uint8_t root[kRecordSize];
  pack_record(NodeRecord{0, 0, c.lookup_slot, kElement}, root);
  ls.element_at = root_at;
  XMLELEMENT(&handle, root);
  ls.element_at = 0;
  note_what_follows_the_root(ls);
  if (write_node(root_at, unpack_record(root)) != 0) return false;
  c.tree->next_node = c.node_cursor;
  NodeRecord first;
  read_node(1, first);
  first.next = kEndLink;
  return write_node(1, first) == 0 && !ls.failed;
}

// XMLLOAD's work, with quillmar_load's flags already checked.
uint32_t load_file(const char* file_name, uint16_t* text_heap_out, bool utf8_tree) {
  Context& c = ctx();
  LoadState& ls = c.load;
  if (ls.active || c.save.active) return 0;  // a host's file routine calling back
  uint32_t status = 0;
  const uint32_t handle = tree_create(&status);
  if (handle == 0) return 0;
  if (utf8_tree) make_utf8_tree(*tree_of(handle));
  if (file_open(c.files, file_name, &c.file_handle) != 0) {
    tree_release(handle);
    return 0;
  }
  input_begin(ls);
  const bool loaded = load_document(ls, handle);
  if (!ls.file_closed) file_close(c.files, &c.file_handle);
  ls.active = false;
  ls.awaiting.clear();
  if (!loaded) {
    if (tree_of(handle) != nullptr) tree_release(handle);
    return 0;
  }
  if (text_heap_out != nullptr) *text_heap_out = tree_of(handle)->text_heap;
  return handle;
}

}  // namespace

extern "C" {

QUILLMAR_API uint32_t QUILLMAR_CALL XMLLOAD(const char* file_name, uint16_t* text_heap_out) {
  QM_ENTER_OR_REFUSE(0);
  return load_file(file_name, text_heap_out, false);
}

// Unknown flag bits are refused: a host that asks for what this library
// does not do gets no tree rather than another one.
QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_load(const char* file_name, uint16_t* text_heap_out, uint32_t flags) {
  QM_ENTER_OR_REFUSE(0);
  if ((flags & ~QUILLMAR_UTF8_TREE) != 0) return 0;
  return load_file(file_name, text_heap_out, (flags & QUILLMAR_UTF8_TREE) != 0);
}

QUILLMAR_API uint32_t QUILLMAR_CALL XMLELEMENT(const uint32_t*, uint8_t* record) {
  QM_ENTER_OR_REFUSE(0);
  LoadState& ls = ctx().load;
  if (!ls.active || record == nullptr || !load_current_tree()) return 0;
  NodeRecord r = unpack_record(record);
  const uint32_t last_child = build_element(ls, r, ls.element_at);
  pack_record(r, record);
  return last_child;
}

}  // extern "C"
