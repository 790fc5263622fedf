// A stack for the walks of this folder: the first entries in place, for the
// depths documents have, and the rest on the heap beyond them, so that no
// walk allocates on a small tree.
#pragma once
#include <cstdint>
#include <new>
#include <vector>

namespace qm {

template <typename T, uint32_t kInPlace = 32>
class SmallStack {
 public:
  bool empty() const { return size_ == 0; }
  // False when memory runs out.
  bool push(const T& entry) {
    if (size_ < kInPlace) {
      in_place_[size_++] = entry;
      return true;
    }
    try {
      spilled_.push_back(entry);
    } catch (const std::bad_alloc&) {
      return false;
    }
    ++size_;
    return true;
  }
  T pop() {
    --size_;
    if (size_ < kInPlace) return in_place_[size_];
    const T entry = spilled_.back();
    spilled_.pop_back();
    return entry;
  }

 private:
  T in_place_[kInPlace];
  std::vector<T> spilled_;
  uint32_t size_ = 0;
};

}  // namespace qm
