/*
 * Grows the node heap when reserve_record_at_cursor finds too little capacity.
 */
#include "loader/node_output.h"

#include "loader/input_reader.h"

namespace qm {

bool reserve_records(LoadState& ls, uint64_t end) {
  Heap& heap = *ls.nodes;
  if (!heap_make_room(heap, end)) {
    load_fail(ls);
    return false;
  }
  // Only raised here, so records already counted past `end` stay counted.
  if (end > heap.extent) heap.extent = static_cast<size_t>(end);
  return true;
}

}  // namespace qm
