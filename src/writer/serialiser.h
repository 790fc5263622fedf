// The element serialiser: writes a chain of sibling nodes, and everything
// below them, as lines of the document being saved.
#pragma once
#include <cstdint>

namespace qm {

struct Context;

// XMLWRITEELEMENT's work on the current tree, whose registers `c` holds:
// writes the chain that starts at `node`, its elements' start tags indented
// by `indent` spaces.  When the chain starts with an attribute, or an
// element's start tag is open (tag_closed n), the chain's attributes go into
// that tag and its other nodes become the children, one level deeper; the
// result is y when children followed, n when the tag still awaits "/>".
// Otherwise the result is y when the last node written got an end tag, n
// when it was closed with "/>" or nothing was written.  Node 0 gives n.
uint8_t write_chain(Context& c, uint32_t node, uint8_t indent);

// Writes the element (or DATA or CDATA element) at `node` of the current
// tree, whose registers `c` holds, with everything below it, but not the
// siblings after it.
void write_node_alone(Context& c, uint32_t node, uint8_t indent);

// The first line of a document.
void write_declaration();

}  // namespace qm
