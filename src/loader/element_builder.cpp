#include "loader/element_builder.h"

#include <new>
#include <vector>

#include "frame/context.h"
#include "loader/input_reader.h"
#include "loader/lexer.h"
#include "loader/text_reader.h"
#include "store/records.h"

namespace qm {
namespace {

// One element being read: what an invocation of XMLELEMENT keeps.
struct ElementFrame {
  NodeRecord record;       // the element's record, written by its parent when it ends
  uint32_t record_at = 0;  // where that record goes
  uint32_t last_child = 0;
  uint32_t last_attr = 0;
  bool in_content = false;
  bool seen = false;
  bool done = false;
};

void check(LoadState& ls, uint32_t status) {
  if (status != 0) load_fail(ls);
}

// An attribute: its name, its value, and its record appended at the cursor.
void read_attribute(LoadState& ls, ElementFrame& f) {
  Context& c = *ls.context;
  scan_name(ls);
  if (!intern_name(ls)) return;
  c.node_buf = NodeRecord{0, c.node_cursor + kRecordSize, c.lookup_slot, kAttribute};
  read_attr_value(ls);
  c.node_buf.value = c.text_cursor;
  if (f.record.value == 0) f.record.value = c.node_cursor;
  f.last_attr = c.node_cursor;
  check(ls, append_node_at_cursor());
}

// Closes the element's chain: on its last child element, or else on its
// last attribute (still in node_buf, as no child built another since).
uint32_t end_element(LoadState& ls, const ElementFrame& f) {
  Context& c = *ls.context;
  if (f.last_child == 0 && f.last_attr != 0) {
    c.node_buf.next = 0;
    check(ls, write_node(f.last_attr, c.node_buf));
  }
  if (f.last_child != 0) check(ls, end_chain(f.last_child));
  return f.last_child;
}

// One token of the element on top; a child element pushes its frame.
void step(LoadState& ls, std::vector<ElementFrame>& stack) {
  Context& c = *ls.context;
  ElementFrame& f = stack.back();
  next_token(ls, f.in_content);
  switch (ls.token) {
    case kTokenName: {
      f.seen = true;
      f.in_content = false;  // back in the start-tag state until the next '>'
      if (!intern_name(ls)) break;
      const uint32_t child_at = c.node_cursor;
      c.node_cursor += kRecordSize;
      if (f.record.value == 0) f.record.value = child_at;
      ElementFrame child;
      child.record = NodeRecord{0, 0, c.lookup_slot, kElement};
      child.record_at = child_at;
      stack.push_back(child);  // f is not used past this point
      return;
    }
    case kTokenCdata:
      f.seen = true;
      f.record.value = c.text_cursor;
      f.record.type = kCdata;
      break;
    case kTokenOther:
      f.seen = true;
      if (f.in_content) {
        read_text(ls);
        f.record.value = c.text_cursor;
        f.record.type = kData;
      } else {
        read_attribute(ls, f);
      }
      break;
    case kTokenSlash:
      if (f.in_content) {
        scan_name(ls);  // the end tag's name, not compared with the element's
        skip_rest_of_name(ls);
        next_token(ls, f.in_content);
        f.seen = true;
      } else if (f.seen && ls.cur_char == kEndTagMark) {
        scan_name(ls);  // its '>' is left for the enclosing element
        skip_rest_of_name(ls);
      }
      f.done = true;
      break;
    case kTokenGt:
      f.in_content = true;
      break;
    default:
      break;
  }
  f.record.next = c.node_cursor;
}

}  // namespace

uint32_t build_element(LoadState& ls, NodeRecord& record) {
  Context& c = *ls.context;
  std::vector<ElementFrame> stack;
  try {
    stack.emplace_back();
    stack.back().record = record;
    for (;;) {
      ElementFrame& f = stack.back();
      if (!f.done && ls.token != kTokenEnd) {
        step(ls, stack);
        continue;
      }
      const uint32_t last_child = end_element(ls, f);
      if (stack.size() == 1) {
        record = f.record;
        return last_child;
      }
      const ElementFrame child = f;
      stack.pop_back();
      ElementFrame& parent = stack.back();
      check(ls, write_node(child.record_at, child.record));
      parent.last_child = child.record_at;
      parent.record.next = c.node_cursor;
    }
  } catch (const std::bad_alloc&) {
    load_fail(ls);
    ls.token = kTokenEnd;
    record = stack.empty() ? record : stack.front().record;
    return 0;
  }
}

}  // namespace qm
