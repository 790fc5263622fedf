#include "platform/heap_spares.h"

#include <atomic>
#include <cstdlib>

namespace qm {
namespace {

struct Spare {
  uint8_t* data = nullptr;
  size_t capacity = 0;
  size_t written = 0;
};

// The bytes every thread keeps, together: never more than kSpareMax.
std::atomic<size_t> kept_in_all{0};

// Each thread keeps the blocks of its own last closed tree (its two heaps),
// for its own next load: loads on many threads then reuse their memory
// without meeting.  A thread's blocks are freed when it ends.
struct Kept {
  Spare spares[2];
  size_t bytes() const { return spares[0].capacity + spares[1].capacity; }
  void free_all() {
    for (Spare& s : spares) {
      if (s.data == nullptr) continue;
      std::free(s.data);
      kept_in_all.fetch_sub(s.capacity, std::memory_order_relaxed);
      s = Spare{};
    }
  }
#if !defined(_WIN32)
  // A DLL's thread_local objects are destroyed under the system's loader
  // lock on Windows: the kept blocks of a thread that ends stay there.
  ~Kept() { free_all(); }
#endif
};
thread_local Kept kept;

// Counts `capacity` more bytes kept, unless that passes the bound.
bool count_kept(size_t capacity) {
  size_t now = kept_in_all.load(std::memory_order_relaxed);
  do {
    if (capacity > kSpareMax - now) return false;
  } while (!kept_in_all.compare_exchange_weak(now, now + capacity, std::memory_order_relaxed));
  return true;
}

}  // namespace

size_t spare_block_bytes() { return kept.bytes(); }

void keep_or_free_block(uint8_t* data, size_t capacity, size_t written) {
  if (data == nullptr) return;
  Spare* slot = kept.spares[0].data == nullptr ? &kept.spares[0] : kept.spares[1].data == nullptr ? &kept.spares[1] : nullptr;
  if (slot == nullptr || !count_kept(capacity)) {
    std::free(data);
    return;
  }
  *slot = Spare{data, capacity, written};
}

bool take_spare_block(Heap& heap, uint64_t needed) {
  if (heap.data != nullptr) return false;
  Spare* best = nullptr;
  for (Spare& s : kept.spares) {
    const bool fits = s.data != nullptr && s.capacity >= needed && (s.capacity / 4 <= needed || s.capacity <= kSmallSpare);
    if (fits && (best == nullptr || s.capacity < best->capacity)) best = &s;
  }
  if (best == nullptr) return false;
  heap.data = best->data;
  heap.capacity = best->capacity;
  heap.extent = 0;
  heap.prefaulted = best->written;
  kept_in_all.fetch_sub(best->capacity, std::memory_order_relaxed);
  *best = Spare{};
  return true;
}

void free_spare_blocks() { kept.free_all(); }

}  // namespace qm
