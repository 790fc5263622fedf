#include "loader/markup.h"

#include <cstring>
#include <new>

#include "frame/context.h"
#include "loader/input_reader.h"
#include "loader/lexer.h"
#include "loader/text_entry.h"
#include "loader/text_reader.h"
#include "platform/charset.h"
#include "platform/heap.h"
#include "store/tree.h"

namespace qm {
namespace {

constexpr StopSet kCdataStops("]\t");

bool name_is(const char* word) {
  const Context& c = ctx();
  return c.name_len == std::strlen(word) && std::memcmp(c.name_buf, word, c.name_len) == 0;
}

// Up to and including "--", then one character more (the '>'), unexamined.
void skip_comment(LoadState& ls) {
  bool dash = false;
  const uint8_t *p, *end;
  while (input_span(ls, &p, &end)) {
    while (p != end) {
      const bool is_dash = *p++ == '-';
      if (is_dash && dash) {
        input_consume_to(ls, p);
        read_char(ls);
        return;
      }
      dash = is_dash;
    }
    input_consume_to(ls, p);
  }
}

// Up to and including the next '?', then one character more.
void skip_processing_instruction(LoadState& ls) {
  const uint8_t *p, *end;
  while (input_span(ls, &p, &end)) {
    const void* q = std::memchr(p, '?', static_cast<size_t>(end - p));
    if (q != nullptr) {
      input_consume_to(ls, static_cast<const uint8_t*>(q) + 1);
      read_char(ls);
      return;
    }
    input_consume_to(ls, end);
  }
}

// The section's bytes up to "]]", stored unconverted, each TAB as four
// spaces; the '>' after "]]" is left for the lexer.
void read_cdata(LoadState& ls) {
  ls.look_ahead = kEmptySlot;
  begin_entry(ls);
  for (;;) {
    const int ch = copy_run(ls, kCdataStops);
    if (ch == kEndOfInput) break;
    if (ch == '\t') {
      append_tab(ls);
      continue;
    }
    const int after = read_char(ls);
    if (after == ']') break;
    append_byte(ls, ']');
    if (after == kEndOfInput) break;
    if (after == '\t') {
      append_tab(ls);
    } else {
      append_byte(ls, static_cast<uint8_t>(after));
    }
  }
  end_entry(ls, false);
}

// A pseudo-attribute's value; encoding="UTF-8", in any letter case, makes
// the tree a UTF-8 one from here on.
void read_declared_value(LoadState& ls) {
  read_value_body(ls);
  Context& c = *ls.context;
  to_upper(c.name_buf, c.name_len);
  if (ls.failed || !name_is("ENCODING")) return;
  uint32_t length = 0;
  const uint8_t* value = entry_bytes(ls, &length);
  uint8_t upper[5];
  if (length != sizeof upper) return;
  std::memcpy(upper, value, sizeof upper);
  to_upper(upper, sizeof upper);
  if (std::memcmp(upper, "UTF-8", sizeof upper) == 0) ls.tree->utf8 = 1;
}

}  // namespace

int markup_declaration(LoadState& ls) {
  ls.look_ahead = kEmptySlot;
  const int ch = read_char(ls);
  if (ch == '-') {
    const int after = read_char(ls);
    if (after == '-') {
      skip_comment(ls);
      return kSkipped;
    }
    ls.look_ahead = after;
    return '-';
  }
  if (ch == '[') {
    ls.cur_char = '[';
    scan_name(ls);  // the delimiter after it is both cur_char and look_ahead
    if (!name_is("[CDATA")) return ls.cur_char;
    read_cdata(ls);
    return kCdataMark;
  }
  return ch;
}

void begin_processing_instruction(LoadState& ls) {
  try {
    ls.awaiting.push_back(Awaiting::kTarget);
  } catch (const std::bad_alloc&) {
    load_fail(ls);
  }
}

bool feed_markup(LoadState& ls, int ch) {
  for (;;) {
    Awaiting& top = ls.awaiting.back();
    switch (top) {
      case Awaiting::kTarget:
        ls.cur_char = ch;
        scan_name(ls);
        to_upper(ctx().name_buf, ctx().name_len);
        if (name_is("XML")) {
          top = Awaiting::kPseudoName;
        } else {
          ls.awaiting.pop_back();
          skip_processing_instruction(ls);
        }
        return true;
      case Awaiting::kPseudoName:
        if (ch == ' ') return true;
        if (ch == '?') {
          top = Awaiting::kClosingGt;
          return true;
        }
        if (ch == kEndOfInput) break;  // an unfinished declaration ends here
        ls.cur_char = ch;
        scan_name(ls);
        top = Awaiting::kEqualsToken;
        return true;
      case Awaiting::kEqualsToken:
        if (ch == ' ') return true;
        ls.token = token_of(ch, false);
        top = ch == '/' ? Awaiting::kEqualsSkip : Awaiting::kQuoteToken;
        return true;
      case Awaiting::kEqualsSkip:
        top = Awaiting::kQuoteToken;
        return true;
      case Awaiting::kQuoteToken:
        if (ch == ' ') return true;
        ls.token = token_of(ch, false);
        if (ch == '/') {
          top = Awaiting::kQuoteSkip;
          return true;
        }
        read_declared_value(ls);
        top = Awaiting::kPseudoName;
        return true;
      case Awaiting::kQuoteSkip:
        read_declared_value(ls);
        top = Awaiting::kPseudoName;
        return true;
      case Awaiting::kClosingGt:
        top = Awaiting::kFollowing;
        return true;
      case Awaiting::kFollowing:
        break;
    }
    ls.awaiting.pop_back();
    if (ls.awaiting.empty()) return false;
  }
}

}  // namespace qm
