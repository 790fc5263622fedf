#include "platform/heap_spares.h"

#include <cstdlib>
#include <mutex>

namespace qm {
namespace {

struct Spare {
  uint8_t* data = nullptr;
  size_t capacity = 0;
};
Spare spares[2];  // a tree's two heaps
std::mutex spares_lock;  // the kept blocks are the process's: every thread's trees share them

size_t bytes_kept() { return spares[0].capacity + spares[1].capacity; }

}  // namespace

size_t spare_block_bytes() {
  const std::lock_guard<std::mutex> hold(spares_lock);
  return bytes_kept();
}

void keep_or_free_block(uint8_t* data, size_t capacity) {
  if (data == nullptr) return;
  const std::lock_guard<std::mutex> hold(spares_lock);
  Spare* slot = spares[0].data == nullptr ? &spares[0] : spares[1].data == nullptr ? &spares[1] : nullptr;
  if (capacity < kSpareMin || capacity > kSpareMax - bytes_kept() || slot == nullptr) {
    std::free(data);
    return;
  }
  *slot = Spare{data, capacity};
}

bool take_spare_block(Heap& heap, uint64_t needed) {
  if (heap.data != nullptr) return false;
  const std::lock_guard<std::mutex> hold(spares_lock);
  Spare* best = nullptr;
  for (Spare& s : spares) {
    const bool fits = s.data != nullptr && s.capacity >= needed && s.capacity / 4 <= needed;
    if (fits && (best == nullptr || s.capacity < best->capacity)) best = &s;
  }
  if (best == nullptr) return false;
  heap.data = best->data;
  heap.capacity = best->capacity;
  heap.extent = 0;
  *best = Spare{};
  return true;
}

void free_spare_blocks() {
  const std::lock_guard<std::mutex> hold(spares_lock);
  for (Spare& s : spares) {
    std::free(s.data);
    s = Spare{};
  }
}

}  // namespace qm
