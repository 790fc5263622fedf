/*
 * Searches the chains reachable from the first record for a node with the empty name, using a
 * stack of its own instead of recursion, so deep nesting costs heap memory only.
 */
#include "store/reachable.h"

#include <new>
#include <vector>

#include "quillmar.h"
#include "store/names.h"
#include "store/records.h"
#include "store/text_attributes.h"
#include "store/walk.h"

namespace qm {

uint32_t check_names_writable(const Tree& tree) {
  const uint16_t empty = tree.name_slots == nullptr ? 0 : names_slot_of(*tree.name_slots, nullptr, 0);
  if (empty == 0) return 0;
  WalkBound bound(tree.next_node);
  std::vector<uint32_t> chains;  // first nodes of the chains still to walk
  try {
    chains.push_back(1);
    while (!chains.empty()) {
      uint32_t at = chains.back();
      chains.pop_back();
      while (!is_end_of_chain(tree, at)) {
        if (!bound.step()) return QUILLMAR_ERR_CYCLE;
        NodeRecord r;
        read_node(tree, at, r);
        // Comparing slots is enough, as the table stores a name once.
        if (r.name_slot == empty) return QUILLMAR_ERR_NAME;
        if (r.type == kElement) {
          // An empty element's 0 link may be pushed too: the inner loop ends on it at once.
          chains.push_back(r.value);
        } else if (r.type != kAttribute) {
          chains.push_back(text_attributes(tree, at));
        }
        at = r.next;
      }
    }
  } catch (const std::bad_alloc&) {
    return QUILLMAR_ERR_NO_MEMORY;
  }
  return 0;
}

}  // namespace qm
