// Nodes cut off from the tree: a removal unlinks a node (or a run of them)
// from its chain, and with it everything the node holds.  Their records
// stay in the node heap, but an entry given the offset of one refuses it
// (QUILLMAR_ERR_NO_NODE, or 0 for the entries that find or make nodes)
// rather than edit a node that no save writes.  A mark is set by the
// removal and cleared by no one: nothing links a removed node in again.
#pragma once
#include <cstdint>
#include <vector>

#include "store/node_record.h"
#include "store/tree.h"

namespace qm {

// True when the node at `offset` was unlinked by a removal, or lies below
// one that was.
inline bool node_unlinked(const Tree& tree, uint32_t offset) {
  if (tree.unlinked.empty() || offset == 0) return false;
  const uint32_t index = (offset - 1) / kRecordSize;
  return index / 64 < tree.unlinked.size() && (tree.unlinked[index / 64] >> (index % 64) & 1) != 0;
}

// The nodes a removal of the run from `first` along its chain up to (not
// including) `end` cuts off: the run's and every node reached from them.
// They are gathered before the removal, so that memory running out stops
// it before anything changed, and marked once the removal is done.
class CutOff {
 public:
  // False when memory runs out.
  bool gather(Tree& tree, uint32_t first, uint32_t end);
  void mark(Tree& tree) const;

 private:
  void add(uint32_t at);  // may throw std::bad_alloc

  // The first few in place, as most removals cut off a node or two.
  uint32_t few_[8];
  uint32_t count_ = 0;
  std::vector<uint32_t> more_;
};

}  // namespace qm
