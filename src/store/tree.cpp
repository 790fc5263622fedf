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

// A handle is (generation << 15) | (index + 1): non-zero and below 2^31.
// Each tree takes two of the 65535 heap ids, so at most 32767 trees exist at
// once and 15 bits number their slots; the other 16 count the slot's reuses,
// from 1 (so no number below 32768 is a handle).  Fresh slots are taken
// first and closed ones reused oldest first, so a closed tree's handle could
// only come back after 32767 x 65535 trees.
constexpr uint32_t kIndexBits = 15;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr uint32_t kMaxTrees = kIndexMask;
constexpr uint32_t kGenerationMask = 0xFFFF;
constexpr uint32_t kNoSlot = 0xFFFFFFFF;

struct Slot {
  Tree* tree = nullptr;
  uint32_t generation = 1;
  uint32_t next_free = kNoSlot;  // the closed slot reused after this one
};

// Closed slots wait in a queue threaded through the slots themselves, so
// closing a tree allocates nothing.
struct TreeTable {
  std::vector<Slot> slots;
  uint32_t free_head = kNoSlot, free_tail = kNoSlot;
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

// A slot for a new tree: a fresh one while there are fewer than kMaxTrees,
// else the one closed longest ago.  kNoSlot when none can be had.
uint32_t take_slot(TreeTable& t) {
  if (t.slots.size() < kMaxTrees) {
    try {
      t.slots.emplace_back();
      return static_cast<uint32_t>(t.slots.size() - 1);
    } catch (const std::bad_alloc&) {
      // No memory for a fresh slot: a closed one will do.
    }
  }
  const uint32_t index = t.free_head;
  if (index == kNoSlot) return kNoSlot;
  t.free_head = t.slots[index].next_free;
  if (t.free_head == kNoSlot) t.free_tail = kNoSlot;
  return index;
}

void queue_free_slot(TreeTable& t, uint32_t index) {
  Slot& slot = t.slots[index];
  slot.tree = nullptr;
  slot.generation = slot.generation == kGenerationMask ? 1 : slot.generation + 1;
  slot.next_free = kNoSlot;
  if (t.free_tail == kNoSlot) {
    t.free_head = index;
  } else {
    t.slots[t.free_tail].next_free = index;
  }
  t.free_tail = index;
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
  *status = mem_alloc(&block, sizeof(Tree));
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
  const uint32_t index = take_slot(t);
  if (index == kNoSlot) {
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
  queue_free_slot(t, (handle & kIndexMask) - 1);
  --t.open;
  Context& c = ctx();
  c.current_tree = 0;
  c.tree = nullptr;
  c.node_heap = c.text_heap = 0;
  c.nodes = c.texts = nullptr;
  c.names = nullptr;
  return status;
}

uint32_t trees_open() { return table().open; }

void forget_edit_hints(Tree& tree) {
  for (EditHint& hint : tree.hints) hint = EditHint{};
}

}  // namespace qm
