#include "platform/heap.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <vector>

#include "platform/faults.h"
#include "platform/heap_spares.h"
#include "quillmar.h"

namespace qm {
namespace {

constexpr uint64_t kHeapBound = 0xFFFFFFFFull;  // u32 offsets address at most this many bytes

// Heap ids are indices into this table; id 0 is never handed out.
struct HeapTable {
  std::vector<Heap*> heaps{nullptr};
  std::deque<uint16_t> free_ids;  // oldest first; a queue, so reusing an id costs O(1)
};

HeapTable& table() {
  static HeapTable t;
  return t;
}

bool grow(Heap& heap, size_t needed, bool exactly) {
  if (needed <= heap.capacity) return true;
  size_t capacity = heap.capacity < 4096 ? 4096 : heap.capacity;
  while (capacity < needed) capacity = capacity > (SIZE_MAX / 2) ? needed : capacity * 2;
  if (capacity > kHeapBound + 1 || exactly) capacity = needed;
  if (capacity > SIZE_MAX - kHeapSlack) return false;  // a 32-bit machine's last bytes
  void* data = std::realloc(heap.data, capacity + kHeapSlack);
  if (data == nullptr) return false;
  heap.data = static_cast<uint8_t*>(data);
  heap.capacity = capacity;
  std::memset(heap.data + capacity, 0, kHeapSlack);
  return true;
}

}  // namespace

uint32_t heap_open(uint16_t* id_out, uint16_t* unused_out) {
  if (unused_out != nullptr) *unused_out = 0;
  *id_out = 0;
  if (fault_hit(Fault::kHeapOpen)) return QUILLMAR_ERR_NO_MEMORY;
  HeapTable& t = table();
  Heap* heap = new (std::nothrow) Heap;
  if (heap == nullptr) return QUILLMAR_ERR_NO_MEMORY;
  uint16_t id;
  // Fresh ids first, so that a host holding a closed heap's id is unlikely
  // to read another tree's text through it.
  if (t.heaps.size() <= 0xFFFF) {
    id = static_cast<uint16_t>(t.heaps.size());
    t.heaps.push_back(nullptr);
  } else if (!t.free_ids.empty()) {
    id = t.free_ids.front();
    t.free_ids.pop_front();
  } else {
    delete heap;
    return QUILLMAR_ERR_NO_MEMORY;
  }
  t.heaps[id] = heap;
  *id_out = id;
  return 0;
}

Heap* heap_get(uint16_t id) {
  HeapTable& t = table();
  return id < t.heaps.size() ? t.heaps[id] : nullptr;
}

bool heap_make_room(Heap& heap, uint64_t needed, bool exactly) {
  if (needed > kHeapBound) return false;
  if (fault_hit(Fault::kHeapGrow) && needed > heap.capacity) return false;
  return grow(heap, static_cast<size_t>(needed), exactly);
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
  if (heap == nullptr || uint64_t{offset} + length > heap->extent) {
    if (length != 0) std::memset(dst, 0, length);
    return QUILLMAR_ERR_HEAP;
  }
  if (length != 0) std::memcpy(dst, heap->data + offset, length);
  return 0;
}

uint32_t heap_close(uint16_t id) {
  HeapTable& t = table();
  Heap* heap = heap_get(id);
  if (heap == nullptr) return QUILLMAR_ERR_HEAP;
  keep_or_free_block(heap->data, heap->capacity);
  delete heap;
  t.heaps[id] = nullptr;
  try {
    t.free_ids.push_back(id);
  } catch (const std::bad_alloc&) {
    // Out of memory: the id is not reused, which costs one of 65535 ids.
  }
  return 0;
}

}  // namespace qm
