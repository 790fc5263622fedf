// An 11-byte node record, little-endian in the node heap: value (u32),
// next (u32), name_slot (u16), type (u8).
#pragma once
#include <cstdint>

#include "platform/bytes.h"

namespace qm {

enum NodeType : uint8_t { kAttribute = 1, kElement = 2, kData = 3, kCdata = 4 };

constexpr uint32_t kRecordSize = 11;
constexpr uint32_t kEndLink = 0xFFFFFFFF;  // a load leaves this in the root's next

// Whether `offset` is where a record of a tree with this next_node starts.
// Anything else (a host's offset inside a record or past the last one) is
// treated as an end of chain: a record read across two records would hand
// out links that lead anywhere, round in a cycle included.
// A multiple of 11 times 11's inverse modulo 2^32 is the multiple's
// quotient, so it is at most (2^32 - 1) / 11, and every other number gives
// more: one multiplication instead of a division and its remainder.
inline bool is_multiple_of_record_size(uint32_t n) {
  constexpr uint32_t kInverse = 0xBA2E8BA3;  // 11 * kInverse == 1 modulo 2^32
  static_assert(kRecordSize * kInverse == 1);
  return n * kInverse <= 0xFFFFFFFFu / kRecordSize;
}
inline bool is_record_offset(uint32_t offset, uint32_t next_node) {
  return offset != 0 && offset < next_node && is_multiple_of_record_size(offset - 1);
}

// A link ends a chain when it is 0, the tree's next_node or 0xFFFFFFFF, or
// is no record's offset (inside a record or past the last); no record is
// read there.
inline bool ends_chain_at(uint32_t link, uint32_t next_node) {
  return link == 0 || link == kEndLink || link == next_node || !is_record_offset(link, next_node);
}

struct NodeRecord {
  uint32_t value = 0;
  uint32_t next = 0;
  uint16_t name_slot = 0;
  uint8_t type = 0;
};

inline void pack_record(const NodeRecord& r, uint8_t* out) {
  store_le32(out, r.value);
  store_le32(out + 4, r.next);
  store_le16(out + 8, r.name_slot);
  out[10] = r.type;
}

inline NodeRecord unpack_record(const uint8_t* in) {
  return NodeRecord{load_le32(in), load_le32(in + 4), load_le16(in + 8), in[10]};
}

// A record of a heap into `out`, field by field.  Copied as a whole, an
// 11-byte record goes through a temporary in stores of 8 bytes and 4 that
// overlap, and a walk's next read of `next` waits for both to land instead
// of taking its bytes from one: a dozen cycles a record.
inline void unpack_record_into(const uint8_t* in, NodeRecord& out) {
  out.value = load_le32(in);
  out.next = load_le32(in + 4);
  out.name_slot = load_le16(in + 8);
  out.type = in[10];
}

}  // namespace qm
