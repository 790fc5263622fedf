#include "writer/serialiser.h"

#include <cstring>
#include <vector>

#include "frame/context.h"
#include "store/text_attributes.h"
#include "quillmar.h"
#include "store/walk.h"
#include "writer/line_buffer.h"
#include "writer/line_text.h"
#include "frame/tree_registers.h"
#include "platform/charset.h"
#include "writer/tree_reader.h"

namespace qm {
namespace {

constexpr uint8_t kYes = 'y';
constexpr uint8_t kNo = 'n';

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
  SaveState& save;
  LineCursor line;
  TreeReader tree;
  bool utf8;
  bool declare_utf8;  // the document says it is UTF-8
  uint8_t level;  // indent characters a level; indentation wraps at 256
  size_t text_attribute_hint = 0;
  uint32_t tag = 0;  // start tags written, for the attributes each holds
  Escapes escapes{};
};

// The start of an element's line: indentation, '<' and the name, with room
// for a closing "/>" or ">" behind.
void put_start(Writer& w, uint8_t indent, const SavedName* name) {
  w.line.room(w.line.indent_room(indent) + kWideSlack + 1 + name_room(name, w.utf8) + 4);
  if (name != nullptr && name->pieces) {
    const size_t n = name->length + size_t{1};
    uint8_t* o = w.line.indent_at(w.line.out, indent);
    std::memcpy(o, name->start, 16);
    w.line.out = o + n;
    return;
  }
  w.line.out = w.line.indent_at(w.line.out, indent);
  w.line.put("<");
  put_name(w.line, name, w.utf8);
}

// False once `bound` has run out, the chain being written going round in a
// cycle; the save then ends with QUILLMAR_ERR_CYCLE.
bool within(Writer& w, WalkBound& bound) {
  if (bound.step()) return true;
  if (w.save.write_status == 0) w.save.write_status = QUILLMAR_ERR_CYCLE;
  return false;
}

// The indentation (for `indent` >= 0), "</name>" and the line's end.
void put_end_line(Writer& w, int indent, const SavedName* name) {
  const size_t margin = indent < 0 ? 0 : w.line.indent_room(static_cast<uint8_t>(indent)) + kWideSlack;
  w.line.room(margin + 2 + name_room(name, w.utf8) + 1 + 2);
  uint8_t* o = w.line.out;
  if (indent >= 0) o = w.line.indent_at(o, static_cast<uint8_t>(indent));
  if (name != nullptr && name->pieces) {
    const size_t n = name->length + size_t{3};
    std::memcpy(o, name->end, 16);
    w.line.out = o + n;
  } else {
    w.line.out = o;
    w.line.put("</");
    put_name(w.line, name, w.utf8);
    w.line.put(">");
  }
  w.line.end_line();
}

// "</name>", with the line's end: the indentation is the caller's.
void put_end_tag(Writer& w, const SavedName* name) { put_end_line(w, -1, name); }

// An attribute of any name and value: " name=\"value\"".
[[gnu::noinline]] void put_any_attribute(Writer& w, const uint8_t* value, uint32_t length, const SavedName* name) {
  const bool convert = w.utf8;
  const size_t around = 4 + name_room(name, convert);  // space, '=', the quotes
  const bool is_short = length <= kShortText;
  w.line.room(around + (is_short ? escaped_room(length) : 0));
  w.line.put(" ");
  put_name(w.line, name, convert);
  w.line.put("=\"");
  if (is_short) {
    w.line.out = put_escaped_short(w.line.out, value, length, convert, false, w.escapes);
  } else {
    put_escaped(w.line, value, length, convert, false, w.escapes);
    w.line.room(1);
  }
  w.line.put("\"");
}

// The same where most attributes are: a name with its markup made and a
// short value, in one room check and stores at a local end.
[[gnu::always_inline]] inline void put_attribute(Writer& w, const NodeRecord& r, const SavedName* name) {
  uint32_t length;
  const uint8_t* value = text_at(w.tree, r.value, &length);
  if (name == nullptr || !name->pieces || length > kShortText) return put_any_attribute(w, value, length, name);
  const size_t n = name->length + size_t{3};
  w.line.room(n + escaped_room(length) + 1);  // the name's 16 bytes are within the value's slack
  uint8_t* o = w.line.out;
  std::memcpy(o, name->attribute, 16);
  o = put_escaped_short(o + n, value, length, w.utf8, false, w.escapes);
  *o = '"';
  w.line.out = o + 1;
}

// Puts every attribute of the chain at `first` into the open start tag, in
// chain order; returns the chain's first other node, or 0 when it holds
// attributes only.  Attributes stand ahead of the other nodes unless the
// tree says one may not, in which case the whole chain is looked at.  A
// name the tag holds already is left out: a tag has each name once.
// node_cursor and node_buf are left at the last attribute.
uint32_t put_attributes(Writer& w, uint32_t first) {
  uint32_t first_child = 0;
  WalkBound bound(w.tree.next_node);
  ++w.tag;
  for (uint32_t at = first; !ends_chain(w.tree, at) && within(w, bound);) {
    const NodeRecord r = record_at(w.tree, at);
    if (r.type == kAttribute) {
      const SavedName* name;
      if (w.save.names.first_in_tag(r.name_slot, w.tag, name)) put_attribute(w, r, name);
      w.c.node_cursor = at, w.c.node_buf = r;
    } else if (first_child == 0) {
      first_child = at;
      if (!w.tree.attribute_after_child) break;
    }
    at = r.next;
  }
  return first_child;
}

// The attributes of a DATA or CDATA element, kept beside its record: the
// ATTRIBUTE records from its first one on, up to any other node.
void put_text_attributes(Writer& w, uint32_t element) {
  WalkBound bound(w.tree.next_node);
  ++w.tag;
  for (uint32_t at = text_attributes(*w.c.tree, element, &w.text_attribute_hint);
       !ends_chain(w.tree, at) && within(w, bound);) {
    const NodeRecord r = record_at(w.tree, at);
    if (r.type != kAttribute) return;
    const SavedName* name;
    if (w.save.names.first_in_tag(r.name_slot, w.tag, name)) put_attribute(w, r, name);
    w.c.node_cursor = at, w.c.node_buf = r;
    at = r.next;
  }
}

// A DATA element after its "<name" and attributes: the text and the end
// tag on one line.  A CDATA text that cannot be a section is written this
// way too, as stored.  Character data is escaped; a reader keeps a TAB
// only as "&#9;" and drops white space at the start of data, so those are
// written as references.
void write_data_text(Writer& w, const uint8_t* text, uint32_t length, const SavedName* name, bool convert) {
  if (length <= kShortText && name != nullptr && name->pieces) {  // one room check for the line's rest
    const size_t n = name->length + size_t{3};
    w.line.room(1 + data_room(length) + 16 + 2);
    uint8_t* o = w.line.out;
    *o = '>';
    o = put_short_data(o + 1, text, length, convert, w.escapes);
    std::memcpy(o, name->end, 16);
    w.line.out = o + n;
    w.line.end_line();
    return;
  }
  w.line.room(1);
  w.line.put(">");
  put_data(w.line, text, length, convert, w.escapes);
  put_end_tag(w, name);
}

void write_data(Writer& w, const NodeRecord& r, const SavedName* name) {
  uint32_t length;
  const uint8_t* text = text_at(w.tree, r.value, &length);
  write_data_text(w, text, length, name, w.utf8);
}

// A CDATA element after its "<name" and attributes.  A loaded CDATA text
// is in the document's encoding, and goes out as stored; in a document
// that says it is UTF-8, each byte of it that starts no well-formed UTF-8
// sequence is written as the single-byte character it is (XMLSETUTF8 on a
// single-byte tree, bytes a UTF-8 document had wrong), so that the file
// is UTF-8 throughout.
void write_cdata(Writer& w, const NodeRecord& r, const SavedName* name, uint8_t indent) {
  uint32_t length;
  const uint8_t* text = text_at(w.tree, r.value, &length);
  std::vector<uint8_t> repaired;  // with the slack that wide copies read past the end
  if (w.declare_utf8 && !utf8_valid(text, length)) {
    repaired.resize(utf8_capacity(length) + kWideSlack);
    length = static_cast<uint32_t>(utf8_repair(text, length, repaired.data()));
    text = repaired.data();
  }
  if (!fits_cdata(text, length)) return write_data_text(w, text, length, name, false);
  w.line.put(">");
  w.line.end_line();
  const uint8_t inner = static_cast<uint8_t>(indent + w.level);
  w.line.room(w.line.indent_room(inner) + kWideSlack + 9);
  w.line.spaces(inner);
  w.line.put("<![CDATA[");
  put_raw(w.line, text, length);
  w.line.room(3);
  w.line.put("]]>");
  w.line.end_line();
  put_end_line(w, indent, name);
}

// Writes the chain at `cursor` as siblings at `indent`, each element with
// everything below it (only the first when `alone`).  Attributes met here
// were written into their element's start tag already.
uint8_t write_siblings(Writer& w, uint32_t cursor, uint8_t indent, bool alone = false) {
  SaveState& s = w.save;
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
      const SavedName* name = w.save.names.at(r.name_slot);
      put_start(w, indent, name);
      if (r.type == kElement) {
        uint32_t first_child = 0;
        if (!ends_chain(w.tree, r.value)) {
          s.tag_closed = kNo;
          first_child = put_attributes(w, r.value);
          s.tag_closed = kYes;
        }
        w.line.room(2);
        if (first_child != 0) {
          w.line.put(">");
          w.line.end_line();
          open.push_back({r.next, r.name_slot, indent});
          cursor = first_child;
          indent = static_cast<uint8_t>(indent + w.level);
          continue;
        }
        w.line.put("/>");
        w.line.end_line();
        result = kNo;
        if (alone && open.empty()) return result;
      } else if (r.type == kCdata) {
        put_text_attributes(w, cursor);
        w.line.room(1);
        write_cdata(w, r, name, indent);
        result = kYes;
      } else {
        put_text_attributes(w, cursor);
        write_data(w, r, name);
        result = kYes;
      }
      if (alone && open.empty()) return result;
      cursor = r.next;
    }
    if (open.empty()) return result;
    const OpenElement done = open.back();
    open.pop_back();
    put_end_line(w, done.indent, w.save.names.at(done.name_slot));
    result = kYes;
    if (alone && open.empty()) return result;
    cursor = done.resume;
    indent = done.indent;
  }
}

}  // namespace

