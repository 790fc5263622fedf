// The node heap as a load writes it (store/record_heap.h): records go
// straight into capacity reserved ahead of them, and a chain is closed by
// one store into the next link of its last node.
#pragma once
#include <cstdint>

#include "loader/input_reader.h"
#include "loader/load_state.h"
#include "store/record_heap.h"

namespace qm {

// Reserves the record at `cursor`; false, with the load failed, when the
// heap cannot grow.
inline bool reserve_record_at_cursor(LoadState& ls, uint32_t cursor) {
  if (reserve_record(*ls.nodes, cursor)) return true;
  load_fail(ls);
  return false;
}

// A record reserved before.
inline void put_record(LoadState& ls, uint32_t at, const NodeRecord& r) { put_record(*ls.nodes, at, r); }
inline void end_chain_at(LoadState& ls, uint32_t at) { put_next(*ls.nodes, at, 0); }

}  // namespace qm
