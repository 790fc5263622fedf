#include "store/names.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "platform/heap.h"
#include "platform/memory.h"
#include "quillmar.h"

namespace qm {
namespace {

// The length test comes before memcmp so that neither side is read past its end. An empty name
// compares no bytes, so `bytes` may be null with length 0.
bool matches(const NameEntry* e, const uint8_t* bytes, uint16_t length, uint32_t hash) {
  return e->hash == hash && e->length == length && (length == 0 || std::memcmp(e->bytes, bytes, length) == 0);
}

// Probes from the name's home slot.  True when it is stored, with its slot
// in *slot; else *slot is where it belongs (the home slot when the 509 are
// full and it is in no overflow slot either).
bool probe(const NameTable& t, const uint8_t* bytes, uint16_t length, uint32_t hash, uint16_t* slot) {
  const uint16_t home = home_slot(hash);
  uint16_t at = home;
  for (uint32_t probes = 0; probes <= kPrimarySlots; ++probes) {
    const NameEntry* e = t.slots[at - 1];
    // An empty slot ends the search: an insert fills the first empty slot on this path and slots
    // are not emptied while the table lives, so the name cannot lie further on.
    if (e == nullptr || matches(e, bytes, length, hash)) {
      *slot = at;
      return e != nullptr;
    }
    // Slot 509 wraps to 1: from home slot 508 the probes go 508, 509, 1, 2.
    at = at == kPrimarySlots ? 1 : static_cast<uint16_t>(at + 1);
  }
  // The 509 are full: the name can only be in an overflow slot.
  const auto it = t.overflow.find(std::string_view(reinterpret_cast<const char*>(bytes), length));
  *slot = it != t.overflow.end() ? it->second : home;
  return it != t.overflow.end();
}

// Room for an entry of `size` bytes in the table's last block, or in a new
// one; nullptr (and *status) when memory runs out.
void* take_entry_room(NameTable& t, uint32_t size, uint32_t* status) {
  const uint32_t aligned = (size + alignof(NameEntry) - 1) & ~uint32_t{alignof(NameEntry) - 1};
  if (aligned > t.block_left) {
    // An entry longer than a block gets a block of its own.
    const bool own = aligned > kNameBlockSize;
    void* block = nullptr;
    *status = mem_alloc(&block, own ? aligned : kNameBlockSize);
    if (block == nullptr) return nullptr;
    try {
      t.blocks.push_back(block);
    } catch (const std::bad_alloc&) {
      mem_free(block);
      *status = QUILLMAR_ERR_NO_MEMORY;
      return nullptr;
    }
    if (own) return block;
    t.block_free = static_cast<uint8_t*>(block);
    t.block_left = kNameBlockSize;
  }
  void* room = t.block_free;
  t.block_free += aligned;
  t.block_left -= aligned;
  return room;
}

}  // namespace

uint32_t name_hash(const uint8_t* bytes, size_t length) {
  uint32_t h = 0;
  // For "ab": 0x61, then 0x610 + 0x62 = 0x672 (1650), and 1650 % 509 + 1 gives home slot 124.
  for (size_t i = 0; i < length; ++i) h = name_hash_step(h, bytes[i]);
  return h;
}

namespace {

// The table of the last tree the thread closed, emptied, for its next tree:
// its 509 slots need no allocation then.  A thread's is freed when it ends.
struct SpareTable {
  NameTable* table = nullptr;
#if !defined(_WIN32)
  // A DLL's thread_local objects are destroyed under the system's loader
  // lock on Windows: the table of a thread that ends stays there.
  ~SpareTable() { delete table; }
#endif
};
thread_local SpareTable spare;

}  // namespace

NameTable* names_create(uint32_t* status) {
  *status = 0;
  if (NameTable* table = spare.table) {
    spare.table = nullptr;
    return table;
  }
  NameTable* table = new (std::nothrow) NameTable;
  if (table == nullptr) {
    *status = QUILLMAR_ERR_NO_MEMORY;
    return nullptr;
  }
  try {
    table->slots.assign(kPrimarySlots, nullptr);
  } catch (const std::bad_alloc&) {
    delete table;
    *status = QUILLMAR_ERR_NO_MEMORY;
    return nullptr;
  }
  return table;
}

uint32_t names_destroy(NameTable* table) {
  uint32_t status = 0;
  if (table == nullptr) return status;
  for (void* block : table->blocks) status = mem_free(block);
  if (spare.table != nullptr || table->slots.size() != kPrimarySlots || !table->overflow.empty()) {
    delete table;
    return status;
  }
  table->slots.assign(kPrimarySlots, nullptr);  // within its capacity: no allocation
  table->blocks.clear();
  table->block_free = nullptr;
  table->block_left = 0;
  spare.table = table;
  return status;
}

NameLookup names_lookup_hashed(const NameTable* table, const uint8_t* bytes, uint16_t length, uint32_t hash) {
  NameLookup where;
  where.slot = home_slot(hash);
  if (table != nullptr) where.found = probe(*table, bytes, length, hash, &where.slot);
  return where;
}

NameLookup names_lookup(const NameTable* table, const uint8_t* bytes, uint16_t length) {
  return names_lookup_hashed(table, bytes, length, name_hash(bytes, length));
}

uint16_t names_slot_of(const NameTable& table, const uint8_t* bytes, uint16_t length) {
  uint16_t slot;
  return probe(table, bytes, length, name_hash(bytes, length), &slot) ? slot : 0;
}

uint32_t names_insert(NameTable* t, const uint8_t* bytes, uint16_t length, uint16_t* slot) {
  if (t == nullptr) return QUILLMAR_ERR_NO_TREE;
  const bool primary = *slot >= 1 && *slot <= kPrimarySlots && t->slots[*slot - 1] == nullptr;
  if (!primary && t->slots.size() >= kMaxSlots) return service_failed(QUILLMAR_ERR_NAME_TABLE);
  uint32_t status = 0;
  auto* e = static_cast<NameEntry*>(take_entry_room(*t, static_cast<uint32_t>(offsetof(NameEntry, bytes) + length + kNamePadding), &status));
  if (e == nullptr) return service_failed(status);
  e->hash = name_hash(bytes, length);
  e->length = length;
  if (length != 0) std::memcpy(e->bytes, bytes, length);
  std::memset(e->bytes + length, 0, kNamePadding);
  if (primary) {
    t->slots[*slot - 1] = e;
    return 0;
  }
  try {
    t->slots.push_back(e);
    t->overflow.emplace(e->view(), static_cast<uint16_t>(t->slots.size()));
  } catch (const std::bad_alloc&) {
    // The entry's room stays in its block, unused.
    if (t->slots.back() == e) t->slots.pop_back();
    return service_failed(QUILLMAR_ERR_NO_MEMORY);
  }
  *slot = static_cast<uint16_t>(t->slots.size());
  return 0;
}

uint32_t names_intern_hashed(NameTable* table, const uint8_t* bytes, uint16_t length, uint32_t hash,
                             NameLookup& where) {
  where = names_lookup_hashed(table, bytes, length, hash);
  return where.found ? 0 : names_insert(table, bytes, length, &where.slot);
}

const NameEntry* names_entry(const NameTable* t, uint16_t slot) {
  if (t == nullptr || slot == 0 || slot > t->slots.size()) return nullptr;
  return t->slots[slot - 1];
}

uint32_t names_count(const NameTable* t) {
  if (t == nullptr) return 0;
  uint32_t n = 0;
  for (const NameEntry* e : t->slots) n += e != nullptr;
  return n;
}

bool host_name(const char* name, const uint8_t** bytes, uint16_t* length) {
  if (name == nullptr) return false;
  // The search covers 129 bytes, so a 128-byte name is accepted with its NUL in the last one.
  const void* nul = std::memchr(name, 0, kNameMax + 1);
  if (nul == nullptr) return false;
  *bytes = reinterpret_cast<const uint8_t*>(name);
  *length = static_cast<uint16_t>(static_cast<const char*>(nul) - name);
  return true;
}

}  // namespace qm
