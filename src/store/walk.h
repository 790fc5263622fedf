// The bound on every walk along a tree's links.  In a tree the entries
// built, each record is linked to from one place at most, so a walk meets
// every record once at most; a walk that reads more records than the node
// heap holds is going round a cycle (only records written by hand, or calls
// that overlapped, can make one) and stops, with QUILLMAR_ERR_CYCLE.
#pragma once
#include <cstdint>

#include "store/node_record.h"

namespace qm {

class WalkBound {
 public:
  explicit WalkBound(uint32_t next_node) : left_((next_node - 1) / kRecordSize) {}
  // Counts one record read; false from the read past the number of records on.
  bool step() {
    if (left_ == 0) return false;
    --left_;
    return true;
  }
  uint32_t left() const { return left_; }

 private:
  uint32_t left_;
};

}  // namespace qm
