// The one way node records (node_record.h) are read from and written into
// a node heap, and text entries (u32 little-endian length, then the bytes)
// read from a text heap: the entries, the loader and the writer all come
// through here, and none of it touches a context.  Text entries are
// written by append_text (records.h) and, streamed, by the loader's text
// output (loader/text_entry.h).
#pragma once
#include <cstdint>

#include "platform/bytes.h"
#include "platform/heap.h"
#include "store/node_record.h"

namespace qm {

// What a reader of records needs of a node heap: its bytes and how many
// were written (none for no heap).  A walk that writes nothing takes it
// once and keeps it in registers.
struct RecordSpan {
  const uint8_t* data = nullptr;
  size_t extent = 0;
};
inline RecordSpan record_span(const Heap* nodes) {
  return nodes == nullptr ? RecordSpan{} : RecordSpan{nodes->data, nodes->extent};
}

// The record at `offset` into `out`.  Outside what was written (or with no
// heap) `out` is all zeros (type 0, no ELEMENT) and the result false.
inline bool load_record(const RecordSpan& nodes, uint32_t offset, NodeRecord& out) {
  if (uint64_t{offset} + kRecordSize > nodes.extent) {
    out = NodeRecord{};
    return false;
  }
  unpack_record_into(nodes.data + offset, out);
  return true;
}
inline bool load_record(const Heap* nodes, uint32_t offset, NodeRecord& out) {
  return load_record(record_span(nodes), offset, out);
}
inline NodeRecord record_in(const Heap* nodes, uint32_t offset) {
  NodeRecord r;
  load_record(nodes, offset, r);
  return r;
}

// Writes a record at `offset`, growing the heap (and zero-filling a gap);
// false when the heap cannot grow.
inline bool store_record(Heap& nodes, uint32_t offset, const NodeRecord& r) {
  uint8_t* at = heap_reserve(nodes, offset, kRecordSize);
  if (at == nullptr) return false;
  pack_record(r, at);
  return true;
}

// A bulk writer's way (the loader's): records are reserved ahead, then
// written straight into the heap's bytes and linked by one store.
//
// Makes the bytes before `end` writable and counts them in the extent;
// false when the heap cannot grow.
inline bool reserve_records(Heap& nodes, uint64_t end) {
  if (!heap_make_room(nodes, end)) return false;
  if (end > nodes.extent) nodes.extent = static_cast<size_t>(end);
  return true;
}
// The same for the record at `at`, without a call while it fits.
inline bool reserve_record(Heap& nodes, uint32_t at) {
  const uint64_t end = uint64_t{at} + kRecordSize;
  if (end > nodes.capacity) return reserve_records(nodes, end);
  if (end > nodes.extent) nodes.extent = static_cast<size_t>(end);
  return true;
}
// A record, or a record's next link, within what was reserved.
inline void put_record(Heap& nodes, uint32_t at, const NodeRecord& r) { pack_record(r, nodes.data + at); }
inline void put_next(Heap& nodes, uint32_t at, uint32_t next) { store_le32(nodes.data + at + 4, next); }

// The text entry at `offset`: its bytes, straight from the heap and valid
// until the next write to it, and its length.  nullptr (and *length 0)
// when the entry cannot be read.
inline const uint8_t* text_entry(const Heap* texts, uint32_t offset, uint32_t* length) {
  *length = 0;
  if (texts == nullptr || uint64_t{offset} + 4 > texts->extent) return nullptr;
  const uint32_t n = load_le32(texts->data + offset);
  if (uint64_t{offset} + 4 + n > texts->extent) return nullptr;
  *length = n;
  return texts->data + offset + 4;
}

}  // namespace qm
