#include "platform/heap.h"

#include <cstdlib>
#include <cstring>
#include <atomic>
#include <mutex>
#include <new>

#include "platform/faults.h"
#include "platform/heap_spares.h"
#include "platform/memory.h"
#include "quillmar.h"

namespace qm {
namespace {

constexpr uint64_t kHeapBound = 0xFFFFFFFFull;  // u32 offsets address at most this many bytes

constexpr uint32_t kIds = 0x10000;  // ids 1 to 65535; 0 is never handed out

struct HeapSlot {
  std::atomic<Heap*> heap{nullptr};
  uint16_t next_free = 0;  // the closed id reused after this one; 0: none
};

// Heap ids are indices into this table, whose slots come in blocks of 256
// made as ids need them: a block, once there, stays at its place, so a
// thread finds a heap by its id without the lock.  Fresh ids are handed
// out first, then closed ones oldest first, from a queue threaded through
// the slots (so closing allocates nothing): a host's stale id names no heap
// until every other id has been used.  Ids are taken and given back under
// the lock.
constexpr uint32_t kBlockSlots = 256;
struct HeapTable {
  std::mutex lock;
  std::atomic<HeapSlot*> blocks[kIds / kBlockSlots] = {};
  uint32_t fresh = 1;  // the next id never handed out
  uint16_t free_head = 0, free_tail = 0;
};

HeapTable& table() {
  static HeapTable t;
  return t;
}

HeapSlot* slot_of(HeapTable& t, uint32_t id) {
  HeapSlot* block = t.blocks[id / kBlockSlots].load(std::memory_order_acquire);
  return block == nullptr ? nullptr : block + id % kBlockSlots;
}

// An id for a new heap, or 0 when none can be had.
uint16_t take_id(HeapTable& t) {
  if (t.fresh < kIds) {
    std::atomic<HeapSlot*>& block = t.blocks[t.fresh / kBlockSlots];
    if (block.load(std::memory_order_relaxed) == nullptr) {
      // No memory for a fresh block: a closed id will do.
      if (auto* made = new (std::nothrow) HeapSlot[kBlockSlots]) block.store(made, std::memory_order_release);
    }
    if (block.load(std::memory_order_relaxed) != nullptr) return static_cast<uint16_t>(t.fresh++);
  }
  const uint16_t id = t.free_head;
  if (id != 0) {
    t.free_head = slot_of(t, id)->next_free;
    if (t.free_head == 0) t.free_tail = 0;
  }
  return id;
}

void queue_free_id(HeapTable& t, uint16_t id) {
  HeapSlot* slot = slot_of(t, id);
  slot->heap.store(nullptr, std::memory_order_release);
  slot->next_free = 0;
  if (t.free_tail == 0) {
    t.free_head = id;
  } else {
    slot_of(t, t.free_tail)->next_free = id;
  }
  t.free_tail = id;
}

bool grow(Heap& heap, size_t needed, bool exactly) {
  if (needed <= heap.capacity) return true;
  size_t capacity = heap.capacity < 4096 ? 4096 : heap.capacity;
  while (capacity < needed) capacity = capacity > (SIZE_MAX / 2) ? needed : capacity * 2;
  if (capacity > kHeapBound + 1 || exactly) capacity = needed;
  if (capacity > SIZE_MAX - kHeapSlack) return false;  // a 32-bit machine's last bytes
  void* data = block_realloc(heap.data, capacity + kHeapSlack);
  if (data == nullptr) return false;
  heap.data = static_cast<uint8_t*>(data);
  heap.capacity = capacity;
  std::memset(heap.data + capacity, 0, kHeapSlack);
  return true;
}

thread_local uint32_t service_failure = 0;

// No room: the bound of 2^32 - 1 bytes (QUILLMAR_ERR_HEAP) or no memory.
uint8_t* reserve_failed(uint32_t status) {
  service_failed(status);
  return nullptr;
}

}  // namespace

uint32_t heap_open(uint16_t* id_out, uint16_t* unused_out) {
  if (unused_out != nullptr) *unused_out = 0;
  *id_out = 0;
  if (fault_hit(Fault::kHeapOpen)) return QUILLMAR_ERR_NO_MEMORY;
  HeapTable& t = table();
  Heap* heap = new (std::nothrow) Heap;
  if (heap == nullptr) return QUILLMAR_ERR_NO_MEMORY;
  const std::lock_guard<std::mutex> hold(t.lock);
  const uint16_t id = take_id(t);
  if (id == 0) {
    delete heap;
    return QUILLMAR_ERR_NO_MEMORY;
  }
  slot_of(t, id)->heap.store(heap, std::memory_order_release);
  *id_out = id;
  return 0;
}

uint32_t service_failed(uint32_t status) {
  if (service_failure == 0) service_failure = status;
  return status;
}
uint32_t first_service_failure() { return service_failure; }
void begin_service_failures() { service_failure = 0; }

Heap* heap_get(uint16_t id) {
  const HeapSlot* slot = slot_of(table(), id);
  return slot == nullptr ? nullptr : slot->heap.load(std::memory_order_acquire);
}

// The first failure of a heap's growth is recorded for the load report: the
// heap's bound (QUILLMAR_ERR_HEAP) or the memory (QUILLMAR_ERR_NO_MEMORY).
bool heap_make_room(Heap& heap, uint64_t needed, bool exactly) {
  if (needed > kHeapBound) return reserve_failed(QUILLMAR_ERR_HEAP) != nullptr;
  if (needed <= heap.capacity) return true;
  if (fault_hit(Fault::kHeapBound)) return reserve_failed(QUILLMAR_ERR_HEAP) != nullptr;
  if (fault_hit(Fault::kHeapGrow) || !grow(heap, static_cast<size_t>(needed), exactly))
    return reserve_failed(QUILLMAR_ERR_NO_MEMORY) != nullptr;
  return true;
}

void heap_prefault_ahead(Heap& heap, size_t ahead) {
  if (heap.prefaulted >= heap.extent + ahead / 2) return;  // enough ahead still
  const size_t from = heap.prefaulted > heap.extent ? heap.prefaulted : heap.extent;
  const size_t want = heap.capacity - heap.extent < ahead ? heap.capacity : heap.extent + ahead;
  if (want <= from || want - from < kPrefaultStep) return;
  prefault_for_writing(heap.data + from, want - from);
  heap.prefaulted = want;
}

uint8_t* heap_reserve(Heap& heap, uint32_t offset, uint32_t length) {
  const uint64_t end = uint64_t{offset} + length;
  if (!heap_make_room(heap, end)) return nullptr;
  if (offset > heap.extent) std::memset(heap.data + heap.extent, 0, offset - heap.extent);
  if (end > heap.extent) heap.extent = static_cast<size_t>(end);
  return heap.data + offset;
}

uint32_t heap_write(uint16_t id, uint32_t offset, uint32_t length, const void* src) {
  Heap* heap = heap_get(id);
  if (heap == nullptr) return QUILLMAR_ERR_HEAP;
  if (length == 0) return 0;
  uint8_t* dst = heap_reserve(*heap, offset, length);
  if (dst == nullptr) return QUILLMAR_ERR_HEAP;
  std::memcpy(dst, src, length);
  return 0;
}

uint32_t heap_read(uint16_t id, uint32_t offset, uint32_t length, void* dst) {
  Heap* heap = heap_get(id);
  if (heap == nullptr || uint64_t{offset} + length > heap->extent) return QUILLMAR_ERR_HEAP;
  if (length != 0) std::memcpy(dst, heap->data + offset, length);
  return 0;
}

uint32_t heap_close(uint16_t id) {
  HeapTable& t = table();
  Heap* heap;
  {
    const std::lock_guard<std::mutex> hold(t.lock);
    heap = heap_get(id);
    if (heap == nullptr) return QUILLMAR_ERR_HEAP;
    queue_free_id(t, id);
  }
  keep_or_free_block(heap->data, heap->capacity, heap->extent > heap->prefaulted ? heap->extent : heap->prefaulted);
  delete heap;
  return 0;
}

}  // namespace qm
