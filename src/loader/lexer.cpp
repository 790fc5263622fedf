#include "loader/lexer.h"

#include "frame/context.h"
#include "loader/input_reader.h"
#include "loader/markup.h"
#include "frame/tree_registers.h"

namespace qm {
namespace {

// Spaces, CR, LF and TAB straight from the buffer: they never make a token.
void skip_blanks(LoadState& ls) {
  const uint8_t *p, *end;
  while (input_span(ls, &p, &end)) {
    while (p != end && is_blank(*p)) ++p;
    input_consume_to(ls, p);
    if (p != end) return;
  }
}

}  // namespace

void scan_name(LoadState& ls) {
  Context& c = *ls.context;
  int ch = ls.cur_char;
  uint32_t n = 0, hash = 0;
  uint8_t bits = 0;  // every byte ORed: below 0x80 for an ASCII name
  if (ch != kEndOfInput) {
    // The first character is stored without a test, a marker as its code.
    c.name_buf[n++] = static_cast<uint8_t>(ch);
    hash = name_hash_step(hash, static_cast<uint8_t>(ch));
    bits = static_cast<uint8_t>(ch);
    for (;;) {
      const uint8_t *p, *end;
      if (ls.look_ahead == kEmptySlot && input_span(ls, &p, &end)) {
        // Straight from the buffer while nothing is pushed back.
        while (p != end && n < kNameMax && !ends_name_byte(*p)) {
          c.name_buf[n++] = *p;
          hash = name_hash_step(hash, *p);
          bits |= *p;
          ++p;
        }
        input_consume_to(ls, p);
        if (p == end) continue;
        ch = read_char(ls);  // a delimiter, or the 129th byte
        break;
      }
      ch = take_char(ls);
      // A "<" ends the name like the other delimiters; markup after it is
      // recognised when it is read again.
      if (ends_name(ch) || n == kNameMax) break;
      c.name_buf[n++] = static_cast<uint8_t>(ch);
      hash = name_hash_step(hash, static_cast<uint8_t>(ch));
      bits |= static_cast<uint8_t>(ch);
    }
  }
  ls.name_ascii = bits < 0x80;
  c.name_len = static_cast<uint16_t>(n);
  c.name_buf[n] = 0;
  ls.name_hash = hash;
  ls.cur_char = ch;
  ls.look_ahead = ch;
}

void skip_rest_of_name(LoadState& ls) {
  int ch = ls.cur_char;
  if (ends_name(ch)) return;
  ls.look_ahead = kEmptySlot;  // the pushed-back byte is part of the name
  do {
    ch = take_char(ls);
  } while (!ends_name(ch));
  ls.cur_char = ch;
  ls.look_ahead = ch;
}

int next_significant(LoadState& ls) {
  for (;;) {
    int ch = take_char(ls);
    if (ch == '<') {
      const int after = read_char(ls);
      if (after == '!') {
        ch = markup_declaration(ls);
        if (ch == kSkipped) continue;
      } else if (after == '/') {
        ch = kEndTagMark;
      } else if (after == '?') {
        begin_processing_instruction(ls);
        continue;
      } else if (after == kEndOfInput) {
        ch = kEndOfInput;  // a "<" as the last byte is the end of the input
      } else {
        ls.cur_char = after;
        scan_name(ls);
        ch = kStartTagMark;
      }
    }
    if (dialect::is(ch, dialect::kLineBreakOrTab)) continue;
    ls.cur_char = ch;
    if (ls.awaiting.empty() || !feed_markup(ls, ch)) {
      ls.cur_char = ch;
      return ch;
    }
  }
}

void next_token(LoadState& ls, bool in_content) {
  int ch;
  do {
    if (ls.look_ahead == kEmptySlot) {
      skip_blanks(ls);
      // The common case, a plain byte after the blanks, needs no more.
      if (ls.input_pos != ls.input_fill && ls.input[ls.input_pos] != '<') {
        ch = ls.cur_char = ls.input[ls.input_pos++];
        break;
      }
    }
    ch = next_significant(ls);
  } while (ch == ' ');
  ls.token = token_of(ch, in_content);
  if (ch == '/' && !in_content) next_significant(ls);  // normally the '>' of "/>", not examined
}

}  // namespace qm
