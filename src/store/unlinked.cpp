/*
 * Lists the offsets of a run of nodes and of what hangs below them, then sets their bits in the
 * tree's bitmap. A gather that returned true must come before mark, which sets bits without
 * checking the bitmap's size.
 */
#include "store/unlinked.h"

#include <iterator>
#include <new>
#include <vector>

#include "store/records.h"
#include "store/text_attributes.h"
#include "store/walk.h"

namespace qm {

void CutOff::add(uint32_t at) {
  if (count_ < std::size(few_)) {
    few_[count_++] = at;
  } else {
    more_.push_back(at);
  }
}

bool CutOff::gather(Tree& tree, uint32_t first, uint32_t end) {
  count_ = 0;
  more_.clear();
  try {
    // One bit a record, rounded up: 65 records take 2 words.
    const size_t words = ((tree.next_node - 1) / kRecordSize + 63) / 64;
    if (tree.unlinked.size() < words) tree.unlinked.resize(words, 0);
    std::vector<uint32_t> chains;  // first nodes of the chains below still to walk
    // One bound serves all the chains, so a cycle running through several of them ends too.
    WalkBound bound(tree.next_node);
    auto walk = [&](uint32_t at, uint32_t stop) {
      for (; at != stop && !ends_chain_at(at, tree.next_node) && bound.step();) {
        NodeRecord r;
        read_node(tree, at, r);
        add(at);
        const uint32_t below = r.type == kElement ? r.value : r.type != kAttribute ? text_attributes(tree, at) : 0;
        if (!ends_chain_at(below, tree.next_node)) chains.push_back(below);
        at = r.next;
      }
    };
    walk(first, end);
    // A list instead of recursion: deep nesting takes heap memory, not call stack.
    while (!chains.empty()) {
      const uint32_t at = chains.back();
      chains.pop_back();
      walk(at, 0);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void CutOff::mark(Tree& tree) const {
  auto set = [&](uint32_t at) {
    // Offsets start at 1, so the record there has bit 0.
    const uint32_t index = (at - 1) / kRecordSize;
    tree.unlinked[index / 64] |= uint64_t{1} << (index % 64);
  };
  for (uint32_t i = 0; i < count_; ++i) set(few_[i]);
  for (const uint32_t at : more_) set(at);
}

}  // namespace qm
