// The one library-wide context: the current tree and copies of its heap ids
// and name table, the file routines chosen by QUILLMAR, the file I/O area,
// the registers through which the library's routines hand results to each
// other, and the loader's and writer's shared state.  The entries walk and
// edit through the registers (node_cursor, node_buf, prev_node, lookup_slot
// and the rest), and a call leaves its last values there.
#pragma once
#include <atomic>
#include <cstdint>

#include "loader/load_report.h"
#include "loader/load_state.h"
#include "platform/file_provider.h"
#include "platform/system_error.h"
#include "platform/thread_id.h"
#include "store/node_record.h"
#include "writer/save_state.h"

namespace qm {

struct Heap;
struct NameTable;
struct Tree;

struct Context {
  // The current tree, and the copies through which a call works on it.
  uint32_t current_tree = 0;
  Tree* tree = nullptr;
  uint16_t node_heap = 0;
  uint16_t text_heap = 0;
  Heap* nodes = nullptr;  // the heaps behind those ids, looked up once a selection
  Heap* texts = nullptr;
  NameTable* names = nullptr;

  bool initialised = false;  // QUILLMAR has run
  FileRoutines files;

  // File I/O area, used by a load or a save (never both at once).
  uint32_t file_handle = 0;
  uint8_t file_offset[8] = {};  // big-endian
  uint8_t io_count[4] = {};     // big-endian
  uint8_t io_flags = 0;

  // Why file calls and services failed, for the load report and the status
  // texts: the reason a platform routine gave for the call just made, the
  // first file call of the last load or save that failed, and the first
  // status a heap or the name table failed with since the last load began.
  FileWhy file_why;
  FileFailure file_failure;
  uint32_t service_failure = 0;

  // Registers.
  uint32_t node_cursor = 0;
  uint32_t prev_node = 0;
  uint32_t text_cursor = 0;
  NodeRecord node_buf{};
  uint8_t name_buf[129] = {};
  uint16_t name_len = 0;
  uint16_t lookup_slot = 0;
  bool name_found = false;
  bool search_found = false;

  LoadState load;
  SaveState save;
  LoadReport report;  // of the last load
};

// The one library-wide context.  Reached on every step of the hot loops, so
// the accessor is inline and the object a plain global.
extern Context the_context;
inline Context& ctx() { return the_context; }

// Keeps the first failure of a heap or the name table since the last load
// began (what the load report says ran out); returns `status`.
inline uint32_t service_failed(uint32_t status) {
  if (ctx().service_failure == 0) ctx().service_failure = status;
  return status;
}

// QUILLMAR's work: chooses the file routines ('y': the host's).
void initialise(uint8_t flag);

// An entry called before QUILLMAR acts as if QUILLMAR('n') had been called.
inline void ensure_initialised() {
  if (!ctx().initialised) initialise('n');
}

// Makes `handle` the current tree and copies its heap ids and name table
// into the context.  False, with nothing changed, for a handle that names
// no open tree.
bool select_tree(uint32_t handle);

// The copying step alone, for the entries that work on the current tree.
// False when no tree is current.
bool load_current_tree();

// The busy flag, taken by the outermost entry of a call.  All calls share
// the one context, so a call that overlaps another must not touch it: one
// from a second thread, or one that a host's byte-stream routine makes
// during a load or a save, is refused at once.  An entry the library itself
// calls from inside a running entry, on its thread and not from a routine
// (the loader's XMLELEMENT), goes through.  Only the thread that holds the
// flag reads or writes `depth` and `in_routine`.
struct EntryLock {
  std::atomic<bool> busy{false};
  std::atomic<uintptr_t> owner{0};  // the holder's this_thread_id, 0 when free
  uint32_t depth = 0;               // entries the holder is inside
  std::atomic<bool> in_routine{false};
};
extern EntryLock entry_lock;

class EntryGuard {
 public:
  EntryGuard() {
    EntryLock& l = entry_lock;
    if (!l.busy.exchange(true, std::memory_order_acquire)) {
      l.owner.store(this_thread_id(), std::memory_order_relaxed);
    } else if (l.owner.load(std::memory_order_relaxed) != this_thread_id() ||
               l.in_routine.load(std::memory_order_relaxed)) {
      return;
    }
    ++l.depth;
    entered_ = true;
    ensure_initialised();
  }
  ~EntryGuard() {
    EntryLock& l = entry_lock;
    if (!entered_ || --l.depth != 0) return;
    l.owner.store(0, std::memory_order_relaxed);
    l.busy.store(false, std::memory_order_release);
  }
  EntryGuard(const EntryGuard&) = delete;
  EntryGuard& operator=(const EntryGuard&) = delete;
  bool entered() const { return entered_; }

 private:
  bool entered_ = false;
};

// Marks the call of a byte-stream routine: entries called while it runs
// are refused, whatever they aim at.
class RoutineCall {
 public:
  RoutineCall() : outer_(entry_lock.in_routine.exchange(true, std::memory_order_relaxed)) {}
  ~RoutineCall() { entry_lock.in_routine.store(outer_, std::memory_order_relaxed); }
  RoutineCall(const RoutineCall&) = delete;
  RoutineCall& operator=(const RoutineCall&) = delete;

 private:
  bool outer_;
};

}  // namespace qm

// The first line of every exported entry: returns `refusal` from the entry
// when another call is running (0 for the entries that find or make
// something, QUILLMAR_ERR_BUSY for those that return a status), and holds
// the busy flag until the entry returns.
#define QM_ENTER_OR_REFUSE(refusal)   \
  const ::qm::EntryGuard qm_entry_guard; \
  if (!qm_entry_guard.entered()) return (refusal)

// The same, running `remember` (which touches no shared state but atomics)
// before the refusal.
#define QM_ENTER_OR_REFUSE_AND(refusal, remember) \
  const ::qm::EntryGuard qm_entry_guard;        \
  if (!qm_entry_guard.entered()) {               \
    remember;                                    \
    return (refusal);                            \
  }
