#include "store/tree.h"

#include <atomic>
#include <mutex>
#include <new>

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
  std::atomic<Tree*> tree{nullptr};
  std::atomic<uint32_t> generation{1};
  // The thread whose call works on the slot's tree (this_thread_id), 0 when
  // none: taken by compare-and-swap, given back by the taker.
  std::atomic<uintptr_t> holder{0};
  uint32_t next_free = kNoSlot;  // the closed slot reused after this one
};

// The slots come in blocks of 256 made as trees need them: a block, once
// there, stays at its place, so a thread finds and holds a tree without the
// lock.  Slots are taken and given back under the lock; closed slots wait
// in a queue threaded through the slots themselves, so closing a tree
// allocates nothing.
constexpr uint32_t kBlockSlots = 256;
struct TreeTable {
  std::mutex lock;
  std::atomic<Slot*> blocks[(kMaxTrees + kBlockSlots) / kBlockSlots] = {};
  uint32_t fresh = 0;  // the next slot never taken
  uint32_t free_head = kNoSlot, free_tail = kNoSlot;
  uint32_t open = 0;
};

TreeTable& table() {
  static TreeTable t;
  return t;
}

Slot* slot_of(TreeTable& t, uint32_t index) {
  if (index >= kMaxTrees) return nullptr;
  Slot* block = t.blocks[index / kBlockSlots].load(std::memory_order_acquire);
  return block == nullptr ? nullptr : block + index % kBlockSlots;
}

// The slot a handle names, or nullptr for one that names none.
Slot* slot_of_handle(TreeTable& t, uint32_t handle) {
  return (handle & kIndexMask) == 0 ? nullptr : slot_of(t, (handle & kIndexMask) - 1);
}

Tree* tree_in(const Slot& slot, uint32_t handle) {
  Tree* tree = slot.tree.load(std::memory_order_acquire);
  if (tree == nullptr || (handle >> kIndexBits) != slot.generation.load(std::memory_order_acquire)) return nullptr;
  return tree;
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
  if (t.fresh < kMaxTrees) {
    std::atomic<Slot*>& block = t.blocks[t.fresh / kBlockSlots];
    if (block.load(std::memory_order_relaxed) == nullptr) {
      // No memory for a fresh block: a closed slot will do.
      if (auto* made = new (std::nothrow) Slot[kBlockSlots]) block.store(made, std::memory_order_release);
    }
    if (block.load(std::memory_order_relaxed) != nullptr) return t.fresh++;
  }
  const uint32_t index = t.free_head;
  if (index == kNoSlot) return kNoSlot;
  t.free_head = slot_of(t, index)->next_free;
  if (t.free_head == kNoSlot) t.free_tail = kNoSlot;
  return index;
}

void queue_free_slot(TreeTable& t, uint32_t index) {
  Slot& slot = *slot_of(t, index);
  slot.tree.store(nullptr, std::memory_order_release);
  const uint32_t generation = slot.generation.load(std::memory_order_relaxed);
  slot.generation.store(generation == kGenerationMask ? 1 : generation + 1, std::memory_order_release);
  slot.next_free = kNoSlot;
  if (t.free_tail == kNoSlot) {
    t.free_head = index;
  } else {
    slot_of(t, t.free_tail)->next_free = index;
  }
  t.free_tail = index;
}

}  // namespace

Tree* tree_of(uint32_t handle) {
  const Slot* slot = slot_of_handle(table(), handle);
  return slot == nullptr ? nullptr : tree_in(*slot, handle);
}

Tree* tree_hold(uint32_t handle, uintptr_t thread, bool* busy) {
  *busy = false;
  Slot* slot = slot_of_handle(table(), handle);
  if (slot == nullptr) return nullptr;
  if (thread == 0) return tree_in(*slot, handle);
  uintptr_t holder = 0;
  const bool taken = slot->holder.compare_exchange_strong(holder, thread, std::memory_order_acq_rel);
  if (!taken && holder != thread) {
    // Held by another thread: busy, unless the handle names no tree anyway.
    *busy = tree_in(*slot, handle) != nullptr;
    return nullptr;
  }
  Tree* tree = tree_in(*slot, handle);
  if (tree == nullptr && taken) slot->holder.store(0, std::memory_order_release);
  return tree;
}

void tree_let_go(uint32_t handle) {
  if (Slot* slot = slot_of_handle(table(), handle)) slot->holder.store(0, std::memory_order_release);
}

uint32_t tree_create(uint32_t* status, uintptr_t thread, Tree** made) {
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
  tree->nodes = heap_get(tree->node_heap);
  tree->texts = heap_get(tree->text_heap);
  const std::lock_guard<std::mutex> hold(t.lock);
  const uint32_t index = take_slot(t);
  if (index == kNoSlot) {
    discard(tree);
    *status = QUILLMAR_ERR_NO_MEMORY;
    return 0;
  }
  Slot& slot = *slot_of(t, index);
  // A thread that tried a stale handle of this slot may hold it for an
  // instant: the new tree's holder waits for it to let go.
  for (uintptr_t free = 0; thread != 0 && !slot.holder.compare_exchange_weak(free, thread, std::memory_order_acq_rel);)
    free = 0;
  slot.tree.store(tree, std::memory_order_release);
  ++t.open;
  *made = tree;
  return handle_of(index, slot.generation.load(std::memory_order_relaxed));
}

uint32_t tree_release(uint32_t handle) {
  TreeTable& t = table();
  Tree* tree;
  {
    const std::lock_guard<std::mutex> hold(t.lock);
    Slot* slot = slot_of_handle(t, handle);
    tree = slot == nullptr ? nullptr : tree_in(*slot, handle);
    if (tree == nullptr) return QUILLMAR_ERR_NO_TREE;
    queue_free_slot(t, (handle & kIndexMask) - 1);
    --t.open;
    // The releaser held it; the closed slot is no one's.
    slot->holder.store(0, std::memory_order_release);
  }
  heap_close(tree->node_heap);
  heap_close(tree->text_heap);
  names_destroy(tree->name_slots);
  tree->~Tree();
  return mem_free(tree);
}

uint32_t trees_open() {
  TreeTable& t = table();
  const std::lock_guard<std::mutex> hold(t.lock);
  return t.open;
}

void forget_edit_hints(Tree& tree) {
  for (EditHint& hint : tree.hints) hint = EditHint{};
}

}  // namespace qm
