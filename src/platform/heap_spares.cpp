/*
 * Holds up to two closed heaps' blocks in process-wide slots, which own them until
 * take_spare_block moves one into a heap without a block or free_spare_blocks releases them.
 */
#include "platform/heap_spares.h"

#include <cstdlib>

namespace qm {
namespace {

struct Spare {
  uint8_t* data = nullptr;
  size_t capacity = 0;
};
Spare spares[2];  // a tree's two heaps

}  // namespace

size_t spare_block_bytes() { return spares[0].capacity + spares[1].capacity; }

void keep_or_free_block(uint8_t* data, size_t capacity) {
  if (data == nullptr) return;
  Spare* slot = spares[0].data == nullptr ? &spares[0] : spares[1].data == nullptr ? &spares[1] : nullptr;
  // The kept total never passes kSpareMax, so the subtraction cannot wrap: with 200 MiB kept, a 60
  // MiB block is freed.
  if (capacity < kSpareMin || capacity > kSpareMax - spare_block_bytes() || slot == nullptr) {
    std::free(data);
    return;
  }
  *slot = Spare{data, capacity};
}

bool take_spare_block(Heap& heap, uint64_t needed) {
  if (heap.data != nullptr) return false;
  Spare* best = nullptr;
  for (Spare& s : spares) {
    // An 8 MiB block serves needs from 2 to 8 MiB.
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
  for (Spare& s : spares) {
    std::free(s.data);
    s = Spare{};
  }
}

}  // namespace qm
