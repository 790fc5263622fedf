#include "loader/element_builder.h"

#include <new>
#include <vector>

#include "frame/context.h"
#include "loader/input_reader.h"
#include "loader/lexer.h"
#include "loader/element_frame.h"
#include "loader/load_notes.h"
#include "loader/node_output.h"
#include "loader/plain_markup.h"
#include "loader/text_reader.h"
#include "frame/tree_registers.h"
#include "store/text_attributes.h"

namespace qm {
namespace {

// An attribute: its name, its value, and its record appended at the cursor.
void read_attribute(LoadState& ls, ElementFrame& f) {
  Context& c = *ls.context;
  scan_name(ls);
  if (!intern_name(ls)) return;
  const uint16_t slot = c.lookup_slot;
  if (repeats_attribute(ls, f, slot, c.node_cursor)) note(ls, sites::kDuplicateAttribute, c.name_len + 1);
  read_attr_value(ls);
  const uint32_t at = c.node_cursor;
  if (!reserve_record_at_cursor(ls, at)) return;
  append_attribute(ls, f, at, slot, c.text_cursor);
  c.node_cursor = at + kRecordSize;
}

// Character data of an element in its content: the first, or more of it
// after markup that ended a piece (more is added to the text read so far).
void read_element_text(LoadState& ls, ElementFrame& f, ContentStart start, int first) {
  Context& c = *ls.context;
  const uint32_t entry = start == ContentStart::kAfterSection ? c.text_cursor : f.record.value;
  if (holds_text(f.record) && start == ContentStart::kText)
    start = f.record.type == kCdata ? ContentStart::kMoreSection : ContentStart::kMoreText;
  f.record.type = read_content(ls, start, first, entry);
  f.record.value = c.text_cursor;
}

// The end tag of an element in its content, read to its '>'.
void read_end_tag(LoadState& ls, ElementFrame& f) {
  scan_name(ls);  // the end tag's name, not compared with the element's
  note_end_tag(ls, f.record.name_slot);  // before the rest of a cut name is read over
  skip_rest_of_name(ls);
  next_token(ls, true);
  f.seen = true;
}

// One token of the element on top; a child element pushes its frame.
void step(LoadState& ls, std::vector<ElementFrame>& stack) {
  Context& c = *ls.context;
  ElementFrame& f = stack.back();
  const bool content = f.in_content || f.had_child;
  next_token(ls, content);
  switch (ls.token) {
    case kTokenName: {
      if (holds_text(f.record))  // the child is out of reach
        note(ls, sites::kChildAfterText, c.name_len);
      if (!intern_name(ls)) break;
      const uint32_t child_at = c.node_cursor;
      if (!reserve_record_at_cursor(ls, child_at)) break;
      c.node_cursor += kRecordSize;
      push_child(stack, child_at, c.lookup_slot, names_entry(c.lookup_slot));  // f is stale now
      return;
    }
    case kTokenCdata:
      f.seen = true;
      if (f.had_child) {
        note(ls, sites::kSectionBesideChildren);
      } else if (holds_text(f.record)) {
        f.record.value = c.text_cursor;  // a section after text that could not go on
        f.record.type = kCdata;
      } else {
        read_element_text(ls, f, ContentStart::kAfterSection, 0);
      }
      break;
    case kTokenOther:
      f.seen = true;
      if (f.had_child) {
        skip_text(ls);
      } else if (f.in_content) {
        read_element_text(ls, f, ContentStart::kText, ls.cur_char);
      } else {
        read_attribute(ls, f);
      }
      break;
    case kTokenQuote:
    case kTokenEquals:
    case kTokenGt:
      // In content these start character data; in a start tag a '>' ends it.
      if (f.in_content && !f.had_child) {
        f.seen = true;
        read_element_text(ls, f, ContentStart::kText, ls.cur_char);
      } else if (ls.token == kTokenGt) {
        f.in_content = true;
      }
      break;
    case kTokenSlash:
      if (content) {
        read_end_tag(ls, f);
      } else if (f.seen && ls.cur_char == kEndTagMark) {
        scan_name(ls);  // its '>' is left for the enclosing element
        skip_rest_of_name(ls);
      }
      f.done = true;
      break;
    default:
      break;
  }
  f.record.next = c.node_cursor;
}

}  // namespace

void link_text_attributes(LoadState& ls, const ElementFrame& f) {
  if (!set_text_attributes(*ls.tree, f.record_at, f.first_attr)) load_fail(ls);
}

uint32_t build_element(LoadState& ls, NodeRecord& record, uint32_t record_at) {
  Context& c = *ls.context;
  std::vector<ElementFrame> stack;
  try {
    stack.emplace_back();
    stack.back().record = record;
    stack.back().record_at = record_at;
    stack.back().name = names_entry(record.name_slot);
    for (;;) {
      ElementFrame& f = stack.back();
      if (!f.done && ls.token != kTokenEnd) {
        if (!read_plain_markup(ls, stack)) step(ls, stack);
        continue;
      }
      if (stack.size() == 1) {
        const uint32_t last_child = end_element(ls, f);
        record = f.record;
        return last_child;
      }
      close_child(ls, stack, c.node_cursor);
    }
  } catch (const std::bad_alloc&) {
    load_fail(ls);
    ls.token = kTokenEnd;
    record = stack.empty() ? record : stack.front().record;
    return 0;
  }
}

}  // namespace qm
