#include "frame/context.h"

#include <atomic>

#include "store/tree.h"

namespace qm {

Context the_context;

namespace {

// Taken by the outermost entry of a call; one flag for the process.
std::atomic_flag busy;

// This thread's share: how many entries it is inside (only the thread that
// took the flag has any), and whether one of them is calling a routine.
struct EntryDepth {
  uint32_t entries = 0;
  bool in_routine = false;
};
thread_local EntryDepth depth;

}  // namespace

EntryGuard::EntryGuard() {
  EntryDepth& d = depth;
  entered_ = d.entries != 0 ? !d.in_routine : !busy.test_and_set(std::memory_order_acquire);
  if (!entered_) return;
  ++d.entries;
  ensure_initialised();
}

EntryGuard::~EntryGuard() {
  if (entered_ && --depth.entries == 0) busy.clear(std::memory_order_release);
}

RoutineCall::RoutineCall() : outer_(depth.in_routine) { depth.in_routine = true; }
RoutineCall::~RoutineCall() { depth.in_routine = outer_; }

void initialise(uint8_t flag) {
  Context& c = ctx();
  c.files = flag == 'y' ? host_routines() : native_routines();
  c.initialised = true;
}

bool select_tree(uint32_t handle) {
  Tree* tree = tree_of(handle);
  if (tree == nullptr) return false;
  Context& c = ctx();
  c.current_tree = handle;
  c.tree = tree;
  c.node_heap = tree->node_heap;
  c.text_heap = tree->text_heap;
  c.names = tree->name_slots;
  return true;
}

bool load_current_tree() { return ctx().current_tree != 0 && select_tree(ctx().current_tree); }

}  // namespace qm
