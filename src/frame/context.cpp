/*
 * Holds the library's shared context and points it at one tree at a time.
 */
#include "frame/context.h"

#include "platform/heap.h"
#include "store/tree.h"

namespace qm {

Context the_context;

EntryLock entry_lock;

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
  c.nodes = heap_get(tree->node_heap);
  c.texts = heap_get(tree->text_heap);
  c.names = tree->name_slots;
  return true;
}

// Selecting the same handle again renews the heap pointers and other copies, and fails once the
// handle names no open tree.
bool load_current_tree() { return ctx().current_tree != 0 && select_tree(ctx().current_tree); }

}  // namespace qm
