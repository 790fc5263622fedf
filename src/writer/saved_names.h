// The names a save writes, by slot, each copied on first use into one
// array that the serialiser reads at every tag: a short name's bytes stand
// in its own entry, beside its length, instead of behind two pointers in
// allocations of their own.  The array lives with the save state; a save
// starts a new generation instead of clearing it.
#pragma once
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "store/names.h"
#include "writer/tree_reader.h"

namespace qm {

// The longest name whose markup below is made: " name=\"" fills 16 bytes.
constexpr uint16_t kPieceName = 13;

struct SavedName {
  uint8_t head[16];  // the first 16 bytes, zeros after a shorter name
  // The markup around a name of at most kPieceName bytes that goes out as
  // it is (plain ASCII, or a save that converts nothing), each one 16-byte
  // copy: "<name", "</name>" and " name=\"".  `pieces` says they are made.
  uint8_t start[16];
  uint8_t end[16];
  uint8_t attribute[16];
  const NameEntry* entry;
  uint32_t generation;
  uint32_t tag;  // the last start tag that holds an attribute of the name
  uint16_t length;
  bool ascii;  // only bytes below 0x80: nothing to convert
  bool pieces;
};

class SavedNames {
 public:
  // Readies the array for a save of the tree, which converts its names to
  // UTF-8 when `convert`.  Without the memory for it, each name is copied
  // when it is wanted.
  void begin(const TreeReader& tree, bool convert) {
    names_ = tree.names;
    convert_ = convert;
    if (++generation_ == 0) {
      saved_.clear();
      generation_ = 1;
    }
    const size_t slots = names_ == nullptr ? 0 : names_->slots.size() + 1;
    if (saved_.size() < slots) {
      try {
        saved_.resize(slots, SavedName{});
      } catch (const std::bad_alloc&) {
        saved_.clear();
      }
    }
    count_ = saved_.size();
  }

  // The name in a slot; nullptr for an empty or unknown slot.
  const SavedName* at(uint16_t slot) {
    SavedName& n = slot < count_ ? saved_[slot] : scratch_;
    if (n.generation != generation_ || &n == &scratch_) fill(n, slot);
    return n.entry != nullptr ? &n : nullptr;
  }

  // The name of an attribute in start tag number `tag` (counted from 1 in
  // a save) into `name`, as at() gives it; false when the tag has had an
  // attribute of the name already, a tag holding each name once.  Without
  // the array every name is taken as the first.
  bool first_in_tag(uint16_t slot, uint32_t tag, const SavedName*& name) {
    if (slot >= count_) {
      name = at(slot);
      return true;
    }
    SavedName& n = saved_[slot];
    if (n.generation != generation_) fill(n, slot);
    name = n.entry != nullptr ? &n : nullptr;
    if (n.tag == tag) return false;
    n.tag = tag;
    return true;
  }

 private:
  void fill(SavedName& n, uint16_t slot) {
    n.generation = generation_;
    n.tag = 0;
    n.entry = names_ == nullptr || slot == 0 || slot > names_->slots.size() ? nullptr : names_->slots[slot - 1];
    if (n.entry == nullptr) return;
    n.length = n.entry->length;
    std::memcpy(n.head, n.entry->bytes, 16);  // the padding makes 16 bytes
    uint8_t bits = 0;
    for (uint16_t i = 0; i < n.length; ++i) bits |= n.entry->bytes[i];
    n.ascii = bits < 0x80;
    if (n.length < 16) std::memset(n.head + n.length, 0, 16 - n.length);
    n.pieces = n.length <= kPieceName && (n.ascii || !convert_);
    if (!n.pieces) return;
    n.start[0] = '<';
    std::memcpy(n.start + 1, n.head, 15);
    n.end[0] = '<', n.end[1] = '/';
    std::memcpy(n.end + 2, n.head, 14);
    n.end[2 + n.length] = '>';
    n.attribute[0] = ' ';
    std::memcpy(n.attribute + 1, n.head, 15);
    n.attribute[1 + n.length] = '=', n.attribute[2 + n.length] = '"';
  }

  const NameTable* names_ = nullptr;
  std::vector<SavedName> saved_;
  size_t count_ = 0;  // saved_.size(), kept: the entries' size is no power of two
  SavedName scratch_{};
  uint32_t generation_ = 0;
  bool convert_ = false;
};

}  // namespace qm
