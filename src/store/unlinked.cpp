#include "store/unlinked.h"

#include <new>
#include <vector>

#include "store/records.h"
#include "store/text_attributes.h"
#include "store/walk.h"

namespace qm {

bool CutOff::gather(Tree& tree, uint32_t first, uint32_t end) {
  std::vector<uint32_t>& nodes = nodes_;
  nodes.clear();
  try {
    const size_t words = ((tree.next_node - 1) / kRecordSize + 63) / 64;
    if (tree.unlinked.size() < words) tree.unlinked.resize(words, 0);
    std::vector<uint32_t> chains;  // first nodes of the chains below still to walk
    WalkBound bound(tree.next_node);
    auto walk = [&](uint32_t at, uint32_t stop) {
      for (; at != stop && !ends_chain_at(at, tree.next_node) && bound.step();) {
        NodeRecord r;
        read_node(tree, at, r);
        nodes.push_back(at);
        if (r.type == kElement) {
          chains.push_back(r.value);
        } else if (r.type != kAttribute) {
          chains.push_back(text_attributes(tree, at));
        }
        at = r.next;
      }
    };
    walk(first, end);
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
  for (const uint32_t at : nodes_) {
    const uint32_t index = (at - 1) / kRecordSize;
    tree.unlinked[index / 64] |= uint64_t{1} << (index % 64);
  }
}

}  // namespace qm
