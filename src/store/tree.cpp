#include "store/tree.h"

#include <new>
#include <vector>

#include "frame/context.h"
#include "platform/heap.h"
#include "platform/memory.h"
#include "quillmar.h"
#include "store/names.h"

namespace qm {
namespace {

// A handle is (generation << 20) | (index + 1): non-zero, below 2^31, and a
// closed tree's handle stops matching once its slot is reused.
constexpr uint32_t kIndexBits = 20;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr uint32_t kGenerationMask = 0x7FF;

struct Slot {
  Tree* tree = nullptr;
  uint32_t generation = 1;
};

struct TreeTable {
  std::vector<Slot> slots;
  std::vector<uint32_t> free;  // indices of closed slots
  uint32_t open = 0;
};

TreeTable& table() {
  static TreeTable t;
  return t;
}

uint32_t handle_of(uint32_t index, uint32_t generation) { return (generation << kIndexBits) | (index + 1); }

// Undoes a creation that failed part way; `tree` may be partly filled.
void discard(Tree* tree) {
  if (tree->text_heap != 0) heap_close(tree->text_heap);
  if (tree->node_heap != 0) heap_close(tree->node_heap);
  names_destroy(tree->name_slots);
  tree->~Tree();
  mem_free(tree);
}

}  // namespace

Tree* tree_of(uint32_t handle) {
  const TreeTable& t = table();
  const uint32_t index = (handle & kIndexMask) - 1;  // wraps for index bits 0
  if ((handle & kIndexMask) == 0 || index >= t.slots.size()) return nullptr;
  const Slot& slot = t.slots[index];
  if (slot.tree == nullptr || (handle >> kIndexBits) != slot.generation) return nullptr;
  return slot.tree;
}

uint32_t tree_create(uint32_t* status) {
  TreeTable& t = table();
  void* block = nullptr;
  *status = mem_alloc(&block, sizeof(Tree), kMemFlags);
  if (block == nullptr) return 0;
  Tree* tree = new (block) Tree;
  tree->name_slots = names_create(status);
  if (tree->name_slots == nullptr) {
    discard(tree);
    return 0;
  }
  uint16_t unused;
  *status = heap_open(&tree->node_heap, &unused);
  if (*status == 0) *status = heap_open(&tree->text_heap, &unused);
  if (*status != 0) {
    discard(tree);
    return 0;
  }
  uint32_t index;
  if (!t.free.empty()) {
    index = t.free.back();
    t.free.pop_back();
  } else if (t.slots.size() < kIndexMask) {
    try {
      t.slots.emplace_back();
    } catch (const std::bad_alloc&) {
      discard(tree);
      *status = QUILLMAR_ERR_NO_MEMORY;
      return 0;
    }
    index = static_cast<uint32_t>(t.slots.size() - 1);
  } else {
    discard(tree);
    *status = QUILLMAR_ERR_NO_MEMORY;
    return 0;
  }
  t.slots[index].tree = tree;
  ++t.open;
  const uint32_t handle = handle_of(index, t.slots[index].generation);
  select_tree(handle);
  Context& c = ctx();
  c.node_cursor = 1;
  c.load.look_ahead = ' ';
  return handle;
}

uint32_t tree_release(uint32_t handle) {
  TreeTable& t = table();
  Tree* tree = tree_of(handle);
  if (tree == nullptr) return QUILLMAR_ERR_NO_TREE;
  heap_close(tree->node_heap);
  heap_close(tree->text_heap);
  names_destroy(tree->name_slots);
  tree->~Tree();
  const uint32_t status = mem_free(tree);
  const uint32_t index = (handle & kIndexMask) - 1;
  Slot& slot = t.slots[index];
  slot.tree = nullptr;
  slot.generation = slot.generation == kGenerationMask ? 1 : slot.generation + 1;
  t.free.push_back(index);
  --t.open;
  Context& c = ctx();
  c.current_tree = 0;
  c.tree = nullptr;
  c.node_heap = c.text_heap = 0;
  c.names = nullptr;
  return status;
}

uint32_t trees_open() { return table().open; }

void forget_edit_hints(Tree&) {}

}  // namespace qm
