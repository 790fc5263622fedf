// XMLLOAD, which reads a document into a new tree, and XMLELEMENT, the
// element parser it runs for the root.
#include <cstring>
#include <memory>
#include <new>

#include "frame/context.h"
#include "loader/element_builder.h"
#include "loader/input_reader.h"
#include "loader/kept_source_load.h"
#include "loader/lexer.h"
#include "loader/load_notes.h"
#include "loader/load_places.h"
#include "loader/text_reader.h"
#include "platform/file_provider.h"
#include "platform/heap.h"
#include "platform/heap_spares.h"
#include "platform/memory_files.h"
#include "platform/native_files.h"
#include "quillmar.h"
#include "frame/tree_registers.h"
#include "store/tree.h"

using namespace qm;

namespace {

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

// What stands at the start of the file, which tells why a document that
// gave no root has none.
struct Start {
  bool markup = false;  // something other than white space in the first block
};

Start look_at_start(const LoadState& ls) {
  Start s;
  const uint8_t* b = ls.input;
  for (uint32_t i = ls.input_pos; i < ls.input_fill && !s.markup; ++i)
    s.markup = b[i] != ' ' && b[i] != '\r' && b[i] != '\n' && b[i] != '\t';
  return s;
}

// The first token is no start tag: what it is, and where.
void record_no_root(LoadState& ls, const Start& start) {
  LoadReport& r = *ls.report;
  if (ls.token == kTokenEnd) {
    if (ls.cur_char == 0) {
      r.found = QUILLMAR_FOUND_NUL;
      keep_failure(ls, bytes_back(1), Quote{});
      return;
    }
    r.found = ls.file_pos == 0 ? QUILLMAR_FOUND_EMPTY
              : r.notes != 0 || start.markup ? QUILLMAR_FOUND_PROLOGUE
                                             : QUILLMAR_FOUND_BLANK;
    keep_failure(ls, bytes_back(0), Quote{});
  } else if (ls.token == kTokenCdata) {
    r.found = QUILLMAR_FOUND_CDATA;
    keep_failure(ls, last_of("<![CDATA[", UINT32_MAX), through("]]>"));
  } else if (ls.token == kTokenSlash && ls.cur_char == kEndTagMark) {
    r.found = QUILLMAR_FOUND_END_TAG;
    keep_failure(ls, bytes_back(2), through(">"));
  } else {
    r.found = QUILLMAR_FOUND_TEXT;
    keep_failure(ls, bytes_back(1), up_to('<'));
  }
}

// Whatever follows the root is not read, but white space is no loss: it
// is passed over, into the blocks after this one if need be.
void note_what_follows_the_root(LoadState& ls) {
  if (ls.failed || ls.token == kTokenEnd) return;  // the end of the input, or a byte 0 that ended it
  const uint8_t *p, *end;
  while (input_span(ls, &p, &end)) {
    while (p != end && (*p == ' ' || *p == '\r' || *p == '\n' || *p == '\t')) ++p;
    input_consume_to(ls, p);
    if (p != end) {
      note(ls, *p == '<' ? sites::kMarkupAfterRoot : sites::kTextAfterRoot);
      return;
    }
  }
  // A read that fails out here costs the tree nothing: the document was
  // whole before it.
  ls.failed = false;
}

// The checker reads on to the document's end, past what the tree takes.  A
// read that fails out here costs the tree nothing; the document is then
// not checked whole.
void check_to_the_end(LoadState& ls) {
  if (ls.failed) return;
  while (!ls.check.settled()) {
    ls.input_pos = ls.input_fill;
    if (!input_refill(ls)) break;
  }
  ls.failed = false;
}

enum class Outcome : uint8_t { kLoaded, kNoRoot, kFailed };

// Reads the document into the current tree.
Outcome load_document(LoadState& ls, uint32_t handle, bool keep_source) {
  Context& c = *ls.context;
  if (keep_source) keep_source_begin(ls);
  input_start(ls);
  if (ls.failed || !reserve_heaps(ls)) return Outcome::kFailed;
  const Start start = look_at_start(ls);
  next_token(ls, false);
  ls.in_prologue = false;
  if (keep_source) ls.root_name_read_at = input_offset(ls);
  if (ls.token != kTokenName) {
    if (ls.failed) return Outcome::kFailed;
    record_no_root(ls, start);
    return Outcome::kNoRoot;
  }
  if (!intern_name(ls)) return Outcome::kFailed;
  const uint32_t root_at = c.node_cursor;
  c.node_cursor += kRecordSize;
  uint8_t root[kRecordSize];
  pack_record(NodeRecord{0, 0, c.lookup_slot, kElement}, root);
  ls.element_at = root_at;
  XMLELEMENT(&handle, root);
  ls.element_at = 0;
  note_what_follows_the_root(ls);
  check_to_the_end(ls);
  if (write_node(root_at, unpack_record(root)) != 0) return Outcome::kFailed;
  c.tree->next_node = c.node_cursor;
  NodeRecord first;
  read_node(1, first);
  first.next = kEndLink;
  if (write_node(1, first) != 0 || ls.failed) return Outcome::kFailed;
  keep_source_end(ls);
  return Outcome::kLoaded;
}

// Why a load that had begun to read failed: a read, a limit, or memory.
// A text heap that passes its bound without asking the heap to grow (the
// loader checks that itself) leaves no status: a heap so close to its
// bound has reached it.
uint32_t failure_of(const Tree* tree, uint32_t* status) {
  const FileFailure& file = file_failure();
  if (file.status != 0 && file.routine == static_cast<uint8_t>(Routine::kRead)) {
    *status = file.status;
    return QUILLMAR_LOAD_READ;
  }
  const uint32_t service = first_service_failure();
  *status = service;
  if (service == QUILLMAR_ERR_NAME_TABLE) return QUILLMAR_LOAD_NAME_LIMIT;
  if (service == QUILLMAR_ERR_ENCODING) return QUILLMAR_LOAD_ENCODING;
  const bool near_bound = tree != nullptr && tree->next_text > 0xFFFFFFFFu - (1u << 24);
  if (service == QUILLMAR_ERR_HEAP || (service == 0 && near_bound)) {
    *status = QUILLMAR_ERR_HEAP;
    return QUILLMAR_LOAD_HEAP_LIMIT;
  }
  *status = QUILLMAR_ERR_NO_MEMORY;
  return QUILLMAR_LOAD_NO_MEMORY;
}

// A new report for a load of `file_name`: the name as given, within the
// 265 bytes the file routines read of it.
void begin_report(LoadReport& r, const char* file_name) {
  r.result = QUILLMAR_LOAD_NOT_RUN;
  r.status = r.found = r.flags = r.tree = 0;
  r.file = FileFailure{};
  r.where = KeptNote{};
  r.xml_error = XmlError{};
  r.sequence = next_load_sequence();
  const std::string_view name = file_name_field(file_name);
  if (!name.empty()) std::memcpy(r.file_name, name.data(), name.size());
  r.file_name_length = static_cast<uint32_t>(name.size());
  begin_file_failures();
  begin_service_failures();
}

// The result; a load that gave no tree keeps no notes.
uint32_t finish_report(LoadReport& r, uint32_t result, uint32_t status, uint32_t tree = 0) {
  r.result = result;
  r.status = status;
  r.tree = tree;
  if (result != QUILLMAR_LOAD_OK) {
    r.notes = 0;
    r.kept = 0;
  }
  if (result == QUILLMAR_LOAD_OPEN || result == QUILLMAR_LOAD_READ || result == QUILLMAR_LOAD_REFUSED)
    r.file = file_failure();
  return tree;
}

// Each thread's loads: its load state (made by its first load, for the
// blocks it holds) and its load report.
struct LoaderThread {
  LoadState state;
  LoadReport report;
};
#if defined(_WIN32)
// A DLL's thread_local objects are destroyed while the thread ends, under
// the system's loader lock, where freeing them can hang: a thread's load
// state stays for the life of the process.
thread_local LoaderThread* loader_thread = nullptr;
LoaderThread* this_loader(bool make) {
  if (loader_thread == nullptr && make) loader_thread = new (std::nothrow) LoaderThread;
  return loader_thread;
}
#else
thread_local std::unique_ptr<LoaderThread> loader_thread;
LoaderThread* this_loader(bool make) {
  if (loader_thread == nullptr && make) loader_thread.reset(new (std::nothrow) LoaderThread);
  return loader_thread.get();
}
#endif

// The end of a load that a host's routine left by longjmp: the load stops
// and its half-built tree is closed.  The file is the routines' own, which
// the host left as it chose.
void abandon_load() {
  LoaderThread* thread = this_loader(false);
  if (thread == nullptr || !thread->state.active) return;
  LoadState& ls = thread->state;
  ls.active = false;
  ls.replaying = false;
  ls.awaiting.clear();
  if (select_tree(ls.handle)) release_current_tree();
  finish_report(thread->report, QUILLMAR_LOAD_READ, QUILLMAR_ERR_FILE_READ);
}

// XMLLOAD's work, with quillmar_load's flags, through the given routines.
uint32_t load_file(const FileRoutines& files, const char* file_name, uint16_t* text_heap_out, uint32_t flags) {
  if (file_session_running()) return 0;  // a host's file routine calling back
  static const bool abandons = (on_abandoned_call(&abandon_load), true);
  (void)abandons;
  LoaderThread* thread = this_loader(true);
  if (thread == nullptr) return 0;
  LoadState& ls = thread->state;
  LoadReport& r = thread->report;
  ls.context = &ctx();
  ls.report = &r;
  begin_report(r, file_name);
  begin_notes(ls);
  // Unknown flag bits are refused: a host that asks for what this library
  // does not do gets no tree rather than another one.
  if ((flags & ~(QUILLMAR_UTF8_TREE | QUILLMAR_STRICT | QUILLMAR_KEEP_SOURCE)) != 0) {
    r.flags = flags;
    return finish_report(r, QUILLMAR_LOAD_REFUSED, QUILLMAR_ERR_FLAGS);
  }
  uint32_t status = 0;
  const uint32_t handle = create_current_tree(&status);
  if (handle == 0) return finish_report(r, QUILLMAR_LOAD_NO_MEMORY, status != 0 ? status : QUILLMAR_ERR_NO_MEMORY);
  ls.look_ahead = kEmptySlot;
  Tree& tree = *ctx().tree;
  if ((flags & QUILLMAR_UTF8_TREE) != 0) make_utf8_tree(tree);
  FileStream& f = ls.file;
  f.routines = files;
  status = file_open(f.routines, file_name, &f.handle);
  if (status != 0) {
    release_current_tree();
    return finish_report(r, status == QUILLMAR_ERR_FILE_NAME ? QUILLMAR_LOAD_REFUSED : QUILLMAR_LOAD_OPEN, status);
  }
  set_file_session_running(true);
  ls.handle = handle;
  input_begin(ls);
  // The whole document is checked when the host asks for it: the check
  // makes a load take about 1.8 times as long.  Else only what precedes the
  // root is read, for its entities.
  ls.check.begin(ls.entities, r.xml_error, (flags & QUILLMAR_STRICT) != 0);
  const Outcome outcome = load_document(ls, handle, (flags & QUILLMAR_KEEP_SOURCE) != 0);
  keep_source_drop(ls);
  take_open_quote(ls);
  if (!ls.file_closed) file_close(f.routines, &f.handle);
  ls.active = false;
  set_file_session_running(false);
  ls.awaiting.clear();
  // A strict load gives a tree only for a document checked whole: one
  // whose end could not be read (past the root) fails as a read does.
  const bool strict = outcome == Outcome::kLoaded && (flags & QUILLMAR_STRICT) != 0;
  const bool refused = strict && r.xml_error.kind != 0;
  if (outcome != Outcome::kLoaded || refused || (strict && !r.xml_error.checked)) {
    uint32_t result = outcome == Outcome::kNoRoot ? QUILLMAR_LOAD_NO_ROOT : failure_of(&tree, &status);
    if (outcome == Outcome::kNoRoot) status = 0;
    if (ls.entity_limit) result = QUILLMAR_LOAD_ENTITY_LIMIT, status = 0;
    if (refused) result = QUILLMAR_LOAD_MALFORMED, status = 0;
    if (select_tree(handle)) release_current_tree();
    return finish_report(r, result, status);
  }
  if (text_heap_out != nullptr) *text_heap_out = tree.text_heap;
  return finish_report(r, QUILLMAR_LOAD_OK, 0, handle);
}

}  // namespace

