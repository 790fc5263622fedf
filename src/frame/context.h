// The registers of the ABI, one set for each thread: the current tree and
// the copies through which a call works on it, the node cursor and buffer,
// the name buffer and the results of the last lookup and search.  The
// loader's, the writer's and the load report's state are their modules'
// own; the file routines QUILLMAR chooses are the process's.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/file_provider.h"
#include "platform/routine_call.h"
#include "platform/thread_id.h"
#include "store/node_record.h"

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

  // What the last entry this thread called came to (quillmar_last_status).
  uint32_t last_status = 0;
};

// The calling thread's registers.  Reached on every step of the hot loops,
// so the accessor is inline and the object a plain thread_local.
extern constinit thread_local Context the_context;
inline Context& ctx() { return the_context; }

// QUILLMAR's work: chooses the file routines ('y': the host's) for every
// thread; and the routines chosen, which a load or a save copies as it
// begins.
void initialise(uint8_t flag);
FileRoutines chosen_routines();

// Makes `handle` the current tree and copies its heap ids and name table
// into the context.  False, with nothing changed, for a handle that names
// no open tree, or one a call on another thread is working on (then
// call_refused() is true for the rest of the call).
bool select_tree(uint32_t handle);

// The copying step alone, for the entries that work on the current tree.
// False when no tree is current (or it is busy, as above).
bool load_current_tree();

// What an entry that returns a status gives for a tree it could not
// select: QUILLMAR_ERR_BUSY when another thread's call holds it, else
// QUILLMAR_ERR_NO_TREE.
uint32_t tree_refusal();
bool call_refused();

// Makes a new, empty tree current (tree_create), held by this call; 0 when
// none could be made.  And closes the current tree, which leaves no tree
// current.
uint32_t create_current_tree(uint32_t* status);
uint32_t release_current_tree();

// Whether a load or a save is running on this thread: neither starts
// inside the other, which would take over the file it works on.
bool file_session_running();
void set_file_session_running(bool running);

// The entry guard, made by the first line of every exported entry.  Each
// thread has its own registers, so calls on different threads run at the
// same time; a tree is held by the outermost call that selects it until
// that call returns, and a call on another thread that selects it is
// refused.  A call that a host's byte-stream routine makes during a load
// or a save is refused at once.  An entry the library itself calls from
// inside a running entry (the loader's XMLELEMENT) goes through.
class EntryGuard {
 public:
  EntryGuard();
  ~EntryGuard();
  EntryGuard(const EntryGuard&) = delete;
  EntryGuard& operator=(const EntryGuard&) = delete;
  bool entered() const { return entered_; }

 private:
  bool entered_ = false;
};

// A call that leaves the library by unwinding out of a host's routine
// (longjmp) skips the ends of its sessions.  The next entry on the thread
// finds the routine's mark stale (platform/routine_call.h) and ends the
// call for it: every part registered here abandons what it ran on the
// thread (at most four parts), the call's trees are let go, and the entry
// goes on as the thread's outermost.
void on_abandoned_call(void (*abandon)());

// Records the refusal of an entry (quillmar_last_status) and returns it.
template <typename T>
T refused_with(T refusal) {
  ctx().last_status = QUILLMAR_ERR_BUSY;
  return refusal;
}

}  // namespace qm

// The first line of every exported entry: returns `refusal` from the entry
// when it is called from a host's routine (0 for the entries that find or
// make something, QUILLMAR_ERR_BUSY for those that return a status), and
// holds the trees the entry selects until it returns.
#define QM_ENTER_OR_REFUSE(refusal)      \
  const ::qm::EntryGuard qm_entry_guard; \
  if (!qm_entry_guard.entered()) return ::qm::refused_with(refusal)

// The same, running `remember` before the refusal.
#define QM_ENTER_OR_REFUSE_AND(refusal, remember) \
  const ::qm::EntryGuard qm_entry_guard;        \
  if (!qm_entry_guard.entered()) {               \
    remember;                                    \
    return ::qm::refused_with(refusal);          \
  }
