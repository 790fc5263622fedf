// One element being read, as an invocation of XMLELEMENT would keep it, and
// the steps that end it.  The token code (element_builder.cpp) and the
// plain-markup loop (plain_markup.cpp) share them, so an element ends the
// same way whichever of them read its last token.
#pragma once
#include <cstdint>
#include <vector>

#include "frame/context.h"
#include "loader/load_notes.h"
#include "loader/load_state.h"
#include "loader/node_output.h"
#include "store/node_record.h"

namespace qm {

struct NameEntry;

struct ElementFrame {
  NodeRecord record;       // the element's record, written by its parent when it ends
  uint32_t record_at = 0;  // where that record goes (0: not known)
  const NameEntry* name = nullptr;  // the entry of its name's slot, for its end tag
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

// True when the element already has an attribute in `slot`; otherwise
// remembers that it has one now (the attribute's record goes at `at`).
inline bool repeats_attribute(LoadState& ls, const ElementFrame& f, uint16_t slot, uint32_t at) {
  std::vector<uint32_t>& owner = ls.attribute_owner;
  const uint32_t element = f.first_attr != 0 ? f.first_attr : at;
  if (slot >= owner.size()) owner.resize(size_t{slot} + 64, 0);
  if (owner[slot] == element) return true;
  owner[slot] = element;
  return false;
}

// An attribute of `f` whose value is the entry at `value`: its record goes
// at `at` (reserved) and links to the record after it.  node_buf keeps it
// for the end of the chain.
inline void append_attribute(LoadState& ls, ElementFrame& f, uint32_t at, uint16_t slot, uint32_t value) {
  Context& c = *ls.context;
  c.node_buf = NodeRecord{value, at + kRecordSize, slot, kAttribute};
  put_record(ls, at, c.node_buf);
  c.prev_node = at;
  if (f.record.value == 0) f.record.value = at;
  if (f.first_attr == 0) f.first_attr = at;
  f.last_attr = at;
  f.seen = true;
}

// A child of the element on top, its record reserved at `at`: the parent
// is in its start-tag state again, and the child's frame is pushed (a
// reference to the parent's is stale afterwards).
inline void push_child(std::vector<ElementFrame>& stack, uint32_t at, uint16_t slot, const NameEntry* name) {
  ElementFrame& f = stack.back();
  f.seen = true;
  f.in_content = false;
  f.had_child = true;
  if (f.record.value == 0) f.record.value = at;
  ElementFrame child;
  child.record = NodeRecord{0, 0, slot, kElement};
  child.record_at = at;
  child.name = name;
  stack.push_back(child);
}

// Links a text element's attributes from the tree's index.
void link_text_attributes(LoadState& ls, const ElementFrame& f);

// Closes the element's chain: on its last child element, or else on its
// last attribute (on both for an element that holds text).  The attributes of an element that holds text stay where
// they are and are linked to it from the tree's index.  Returns the last
// child's offset, or 0.
inline uint32_t end_element(LoadState& ls, const ElementFrame& f) {
  if (ls.token == kTokenEnd && !f.done) note_cut_short(ls, f.record.name_slot);
  // A text element's attributes end where they do: a child after its text
  // was linked behind them, out of reach.
  if (f.last_attr != 0 && (f.last_child == 0 || holds_text(f.record))) {
    if (f.last_child == 0) ls.context->node_buf.next = 0;  // node_buf still holds that attribute
    end_chain_at(ls, f.last_attr);
  }
  if (f.last_child != 0) end_chain_at(ls, f.last_child);
  if (f.first_attr != 0 && holds_text(f.record) && f.record_at != 0) link_text_attributes(ls, f);
  return f.last_child;
}

// The top element has ended and has a parent: its chain is closed, its
// record written, and the parent goes on after it, with `node_cursor` the
// offset of the next record.
inline void close_child(LoadState& ls, std::vector<ElementFrame>& stack, uint32_t node_cursor) {
  const ElementFrame& child = stack.back();
  end_element(ls, child);
  const uint32_t at = child.record_at;
  put_record(ls, at, child.record);
  stack.pop_back();
  ElementFrame& parent = stack.back();
  parent.last_child = at;
  parent.record.next = node_cursor;
}

}  // namespace qm
