// One element being read, as an invocation of XMLELEMENT would keep it, and
// the steps that end it.  The token code (element_builder.cpp) and the
// plain-markup loop (plain_markup.cpp) share them, so an element ends the
// same way whichever of them read its last token.
#pragma once
#include <cstdint>
#include <vector>

#include "loader/load_state.h"
#include "store/node_record.h"

namespace qm {

struct ElementFrame {
  NodeRecord record;       // the element's record, written by its parent when it ends
  uint32_t record_at = 0;  // where that record goes (0: not known)
  uint32_t last_child = 0;
  uint32_t first_attr = 0;
  uint32_t last_attr = 0;
  bool in_content = false;
  bool seen = false;
  bool done = false;
  // A child element was read: from here on the element is in its content
  // whatever the tokens say, text is out of the tree's reach, and its end
  // tag is read whole.
  bool had_child = false;
};

inline bool holds_text(const NodeRecord& r) { return r.type == kData || r.type == kCdata; }

// Closes the element's chain: on its last child element, or else on its
// last attribute.  The attributes of an element that holds text stay where
// they are and are linked to it from the tree's index.  Returns the last
// child's offset, or 0.
uint32_t end_element(LoadState& ls, const ElementFrame& f);

// The top element has ended and has a parent: its chain is closed, its
// record written, and the parent goes on after it, with `node_cursor` the
// offset of the next record.
void close_child(LoadState& ls, std::vector<ElementFrame>& stack, uint32_t node_cursor);

}  // namespace qm
