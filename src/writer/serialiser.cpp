#include "writer/serialiser.h"

#include <cstring>
#include <vector>

#include "frame/context.h"
#include "store/text_attributes.h"
#include "quillmar.h"
#include "store/walk.h"
#include "writer/line_buffer.h"
#include "writer/line_text.h"
#include "writer/tree_reader.h"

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

// One call's state: the tree read, the line written, the save's flags.
struct Writer {
  Context& c;
  LineBuffer& line;
  TreeReader tree;
  bool utf8;
};

Writer writer_of_save() {
  Context& c = ctx();
  return Writer{c, c.save.line, tree_reader(), c.save.utf8};
}

// False once `bound` has run out, the chain being written going round in a
// cycle; the save then ends with QUILLMAR_ERR_CYCLE.
bool within(Writer& w, WalkBound& bound) {
  if (bound.step()) return true;
  if (w.c.save.write_status == 0) w.c.save.write_status = QUILLMAR_ERR_CYCLE;
  return false;
}

void put_name_of(Writer& w, uint16_t slot) { put_name(w.line, name_at(w.tree, slot), w.utf8); }

void put_end_tag(Writer& w, uint16_t name_slot) {
  line_put(w.line, "</");
  put_name_of(w, name_slot);
  line_put(w.line, ">");
}

void put_attribute(Writer& w, const NodeRecord& r) {
  uint32_t length;
  const uint8_t* value = text_at(w.tree, r.value, &length);
  line_put(w.line, " ");
  put_name_of(w, r.name_slot);
  line_put(w.line, "=\"");
  put_escaped(w.line, value, length, w.utf8);
  line_put(w.line, "\"");
}

// Puts every attribute of the chain at `first` into the open start tag, in
// chain order, wherever it stands; returns the chain's first other node,
// or 0 when it holds attributes only.  node_cursor and node_buf are left
// at the last attribute.
uint32_t put_attributes(Writer& w, uint32_t first) {
  uint32_t first_child = 0;
  WalkBound bound(w.tree.next_node);
  for (uint32_t at = first; !ends_chain(w.tree, at) && within(w, bound);) {
    const NodeRecord r = record_at(w.tree, at);
    if (r.type == kAttribute) {
      put_attribute(w, r);
      w.c.node_cursor = at, w.c.node_buf = r;
    } else if (first_child == 0) {
      first_child = at;
    }
    at = r.next;
  }
  return first_child;
}

// The attributes of a DATA or CDATA element, kept beside its record: the
// ATTRIBUTE records from its first one on, up to any other node.
void put_text_attributes(Writer& w, uint32_t element) {
  for (uint32_t at = text_attributes(*w.c.tree, element); !ends_chain(w.tree, at);) {
    const NodeRecord r = record_at(w.tree, at);
    if (r.type != kAttribute) return;
    put_attribute(w, r);
    w.c.node_cursor = at, w.c.node_buf = r;
    at = r.next;
  }
}

// A DATA element after its "<name": the text and the end tag on one line.
// A CDATA text that cannot be a section is written this way too, as stored.
// Character data, escaped; a reader keeps a TAB only as "&#9;" and drops
// white space at the start of data, so those are written as references.
void put_data_text(Writer& w, const uint8_t* text, size_t length, bool convert) {
  if (length != 0 && (text[0] == ' ' || text[0] == '\r' || text[0] == '\n')) {
    line_put(w.line, text[0] == ' ' ? "&#32;" : text[0] == '\r' ? "&#13;" : "&#10;");
    ++text, --length;
  }
  for (;;) {
    const void* tab = std::memchr(text, '\t', length);
    const size_t n = tab != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(tab) - text) : length;
    put_escaped(w.line, text, n, convert);
    if (tab == nullptr) return;
    line_put(w.line, "&#9;");
    text += n + 1, length -= n + 1;
  }
}