namespace qm {

const LoadReport* this_thread_report() {
  const LoaderThread* thread = this_loader(false);
  return thread == nullptr ? nullptr : &thread->report;
}

bool load_running() {
  const LoaderThread* thread = this_loader(false);
  return thread != nullptr && thread->state.active;
}

}  // namespace qm

extern "C" {

QUILLMAR_API uint32_t QUILLMAR_CALL XMLLOAD(const char* file_name, uint16_t* text_heap_out) {
  QM_ENTER_OR_REFUSE_AND(0, remember_refused_load());
  return load_file(chosen_routines(), file_name, text_heap_out, 0);
}

QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_load(const char* file_name, uint16_t* text_heap_out, uint32_t flags) {
  QM_ENTER_OR_REFUSE_AND(0, remember_refused_load());
  const UnicodeFileNames names;  // a UTF-8 name, for the platform's routines
  return load_file(chosen_routines(), file_name, text_heap_out, flags);
}

QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_load_memory(const void* bytes, uint32_t size, uint16_t* text_heap_out,
                                                         uint32_t flags) {
  QM_ENTER_OR_REFUSE_AND(0, remember_refused_load());
  MemoryFile memory;
  memory.source = static_cast<const uint8_t*>(bytes);
  memory.source_size = size;
  const MemoryFileUse use(memory);
  static const FileRoutines routines = memory_routines();
  return load_file(routines, "memory", text_heap_out, flags);
}

QUILLMAR_API uint32_t QUILLMAR_CALL XMLELEMENT(const uint32_t*, uint8_t* record) {
  QM_ENTER_OR_REFUSE(0);
  LoaderThread* thread = this_loader(false);
  if (thread == nullptr) return 0;
  LoadState& ls = thread->state;
  if (!ls.active || record == nullptr || !load_current_tree()) return 0;
  NodeRecord r = unpack_record(record);
  const uint32_t last_child = build_element(ls, r, ls.element_at);
  pack_record(r, record);
  return last_child;
}

}  // extern "C"
