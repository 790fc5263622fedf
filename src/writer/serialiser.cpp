#include "writer/serialiser.h"

#include <vector>

#include "store/records.h"
#include "writer/line_buffer.h"
#include "writer/line_text.h"

namespace qm {
namespace {

constexpr uint8_t kYes = 'y';
constexpr uint8_t kNo = 'n';
constexpr uint8_t kLevel = 4;  // spaces per level; indentation wraps at 256

// An element whose start tag is written and whose end tag is still due,
// with the place where its parent's chain goes on after it.
struct OpenElement {
  uint32_t resume;
  uint16_t name_slot;
  uint8_t indent;
};

void put_attribute(const NodeRecord& r) {
  uint32_t length;
  const uint8_t* value = text_of(r.value, &length);
  line_put(" ");
  put_name(r.name_slot);
  line_put("=\"");
  put_escaped(value, length, ctx().save.utf8);
  line_put("\"");
}

// Puts every attribute of the chain at `first` into the open start tag, in
// chain order, wherever it stands; returns the chain's first other node,
// or 0 when it holds attributes only.
uint32_t put_attributes(uint32_t first) {
  Context& c = ctx();
  uint32_t first_child = 0;
  for (uint32_t at = first; !is_end_of_chain(at);) {
    NodeRecord r;
    read_node(at, r);
    if (r.type == kAttribute) {
      c.node_cursor = at, c.node_buf = r;
      put_attribute(r);
    } else if (first_child == 0) {
      first_child = at;
    }
    at = r.next;
  }
  return first_child;
}

void put_end_tag(uint16_t name_slot) {
  line_put("</");
  put_name(name_slot);
  line_put(">");
}

// A DATA element after its "<name": the text and the end tag on one line.
// A CDATA text that cannot be a section is written this way too, as stored.
void write_data(const NodeRecord& r, bool convert) {
  uint32_t length;
  const uint8_t* text = text_of(r.value, &length);
  line_put(">");
  put_escaped(text, length, convert);
  put_end_tag(r.name_slot);
  line_end();
}

// A CDATA element after its "<name".  The section's line is written as
// stored: a loaded CDATA text is already in the document's encoding.
void write_cdata(const NodeRecord& r, uint8_t indent) {
  uint32_t length;
  const uint8_t* text = text_of(r.value, &length);
  if (!fits_cdata(text, length)) return write_data(r, false);
  line_put(">");
  line_end();
  line_spaces(static_cast<uint8_t>(indent + kLevel));
  line_put("<![CDATA[");
  put_raw(text, length);
  line_put("]]>");
  line_end();
  line_spaces(indent);
  put_end_tag(r.name_slot);
  line_end();
}

// Writes the chain at `cursor` as siblings at `indent`, each element with
// everything below it.  Attributes met here were written into their
// element's start tag already.
uint8_t write_siblings(uint32_t cursor, uint8_t indent) {
  SaveState& s = ctx().save;
  std::vector<OpenElement> open;
  uint8_t result = kNo;
  for (;;) {
    while (!is_end_of_chain(cursor)) {
      NodeRecord r;
      read_node(cursor, r);
      if (r.type == kAttribute) {
        cursor = r.next;
        continue;
      }
      line_spaces(indent);
      line_put("<");
      put_name(r.name_slot);
      if (r.type == kElement) {
        uint32_t first_child = 0;
        if (!is_end_of_chain(r.value)) {
          s.tag_closed = kNo;
          first_child = put_attributes(r.value);
          s.tag_closed = kYes;
        }
        if (first_child != 0) {
          line_put(">");
          line_end();
          open.push_back({r.next, r.name_slot, indent});
          cursor = first_child;
          indent = static_cast<uint8_t>(indent + kLevel);
          continue;
        }
        line_put("/>");
        line_end();
        result = kNo;
      } else if (r.type == kCdata) {
        write_cdata(r, indent);
        result = kYes;
      } else {
        write_data(r, s.utf8);
        result = kYes;
      }
      cursor = r.next;
    }
    if (open.empty()) return result;
    const OpenElement done = open.back();
    open.pop_back();
    line_spaces(done.indent);
    put_end_tag(done.name_slot);
    line_end();
    result = kYes;
    cursor = done.resume;
    indent = done.indent;
  }
}

}  // namespace

uint8_t write_chain(uint32_t node, uint8_t indent) {
  SaveState& s = ctx().save;
  if (node == 0 || is_end_of_chain(node)) return kNo;
  NodeRecord first;
  read_node(node, first);
  if (first.type != kAttribute && s.tag_closed == kYes) return write_siblings(node, indent);
  s.tag_closed = kYes;
  const uint32_t first_child = put_attributes(node);
  if (first_child == 0) return kNo;
  line_put(">");
  line_end();
  write_siblings(first_child, static_cast<uint8_t>(indent + kLevel));
  return kYes;
}

void write_declaration() {
  line_put("<?xml version=\"1.0\" ");
  if (ctx().save.utf8) line_put("encoding=\"utf-8\" ");
  line_put("?>");
  line_end();
}

}  // namespace qm
