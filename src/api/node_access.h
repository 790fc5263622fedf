// What the node entries share: the node a host names, the link that leads
// to it, and the chains that hang off it (an ELEMENT's own, a DATA or CDATA
// element's attributes).
#pragma once
#include <cstdint>

#include "store/chain_index.h"
#include "store/node_record.h"
#include "store/walk.h"

namespace qm {

// The record a host's offset names, or false when the offset is no record
// of the current tree.  0 is no node: the root is offset 1.
bool host_node(uint32_t node, uint32_t* offset, NodeRecord* record);

// The first node of the chain a record owns: an ELEMENT's value, a DATA or
// CDATA element's first attribute; 0 for none.
uint32_t owned_chain(uint32_t offset, const NodeRecord& record);

// The bound of a walk over the current tree (store/walk.h).
WalkBound walk_bound();

// The link that leads to a node: an ELEMENT's value, a node's next, or the
// index entry of a DATA or CDATA element's first attribute; `owner` is the
// element whose chain holds the node.
struct Link {
  enum Via : uint8_t { kNone, kValue, kNext, kIndex } via = kNone;
  uint32_t from = 0;   // the record whose link it is (the element itself for kValue and kIndex)
  uint32_t owner = 0;  // the element whose chain holds the node
};

// Walks every chain reachable from the root for the link that leads to
// `target`, or asks the tree's index of its chains (store/chain_index.h):
// at once when it is current, or once the walk has gone 4096 nodes.  kNone
// when no reachable link does (*status QUILLMAR_ERR_NO_NODE), or when the
// walk would pass more nodes than the heap holds (QUILLMAR_ERR_CYCLE) or
// runs out of memory (QUILLMAR_ERR_NO_MEMORY).
Link link_to(uint32_t target, uint32_t* status);

// The same link as the chain index names it.
ChainIndex::Via via_of(const Link& link);

// Points `link` at `follows`: 0, or a status.
uint32_t relink(const Link& link, uint32_t follows);

// A node a host names for an edit: a record of the current tree that the
// root reaches (the root itself included).  0 with its record and, unless
// it is the root, the link that leads to it; else the status that refuses it.
uint32_t linked_node(uint32_t node, NodeRecord* record, Link* link);
// The longest text a host can pass: no 32-bit host holds a buffer of 2^31
// bytes or more beside its copy in the text heap; such a length is a
// negative count passed on unsigned.
constexpr uint32_t kLongestText = 0x7FFFFFFF;

}  // namespace qm
