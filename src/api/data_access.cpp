// Names, attributes and data: XMLGETELEMENTNAME, XMLGETATTRIB, XMLGETELTDATA
// and XMLGETNEXTELTDATA.  The finders read every node they examine into
// node_buf; its next link and lookup_slot are where XMLGETNEXTELTDATA goes on.
#include <cstring>

#include "api/search.h"
#include "quillmar.h"
#include "frame/tree_registers.h"
#include "store/text_attributes.h"
#include "store/walk.h"

using namespace qm;

namespace {

// Which nodes a scan of a chain goes on past once it has examined them.
enum class Scan { kAttributes, kUpToFirstElement, kDataOnly };

bool goes_on_past(Scan scan, uint8_t type) {
  switch (scan) {
    case Scan::kAttributes: return type == kAttribute;
    case Scan::kUpToFirstElement: return type != kElement;
    case Scan::kDataOnly: return type == kData || type == kCdata;
  }
  return false;
}

// Examines the nodes from node_cursor on, each read into node_buf; the first
// whose name_slot is lookup_slot ends the scan (the name is compared before
// the type) and gives its value, unless it is an ELEMENT: an element's value
// is the offset of its first node, which no host may read as a text.  A
// chain that goes round ends the scan once it has read as many records as
// the tree holds.
uint32_t scan_chain(Scan scan) {
  Context& c = ctx();
  WalkBound bound(c.tree->next_node);
  while (bound.step()) {
    read_node(c.node_cursor, c.node_buf);
    if (c.node_buf.name_slot == c.lookup_slot)
      return c.text_cursor = c.node_buf.type == kElement ? 0 : c.node_buf.value;
    c.node_cursor = c.node_buf.next;
    if (!goes_on_past(scan, c.node_buf.type) || is_end_of_chain(c.node_buf.next)) return c.text_cursor;
  }
  return c.text_cursor;
}

// The attributes of a DATA or CDATA element, linked beside its record: only
// ATTRIBUTE records are compared, up to the first other node.
uint32_t scan_text_attributes(uint32_t element) {
  Context& c = ctx();
  WalkBound bound(c.tree->next_node);
  for (uint32_t at = text_attributes(*c.tree, element); !is_end_of_chain(at) && bound.step();) {
    c.node_cursor = at;
    read_node(at, c.node_buf);
    if (c.node_buf.type != kAttribute) break;
    if (c.node_buf.name_slot == c.lookup_slot) return c.text_cursor = c.node_buf.value;
    c.node_cursor = at = c.node_buf.next;
  }
  return c.text_cursor;
}

// XMLGETATTRIB and XMLGETELTDATA: node 0 starts from the current position.
uint32_t find_in_element(uint32_t tree, uint32_t node, const char* name, Scan scan) {
  QM_ENTER_OR_REFUSE(0);
  if (!select_tree(tree)) return 0;
  Context& c = ctx();
  c.text_cursor = 0;
  if (node != 0) c.node_cursor = node;
  if (!look_up_host_name(name)) return 0;
  if (is_end_of_chain(c.node_cursor)) return 0;
  read_node(c.node_cursor, c.node_buf);
  const bool holds_text = c.node_buf.type == kData || c.node_buf.type == kCdata;
  if (holds_text && scan == Scan::kAttributes) return scan_text_attributes(c.node_cursor);
  if (c.node_buf.type != kElement || is_end_of_chain(c.node_buf.value)) return 0;
  c.node_cursor = c.node_buf.value;
  return scan_chain(scan);
}

}  // namespace

extern "C" {

QUILLMAR_API uint32_t QUILLMAR_CALL XMLGETELEMENTNAME(uint32_t tree, uint32_t node, char* name_out) {
  QM_ENTER_OR_REFUSE(0);
  if (!select_tree(tree)) return 0;
  Context& c = ctx();
  NodeRecord r;
  // Node 0 names no node here: it is not the root.
  if (name_out == nullptr || !read_designated(node, r) || r.type != kElement) return c.node_cursor = 0;
  names_fetch(r.name_slot);
  std::memcpy(name_out, c.name_buf, c.name_len);
  name_out[c.name_len] = 0;
  return c.node_cursor = c.name_len + 1u;
}

QUILLMAR_API uint32_t QUILLMAR_CALL XMLGETATTRIB(uint32_t tree, uint32_t node, const char* name) {
  return find_in_element(tree, node, name, Scan::kAttributes);
}

QUILLMAR_API uint32_t QUILLMAR_CALL XMLGETELTDATA(uint32_t tree, uint32_t node, const char* name) {
  return find_in_element(tree, node, name, Scan::kUpToFirstElement);
}

// Goes on from node_buf's next link, for lookup_slot; only on the tree that
// is already current.
QUILLMAR_API uint32_t QUILLMAR_CALL XMLGETNEXTELTDATA(uint32_t tree) {
  QM_ENTER_OR_REFUSE(0);
  Context& c = ctx();
  c.text_cursor = 0;
  if (tree != c.current_tree || !load_current_tree()) return 0;
  c.node_cursor = c.node_buf.next;
  if (is_end_of_chain(c.node_cursor)) return 0;
  return scan_chain(Scan::kDataOnly);
}

}  // extern "C"
