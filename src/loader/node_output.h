// The node heap as a load writes it: records go straight into capacity
// reserved ahead of them, and a chain is closed by one store into the
// next link of its last node.
#pragma once
#include <cstdint>

#include "loader/load_state.h"
#include "platform/bytes.h"
#include "platform/heap.h"
#include "store/node_record.h"

namespace qm {

// Makes the records before `end` writable, growing the heap as a write
// would, and counts them in its extent.  False, with the load failed, when
// the heap cannot grow.
bool reserve_records(LoadState& ls, uint64_t end);

inline bool reserve_record_at_cursor(LoadState& ls, uint32_t cursor) {
  Heap& heap = *ls.nodes;
  const uint64_t end = uint64_t{cursor} + kRecordSize;
  if (end > heap.capacity) return reserve_records(ls, end);
  if (end > heap.extent) heap.extent = static_cast<size_t>(end);
  return true;
}

// A record reserved before.
inline void put_record(LoadState& ls, uint32_t at, const NodeRecord& r) { pack_record(r, ls.nodes->data + at); }
inline void end_chain_at(LoadState& ls, uint32_t at) { store_le32(ls.nodes->data + at + 4, 0); }

}  // namespace qm