uint8_t write_chain(Context& c, uint32_t node, uint8_t indent) {
  SaveState& s = save_state();
  Writer w{c, s, LineCursor(s.line), tree_reader(c), s.utf8, s.declare_utf8, s.line.layout.level};
  s.names.begin(w.tree, s.utf8);
  uint8_t result = kNo;
  if (node == 0 || ends_chain(w.tree, node)) {
    result = kNo;
  } else if (record_at(w.tree, node).type != kAttribute && s.tag_closed == kYes) {
    result = write_siblings(w, node, indent);
  } else {
    s.tag_closed = kYes;
    const uint32_t first_child = put_attributes(w, node);
    if (first_child != 0) {
      w.line.room(1);
      w.line.put(">");
      w.line.end_line();
      write_siblings(w, first_child, static_cast<uint8_t>(indent + w.level));
      result = kYes;
    }
  }
  w.line.sync();
  return result;
}

void write_node_alone(Context& c, uint32_t node, uint8_t indent) {
  SaveState& s = save_state();
  Writer w{c, s, LineCursor(s.line), tree_reader(c), s.utf8, s.declare_utf8, s.line.layout.level};
  s.names.begin(w.tree, s.utf8);
  s.tag_closed = kYes;
  if (!ends_chain(w.tree, node) && record_at(w.tree, node).type != kAttribute) write_siblings(w, node, indent, true);
  w.line.sync();
}

void write_declaration() {
  const SaveState& s = save_state();
  LineCursor line(save_state().line);
  line.room(64);
  line.put("<?xml version=\"1.0\" ");
  if (s.declare_utf8) line.put("encoding=\"utf-8\" ");
  line.put("?>");
  line.end_line();
  line.sync();
}

}  // namespace qm
