// The store's primitives on the current tree, with the registers they set:
// what the entries, the loader and the writer call.
#pragma once
#include <cstdint>
#include <cstring>

#include "frame/context.h"
#include "store/names.h"
#include "store/records.h"
#include "store/tree.h"

namespace qm {

inline bool is_end_of_chain(uint32_t link) { return is_end_of_chain(*ctx().tree, link); }

// Outside what was written, an all-zero record and a non-zero status.
inline uint32_t read_node(uint32_t offset, NodeRecord& out) {
  return load_record(ctx().nodes, offset, out) ? 0 : QUILLMAR_ERR_HEAP;
}
inline uint32_t write_node(uint32_t offset, const NodeRecord& record) {
  Tree* tree = ctx().tree;
  return tree == nullptr ? QUILLMAR_ERR_HEAP : write_node(*tree, offset, record);
}

// Writes node_buf at node_cursor, sets prev_node to that offset and moves
// node_cursor on by 11 (the loader's allocation point).
inline uint32_t append_node_at_cursor() {
  Context& c = ctx();
  const uint32_t status = write_node(c.node_cursor, c.node_buf);
  c.prev_node = c.node_cursor;
  c.node_cursor += kRecordSize;
  return status;
}

// Appends a text entry and leaves its offset in text_cursor.
inline uint32_t append_text(uint32_t length, const void* data) {
  Context& c = ctx();
  return append_text(*c.tree, length, data, &c.text_cursor);
}
inline bool text_fits(uint32_t length) { return text_fits(*ctx().tree, length); }
inline uint32_t read_text_length(uint32_t offset, uint32_t* length) {
  return read_text_length(*ctx().tree, offset, length);
}
inline const uint8_t* text_bytes(uint32_t offset, uint32_t* length) {
  const Tree* tree = ctx().tree;
  if (tree == nullptr) {
    *length = 0;
    return nullptr;
  }
  return text_bytes(*tree, offset, length);
}

// Name lookups on the current tree's table: the result goes to lookup_slot
// and name_found.
inline void names_lookup_hashed(const uint8_t* bytes, uint16_t length, uint32_t hash) {
  Context& c = ctx();
  const NameLookup where = names_lookup_hashed(c.names, bytes, length, hash);
  c.lookup_slot = where.slot;
  c.name_found = where.found;
}
inline void names_lookup(const uint8_t* bytes, uint16_t length) {
  names_lookup_hashed(bytes, length, name_hash(bytes, length));
}
// After a lookup that found nothing: stores the name and leaves its slot in
// lookup_slot.
inline uint32_t names_insert(const uint8_t* bytes, uint16_t length) {
  Context& c = ctx();
  return names_insert(c.names, bytes, length, &c.lookup_slot);
}
inline uint32_t names_intern_hashed(const uint8_t* bytes, uint16_t length, uint32_t hash) {
  names_lookup_hashed(bytes, length, hash);
  return ctx().name_found ? 0 : names_insert(bytes, length);
}
inline uint32_t names_intern(const uint8_t* bytes, uint16_t length) {
  return names_intern_hashed(bytes, length, name_hash(bytes, length));
}
inline const NameEntry* names_entry(uint16_t slot) { return names_entry(ctx().names, slot); }
inline uint32_t names_count() { return names_count(ctx().names); }

// Copies the name in a slot into name_buf / name_len (empty for no entry).
inline void names_fetch(uint16_t slot) {
  Context& c = ctx();
  const NameEntry* e = names_entry(slot);
  const uint16_t length = e == nullptr ? 0 : e->length;
  if (length != 0) std::memcpy(c.name_buf, e->bytes, length);
  c.name_len = length;
  c.name_buf[length] = 0;
}

}  // namespace qm
