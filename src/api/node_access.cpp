#include "api/node_access.h"

#include <new>
#include <vector>

#include "api/search.h"
#include "quillmar.h"
#include "frame/tree_registers.h"
#include "store/text_attributes.h"

namespace qm {

bool host_node(uint32_t node, uint32_t* offset, NodeRecord* record) {
  *offset = node;
  return node != 0 && read_designated(node, *record);
}

uint32_t owned_chain(uint32_t offset, const NodeRecord& record) {
  uint32_t first = 0;
  if (record.type == kElement) {
    first = record.value;
  } else if (record.type == kData || record.type == kCdata) {
    first = text_attributes(*ctx().tree, offset);
  }
  return is_end_of_chain(first) ? 0 : first;
}

WalkBound walk_bound() { return WalkBound(ctx().tree->next_node); }

Link link_to(uint32_t target, uint32_t* status) {
  try {
    std::vector<uint32_t> owners{1};
    WalkBound bound = walk_bound();
    while (!owners.empty()) {
      const uint32_t owner = owners.back();
      owners.pop_back();
      NodeRecord r;
      read_node(owner, r);
      Link link{r.type == kElement ? Link::kValue : Link::kIndex, owner, owner};
      for (uint32_t n = owned_chain(owner, r); n != 0; n = is_end_of_chain(r.next) ? 0 : r.next) {
        if (!bound.step()) {
          *status = QUILLMAR_ERR_CYCLE;
          return {};
        }
        if (n == target) return link;
        read_node(n, r);
        if (r.type != kAttribute) owners.push_back(n);
        link = {Link::kNext, n, owner};
      }
    }
  } catch (const std::bad_alloc&) {
    *status = QUILLMAR_ERR_NO_MEMORY;
    return {};
  }
  *status = QUILLMAR_ERR_NO_NODE;
  return {};
}

uint32_t relink(const Link& link, uint32_t follows) {
  Tree& tree = *ctx().tree;
  if (link.via == Link::kIndex) return set_text_attributes(tree, link.from, follows) ? 0 : QUILLMAR_ERR_NO_MEMORY;
  NodeRecord from;
  read_node(link.from, from);
  (link.via == Link::kValue ? from.value : from.next) = follows;
  return write_node(link.from, from);
}

uint32_t linked_node(uint32_t node, NodeRecord* record, Link* link) {
  uint32_t at;
  if (!host_node(node, &at, record)) return QUILLMAR_ERR_NO_NODE;
  *link = Link{};
  if (at == 1) return 0;
  uint32_t status = 0;
  *link = link_to(at, &status);
  return link->via == Link::kNone ? status : 0;
}

}  // namespace qm
