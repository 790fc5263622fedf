#include "frame/context.h"

#include <atomic>
#include <mutex>

#include "platform/heap.h"
#include "store/tree.h"

namespace qm {

constinit thread_local Context the_context;

namespace {

// The routines QUILLMAR chose, shared by every thread.
std::mutex routines_lock;
bool initialised = false;
FileRoutines routines;

// The calling thread's calls: how deep it is inside entries, and the trees
// its outermost call holds.
constexpr int kHeldMax = 8;
struct Calls {
  uint32_t depth = 0;
  int held = 0;
  uint32_t trees[kHeldMax] = {};  // their handles
  bool refused = false;  // a tree this call selected was another thread's
};
constinit thread_local Calls calls;
constinit thread_local bool file_session = false;

bool holds(uint32_t handle) {
  for (int i = 0; i < calls.held; ++i)
    if (calls.trees[i] == handle) return true;
  return false;
}

void let_go_all() {
  for (int i = 0; i < calls.held; ++i) tree_let_go(calls.trees[i]);
  calls.held = 0;
}

void make_current(uint32_t handle, Tree* tree) {
  Context& c = ctx();
  c.current_tree = handle;
  c.tree = tree;
  c.node_heap = tree->node_heap;
  c.text_heap = tree->text_heap;
  c.nodes = tree->nodes;
  c.texts = tree->texts;
  c.names = tree->name_slots;
}

void forget_current() {
  Context& c = ctx();
  c.current_tree = 0;
  c.tree = nullptr;
  c.node_heap = c.text_heap = 0;
  c.nodes = c.texts = nullptr;
  c.names = nullptr;
}

// What the parts registered to abandon a call that unwound.
constexpr int kAbandonHooks = 4;
std::atomic<void (*)()> abandon_hooks[kAbandonHooks];

// Ends, for the thread, the call that left by unwinding out of a routine.
void end_unwound_call() {
  routine_mark() = RoutineMark{};
  for (auto& hook : abandon_hooks)
    if (void (*abandon)() = hook.load(std::memory_order_acquire)) abandon();
  file_session = false;
  let_go_all();
  calls.depth = 0;
}

}  // namespace

void on_abandoned_call(void (*abandon)()) {
  for (auto& hook : abandon_hooks) {
    void (*expected)() = nullptr;
    if (hook.compare_exchange_strong(expected, abandon) || expected == abandon) return;
  }
}

void initialise(uint8_t flag) {
  const FileRoutines chosen = flag == 'y' ? host_routines() : native_routines();
  const std::lock_guard<std::mutex> hold(routines_lock);
  routines = chosen;
  initialised = true;
}

FileRoutines chosen_routines() {
  {
    const std::lock_guard<std::mutex> hold(routines_lock);
    if (initialised) return routines;
  }
  // A load or a save before QUILLMAR acts as if QUILLMAR('n') had been called.
  initialise('n');
  return chosen_routines();
}

bool select_tree(uint32_t handle) {
  // Outside every entry (the library's own tests) nothing is held.
  bool busy = false;
  Tree* tree = tree_hold(handle, calls.depth != 0 ? this_thread_id() : 0, &busy);
  if (tree == nullptr) {
    if (busy) {
      calls.refused = true;
      ctx().last_status = QUILLMAR_ERR_BUSY;
    }
    return false;
  }
  if (calls.depth != 0 && !holds(handle)) {
    if (calls.held == kHeldMax) {
      tree_let_go(handle);
      return false;
    }
    calls.trees[calls.held++] = handle;
  }
  make_current(handle, tree);
  return true;
}

// Selecting the same handle again renews the heap pointers and other copies, and fails once the
// handle names no open tree.
bool load_current_tree() { return ctx().current_tree != 0 && select_tree(ctx().current_tree); }

bool file_session_running() { return file_session; }
void set_file_session_running(bool running) { file_session = running; }

bool call_refused() { return calls.refused; }
uint32_t tree_refusal() { return calls.refused ? QUILLMAR_ERR_BUSY : QUILLMAR_ERR_NO_TREE; }

uint32_t create_current_tree(uint32_t* status) {
  if (calls.held == kHeldMax) {
    *status = QUILLMAR_ERR_NO_MEMORY;
    return 0;
  }
  Tree* tree = nullptr;
  const uint32_t handle = tree_create(status, calls.depth != 0 ? this_thread_id() : 0, &tree);
  if (handle == 0) return 0;
  if (calls.depth != 0) calls.trees[calls.held++] = handle;
  make_current(handle, tree);
  ctx().node_cursor = 1;
  return handle;
}

uint32_t release_current_tree() {
  const uint32_t handle = ctx().current_tree;
  for (int i = 0; i < calls.held; ++i) {
    if (calls.trees[i] == handle) {
      calls.trees[i] = calls.trees[--calls.held];
      break;
    }
  }
  const uint32_t status = tree_release(handle);
  forget_current();
  return status;
}

EntryGuard::EntryGuard() {
  if (routine_running()) {
    if (!routine_mark_stale(this)) return;  // called by the routine: refused
    end_unwound_call();
  }
  if (calls.depth++ == 0) {
    calls.refused = false;
    ctx().last_status = 0;
  }
  entered_ = true;
}

EntryGuard::~EntryGuard() {
  if (!entered_ || --calls.depth != 0) return;
  let_go_all();
}

}  // namespace qm
