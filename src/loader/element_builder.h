// The element builder: reads the attributes and content of an element
// whose start-tag name has just been read, appending a record for every
// attribute and child element in document order.
#pragma once
#include <cstdint>

#include "loader/load_state.h"
#include "store/node_record.h"

namespace qm {

// XMLELEMENT's work on `record`, the element's own record (its value, next
// and type are filled in).  Children are read in a loop over a stack of
// their own, each with the state a nested call would have.  Returns the
// offset of the element's last child element, or 0.  `record_at` is where
// the record goes (0 when not known: its text's attributes then stay
// unlinked).
uint32_t build_element(LoadState& ls, NodeRecord& record, uint32_t record_at);

}  // namespace qm
