// The names a load has met, by their length and first eight bytes, in front
// of the tree's name table: a name seen before is found without hashing it
// or probing the table.  Entries name slots of the tree being loaded; a new
// load starts a new generation instead of clearing them.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

#include "store/names.h"

namespace qm {

class NameCache {
 public:
  // Forgets every name (at the start of a load).
  void reset() {
    if (++generation_ == 0) {
      std::memset(entries_, 0, sizeof entries_);
      generation_ = 1;
    }
  }

  // The slot of the `length` bytes at `name` (with 8 readable bytes from
  // `name` on, whatever the length), or 0 when they have not been met.
  uint16_t find(const uint8_t* name, uint16_t length, const NameEntry** entry) const {
    const uint64_t head = head_of(name, length);
    const Entry& e = entries_[index_of(head, length)];
    if (e.generation != generation_ || e.length != length || e.head != head) return 0;
    if (length > 8 && std::memcmp(name + 8, e.name->bytes + 8, length - 8u) != 0) return 0;
    *entry = e.name;
    return e.slot;
  }

  void add(const uint8_t* name, uint16_t length, uint16_t slot, const NameEntry* entry) {
    const uint64_t head = head_of(name, length);
    entries_[index_of(head, length)] = Entry{head, entry, generation_, slot, length};
  }

 private:
  struct Entry {
    uint64_t head;
    const NameEntry* name;
    uint32_t generation;
    uint16_t slot;
    uint16_t length;
  };
  static constexpr int kBits = 8;

  static uint64_t head_of(const uint8_t* name, uint16_t length) {
    uint64_t head = 0;
    for (int i = 0; i < 8; ++i) head |= uint64_t{name[i]} << (8 * i);  // one load on a little-endian machine
    return length >= 8 ? head : head & ((uint64_t{1} << (8 * length)) - 1);
  }
  static uint32_t index_of(uint64_t head, uint16_t length) {
    return static_cast<uint32_t>(((head + length) * 0x9E3779B97F4A7C15ull) >> (64 - kBits));
  }

  Entry entries_[1 << kBits] = {};
  uint32_t generation_ = 0;
};

}  // namespace qm