void write_data(Writer& w, const NodeRecord& r, bool convert) {
  uint32_t length;
  const uint8_t* text = text_at(w.tree, r.value, &length);
  line_put(w.line, ">");
  if (text != nullptr) put_data_text(w, text, length, convert);
  put_end_tag(w, r.name_slot);
  line_end(w.line);
}

// A CDATA element after its "<name".  The section's line is written as
// stored: a loaded CDATA text is already in the document's encoding.
void write_cdata(Writer& w, const NodeRecord& r, uint8_t indent) {
  uint32_t length;
  const uint8_t* text = text_at(w.tree, r.value, &length);
  if (!fits_cdata(text, length)) return write_data(w, r, false);
  line_put(w.line, ">");
  line_end(w.line);
  line_spaces(w.line, static_cast<uint8_t>(indent + kLevel));
  line_put(w.line, "<![CDATA[");
  put_raw(w.line, text, length);
  line_put(w.line, "]]>");
  line_end(w.line);
  line_spaces(w.line, indent);
  put_end_tag(w, r.name_slot);
  line_end(w.line);
}

// Writes the chain at `cursor` as siblings at `indent`, each element with
// everything below it.  Attributes met here were written into their
// element's start tag already.
uint8_t write_siblings(Writer& w, uint32_t cursor, uint8_t indent) {
  SaveState& s = w.c.save;
  std::vector<OpenElement> open;
  WalkBound bound(w.tree.next_node);
  uint8_t result = kNo;
  for (;;) {
    while (!ends_chain(w.tree, cursor) && within(w, bound)) {
      const NodeRecord r = record_at(w.tree, cursor);
      if (r.type == kAttribute) {
        cursor = r.next;
        continue;
      }
      line_spaces(w.line, indent);
      line_put(w.line, "<");
      put_name_of(w, r.name_slot);
      if (r.type == kElement) {
        uint32_t first_child = 0;
        if (!ends_chain(w.tree, r.value)) {
          s.tag_closed = kNo;
          first_child = put_attributes(w, r.value);
          s.tag_closed = kYes;
        }
        if (first_child != 0) {
          line_put(w.line, ">");
          line_end(w.line);
          open.push_back({r.next, r.name_slot, indent});
          cursor = first_child;
          indent = static_cast<uint8_t>(indent + kLevel);
          continue;
        }
        line_put(w.line, "/>");
        line_end(w.line);
        result = kNo;
      } else if (r.type == kCdata) {
        put_text_attributes(w, cursor);
        write_cdata(w, r, indent);
        result = kYes;
      } else {
        put_text_attributes(w, cursor);
        write_data(w, r, w.utf8);
        result = kYes;
      }
      cursor = r.next;
    }
    if (open.empty()) return result;
    const OpenElement done = open.back();
    open.pop_back();
    line_spaces(w.line, done.indent);
    put_end_tag(w, done.name_slot);
    line_end(w.line);
    result = kYes;
    cursor = done.resume;
    indent = done.indent;
  }
}

}  // namespace

uint8_t write_chain(uint32_t node, uint8_t indent) {
  Writer w = writer_of_save();
  SaveState& s = w.c.save;
  if (node == 0 || ends_chain(w.tree, node)) return kNo;
  if (record_at(w.tree, node).type != kAttribute && s.tag_closed == kYes) return write_siblings(w, node, indent);
  s.tag_closed = kYes;
  const uint32_t first_child = put_attributes(w, node);
  if (first_child == 0) return kNo;
  line_put(w.line, ">");
  line_end(w.line);
  write_siblings(w, first_child, static_cast<uint8_t>(indent + kLevel));
  return kYes;
}

void write_declaration() {
  LineBuffer& line = ctx().save.line;
  line_put(line, "<?xml version=\"1.0\" ");
  if (ctx().save.declare_utf8) line_put(line, "encoding=\"utf-8\" ");
  line_put(line, "?>");
  line_end(line);
}

}  // namespace qm
