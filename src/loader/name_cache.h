// The names a load has met, in front of the tree's name table.  A name met
// before is recognised where it stands in the input, by its first two bytes
// and then its bytes compared a word at a time, followed by a byte that ends
// a name: no scan for its end, no hash, no probing.  Entries name slots of
// the tree being loaded; a new load starts a new generation instead of
// clearing them.
#pragma once
#include <cstdint>
#include <cstring>

#include "loader/dialect.h"
#include "platform/bytes.h"
#include "store/names.h"

namespace qm {

class NameCache {
 public:
  // Forgets every name (at the start of a load).
  void reset() {
    if (++generation_ == 0) {
      for (Set& set : sets_) set = Set{};
      generation_ = 1;
    }
  }

  // A name met before standing at `name` (16 bytes readable from it), its
  // delimiter before `end`: its slot, with its entry and length; 0 when
  // there is none.  With `ascii_only`, names with bytes above 0x7F are not
  // recognised.
  uint16_t find_at(const uint8_t* name, const uint8_t* end, bool ascii_only, const NameEntry** entry,
                   uint16_t* length) const {
    const uint64_t lo = load_le64(name), hi = load_le64(name + 8);
    const Set& set = sets_[set_of(lo)];
    for (const Entry& e : set.ways) {
      const uint16_t n = e.length;
      if (e.generation != generation_ || end - name <= n || (ascii_only && !e.ascii)) continue;
      if (!ends_name_byte(name[n]) || !same_head(lo, hi, e, n)) continue;
      if (n > 16 && std::memcmp(name + 16, e.name->bytes + 16, n - 16u) != 0) continue;
      *entry = e.name;
      *length = n;
      return e.slot;
    }
    return 0;
  }

  // Remembers the `length` bytes at `name` (16 bytes readable from it), as
  // a scan found them, as the name in `slot`.
  void add(const uint8_t* name, uint16_t length, uint16_t slot, const NameEntry* entry, bool ascii) {
    Entry e;
    e.lo = load_le64(name) & head_mask(length);
    e.hi = load_le64(name + 8) & head_mask(length > 8 ? length - 8 : 0);
    e.name = entry;
    e.generation = generation_;
    e.slot = slot;
    e.length = length;
    e.ascii = ascii;
    Set& set = sets_[set_of(load_le64(name))];
    set.ways[1] = set.ways[0];
    set.ways[0] = e;
  }

 private:
  struct Entry {
    uint64_t lo = 0, hi = 0;  // the first 16 bytes of the name, zeros after it
    const NameEntry* name = nullptr;
    uint32_t generation = 0;
    uint16_t slot = 0;
    uint16_t length = 0;
    bool ascii = true;
  };
  struct Set {
    Entry ways[2];
  };
  static constexpr int kSetBits = 7;

  // Bytes 0 to n - 1 of a little-endian word.
  static uint64_t head_mask(uint32_t n) { return n >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1; }
  static bool same_head(uint64_t lo, uint64_t hi, const Entry& e, uint16_t n) {
    return (lo & head_mask(n)) == e.lo && (hi & head_mask(n > 8 ? n - 8u : 0)) == e.hi;
  }
  // By the first two bytes: a name's length is not known where it stands.
  static uint32_t set_of(uint64_t lo) {
    return (static_cast<uint32_t>(lo & 0xFFFF) * 0x9E3779B1u) >> (32 - kSetBits);
  }

  Set sets_[1 << kSetBits];
  uint32_t generation_ = 0;
};

// What name followed each name the last time: documents repeat their
// patterns, so the name a load expects next is tried first.  By the slot
// of the name before; each entry holds the first 16 bytes of the name
// expected, so that it is compared with no pointer to follow.  Entries live
// for a load, as the cache's do.
class NameSequence {
 public:
  void reset() {
    if (++generation_ == 0) {
      for (Entry& e : entries_) e = Entry{};
      generation_ = 1;
    }
  }

  // The name that came after `before` last time, when it stands at `name`
  // (16 bytes readable from it) followed by a byte that ends a name before
  // `end`: its slot, with its entry and length; 0 otherwise.
  uint16_t next_at(uint16_t before, const uint8_t* name, const uint8_t* end, const NameEntry** entry,
                   uint16_t* length) const {
    const Entry& e = entries_[before & kMask];
    if (e.key != key_of(before)) return 0;
    const uint16_t n = e.length;
    if (end - name <= n) return 0;
    if ((load_le64(name) & e.lo_mask) != e.lo || (load_le64(name + 8) & e.hi_mask) != e.hi) return 0;
    if (!ends_name_byte(name[n])) return 0;
    *entry = e.name;
    *length = n;
    return e.slot;
  }

  // Remembers that the name in `slot` came after `before`; names longer
  // than 16 bytes are not expected.
  void add(uint16_t before, uint16_t slot, const NameEntry* name) {
    Entry& e = entries_[before & kMask];
    if (name->length > 16) {
      e = Entry{};
      return;
    }
    e.lo_mask = head_mask(name->length);
    e.hi_mask = head_mask(name->length > 8 ? name->length - 8u : 0);
    e.lo = load_le64(name->bytes) & e.lo_mask;  // the padding makes 16 bytes
    e.hi = load_le64(name->bytes + 8) & e.hi_mask;
    e.name = name;
    e.key = key_of(before);
    e.slot = slot;
    e.length = name->length;
  }

 private:
  struct Entry {
    uint64_t lo = 0, hi = 0;
    uint64_t lo_mask = 0, hi_mask = 0;  // the name's bytes among the first 16
    const NameEntry* name = nullptr;
    uint64_t key = 0;  // key_of the name before, in the load that made the entry
    uint16_t slot = 0;
    uint16_t length = 0;
  };
  static constexpr uint32_t kMask = 511;
  // The generation and the slot of the name before, compared at once; 0
  // in no generation.
  uint64_t key_of(uint16_t before) const { return uint64_t{generation_} << 16 | before; }
  static uint64_t head_mask(uint32_t n) { return n >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1; }

  Entry entries_[kMask + 1];
  uint32_t generation_ = 0;
};

}  // namespace qm
