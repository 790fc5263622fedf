#include "api/node_access.h"

#include "api/search.h"
#include "frame/tree_registers.h"
#include "store/text_attributes.h"

namespace qm {

bool host_node(uint32_t node, uint32_t* offset, NodeRecord* record) {
  *offset = root_if_zero(node);
  return read_designated(*offset, *record);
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

}  // namespace qm
