// A tree's name table: every distinct element or attribute name stored
// once, found by the ELF hash with linear probing over 509 slots.  Names past
// the 509th take overflow slots 510, 511, ... up to 65535, found through an
// index of their own.  A filled slot never changes while the tree exists.
#pragma once
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qm {

constexpr uint16_t kPrimarySlots = 509;
constexpr uint32_t kMaxSlots = 65535;
constexpr uint32_t kNameMax = 128;
constexpr uint32_t kHashMask = 0xF0000000;

// Zero bytes after every name's: its first 16 bytes can be compared a word
// at a time.
constexpr uint32_t kNamePadding = 16;

struct NameEntry {
  uint32_t hash;
  uint16_t length;
  uint8_t bytes[1];  // `length` bytes, allocated with the entry, then kNamePadding zeros

  std::string_view view() const { return {reinterpret_cast<const char*>(bytes), length}; }
};

// The entries live in blocks of the table's own, taken as they fill: a
// load stores its names with one allocation or a few, and a closed tree
// frees as few.  An entry never moves once stored.
constexpr uint32_t kNameBlockSize = 4096;

struct NameTable {
  std::vector<NameEntry*> slots;  // slot n is slots[n - 1]; 0 (nullptr) is empty
  std::unordered_map<std::string_view, uint16_t> overflow;  // names in slots past 509
  std::vector<void*> blocks;  // the blocks the entries are in
  uint8_t* block_free = nullptr;  // the unused rest of the last block
  uint32_t block_left = 0;
};

// One step of the hash, for scanners that hash a name while reading it.
inline uint32_t name_hash_step(uint32_t h, uint8_t byte) {
  h = (h << 4) + byte;
  const uint32_t g = h & kHashMask;
  if (g != 0) h = (h ^ (g >> 24)) & ~g;
  return h;
}

uint32_t name_hash(const uint8_t* bytes, size_t length);
inline uint16_t home_slot(uint32_t hash) { return static_cast<uint16_t>(hash % kPrimarySlots + 1); }

// A new table of 509 empty slots; nullptr when memory runs out.
NameTable* names_create(uint32_t* status);
// Frees every entry and the table; returns the last mem_free status.
uint32_t names_destroy(NameTable* table);

// Where a name is in a table, or where it would go: its slot, and whether
// it is stored there.
struct NameLookup {
  uint16_t slot = 0;
  bool found = false;
};
// These work on a tree's table, which may be null (no tree): nothing is
// found there.  frame/tree_registers.h has the same on the current tree,
// leaving their results in lookup_slot and name_found.
NameLookup names_lookup(const NameTable* table, const uint8_t* bytes, uint16_t length);
NameLookup names_lookup_hashed(const NameTable* table, const uint8_t* bytes, uint16_t length, uint32_t hash);
// The slot of a name in a table, or 0 when it is not there.
uint16_t names_slot_of(const NameTable& table, const uint8_t* bytes, uint16_t length);
// After a lookup that found nothing: stores the name in the slot the lookup
// gave (*slot), or in the next overflow slot when the 509 are full, and
// leaves its slot in *slot.  Non-zero when memory runs out or 65535 names
// are stored.
uint32_t names_insert(NameTable* table, const uint8_t* bytes, uint16_t length, uint16_t* slot);
// Lookup, then insert when absent; the name's slot in where.slot.
uint32_t names_intern_hashed(NameTable* table, const uint8_t* bytes, uint16_t length, uint32_t hash,
                             NameLookup& where);
// The entry in a slot, or nullptr for an empty or unknown slot.
const NameEntry* names_entry(const NameTable* table, uint16_t slot);
uint32_t names_count(const NameTable* table);
// The bytes of a host's name before its NUL.  False for a null pointer or a
// name of more than 128 bytes, which names no node.
bool host_name(const char* name, const uint8_t** bytes, uint16_t* length);

}  // namespace qm
