// What the node entries share: the node a host names, and the chains that
// hang off it (an ELEMENT's own, a DATA or CDATA element's attributes).
#pragma once
#include <cstdint>

#include "store/node_record.h"
#include "store/walk.h"

namespace qm {

// The record a host's offset names (0: the root), or false when the
// offset is no record of the current tree.
bool host_node(uint32_t node, uint32_t* offset, NodeRecord* record);

// The first node of the chain a record owns: an ELEMENT's value, a DATA or
// CDATA element's first attribute; 0 for none.
uint32_t owned_chain(uint32_t offset, const NodeRecord& record);

// The bound of a walk over the current tree (store/walk.h).
WalkBound walk_bound();

// The longest text a host can pass: no 32-bit host holds a buffer of 2^31
// bytes or more beside its copy in the text heap; such a length is a
// negative count passed on unsigned.
constexpr uint32_t kLongestText = 0x7FFFFFFF;

}  // namespace qm
