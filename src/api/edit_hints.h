// The adding entries' memory of where their adds went (Tree::hints), so that
// a host appending child after child of one name to one parent, as hosts
// build lists, does not walk the whole list for each of them.
//
// What is remembered for a parent P and a name X stays true across every
// edit but those that call forget_edit_hints (removals) and the adds of X
// itself, which update or drop it here.  Adds of other names cannot change
// which ELEMENT named X comes first below P or where its run ends: they put
// a node of another name behind a node of another name, at the end of a
// chain or ahead of an element's children, never inside a run of X.  They
// can move the end of P's chain, which is why a remembered chain end is
// checked before it is used.
#pragma once
#include <cstdint>

#include "store/tree.h"

namespace qm {

// What is remembered for adds of `slot` under `parent`, or nullptr.
const EditHint* recall(Tree& tree, uint32_t parent, uint16_t slot);

// Remembers the outcome of an add of `slot` under `parent` (see EditHint),
// dropping whatever else is remembered for the slot.
void remember(Tree& tree, uint32_t parent, uint16_t slot, uint32_t found, uint32_t last);

// Drops what is remembered for `slot` under any parent.
void forget_name(Tree& tree, uint16_t slot);

}  // namespace qm
