// The attributes of DATA and CDATA elements.  Their records stay in the node
// heap where they were made (a load puts them right after the element's
// record); what links the element to them is kept outside the node heap,
// per tree, so that the element's record keeps the layout every entry
// knows.  An element's attributes form a chain of their own through their
// next links, ended like any chain.
#pragma once
#include <cstddef>
#include <cstdint>

#include "store/tree.h"

namespace qm {

// The first attribute of the DATA or CDATA element at `element`, or 0.
uint32_t text_attributes(const Tree& tree, uint32_t element);

// The same for lookups mostly in increasing order of element, as a save's
// walk of a loaded tree makes them: *hint (0 at first) is kept between them.
uint32_t text_attributes(const Tree& tree, uint32_t element, size_t* hint);

// Links the element to `first` (0 drops the link).  False, with nothing
// changed, when memory runs out.
bool set_text_attributes(Tree& tree, uint32_t element, uint32_t first);

}  // namespace qm
