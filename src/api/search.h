// The two searches behind navigation and editing, and the small steps the
// entries of this folder share.  All work on the current tree.
#pragma once
#include <cstdint>

#include "frame/context.h"
#include "store/node_record.h"

namespace qm {

// Pre-order search, from `node` on, for the first ELEMENT whose name_slot is
// lookup_slot: node and its descendants, then the nodes after it in its chain
// and theirs.  On success sets search_found, node_cursor to the node and
// prev_node to the node whose link led to it.  Returns the status of the
// last node read, or QUILLMAR_ERR_CYCLE (nothing found) when the walk read
// more records than the tree holds.  Expects search_found false, as every
// caller leaves it.
uint32_t find_by_name(uint32_t node);

// The first ELEMENT at or after `node` in its chain, left in node_cursor with
// search_found set; prev_node is the last node passed over.  Returns as
// find_by_name does.
uint32_t find_next_element(uint32_t node);

// The start node of the entries that take node 0 for the root.
inline uint32_t root_if_zero(uint32_t node) { return node == 0 ? 1 : node; }

// Looks a host's name up without entering it.  False when it cannot name a
// node: a name over 128 bytes (refused before any lookup) or one that is not
// in the table.
bool look_up_host_name(const char* name);

// Reads the record at `offset` when the offset designates one; false (and
// nothing read) for an end-of-chain offset.
bool read_designated(uint32_t offset, NodeRecord& out);

}  // namespace qm
