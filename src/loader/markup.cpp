#include "loader/markup.h"

#include <cstring>
#include <new>

#include "frame/context.h"
#include "loader/input_reader.h"
#include "loader/lexer.h"
#include "loader/load_notes.h"
#include "loader/text_entry.h"
#include "loader/text_reader.h"
#include "platform/charset.h"
#include "platform/heap.h"
#include "store/tree.h"

namespace qm {
namespace {

bool name_is(const Context& c, const char* word) {
  return c.name_len == std::strlen(word) && std::memcmp(c.name_buf, word, c.name_len) == 0;
}

// A pseudo-attribute's value.  How the encoding is read was decided from
// the document's first bytes (input_decoder.h); an encoding read otherwise
// than it says is noted here, at its value.
void read_declared_value(LoadState& ls, int quote) {
  read_value_body(ls, quote);
  Context& c = *ls.context;
  to_upper(c.name_buf, c.name_len);
  if (ls.failed || !name_is(c, "ENCODING") || ls.encoding_note == nullptr) return;
  note_encoding(ls, ls.encoding_note);
  ls.encoding_note = nullptr;
}

// After "<!DOCTYPE": up to its '>', over quoted strings and an internal
// subset in [...] with the comments and processing instructions in it.
void skip_doctype(LoadState& ls) {
  int quote = 0;
  bool subset = false;
  for (;;) {
    const int ch = read_char(ls);
    if (ch == kEndOfInput) return;
    if (quote != 0) {
      if (ch == quote) quote = 0;
    } else if (ch == '"' || ch == '\'') {
      quote = ch;
    } else if (!subset) {
      if (ch == '>') return;
      subset = ch == '[';
    } else if (ch == ']') {
      subset = false;
    } else if (ch == '<') {
      if (next_is(ls, "!--")) {
        skip_comment(ls);
      } else if (next_is(ls, "?")) {
        skip_to_instruction_end(ls, false);
      }
    }
  }
}

// The section's bytes, stored as read; the lexer's CDATA token follows.
void read_cdata(LoadState& ls) {
  ls.look_ahead = kEmptySlot;
  begin_entry(ls);
  copy_cdata_section(ls);
  end_entry(ls, false);
}

// A processing instruction whose target is in name_buf, its delimiter in
// look_ahead: skipped to its "?>", which may close right after the target.
void skip_instruction(LoadState& ls) {
  const Context& c = *ls.context;
  const int delimiter = ls.look_ahead;
  ls.look_ahead = kEmptySlot;
  note(ls, sites::kInstructionAfterTarget, c.name_len);
  const bool question = c.name_len != 0 && c.name_buf[c.name_len - 1] == '?';
  if (delimiter == kEndOfInput || (question && delimiter == '>')) return;
  skip_to_instruction_end(ls, delimiter == '?');  // a '?' as the 129th byte of a long target
}

}  // namespace

bool next_is(LoadState& ls, const char* word) {
  uint8_t read[16];
  uint32_t n = 0;
  for (; word[n] != 0; ++n) {
    const int ch = read_char(ls);
    if (ch == static_cast<uint8_t>(word[n])) {
      read[n] = static_cast<uint8_t>(ch);
      continue;
    }
    if (ch != kEndOfInput) read[n++] = static_cast<uint8_t>(ch);
    input_unread(ls, read, n);
    return false;
  }
  return true;
}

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

void skip_to_instruction_end(LoadState& ls, bool question) {
  const uint8_t *p, *end;
  while (input_span(ls, &p, &end)) {
    if (question && *p == '>') {
      input_consume_to(ls, p + 1);
      return;
    }
    const void* q = std::memchr(p, '?', static_cast<size_t>(end - p));
    question = q != nullptr;
    input_consume_to(ls, q != nullptr ? static_cast<const uint8_t*>(q) + 1 : end);
  }
}

void copy_cdata_section(LoadState& ls) {
  for (;;) {
    int ch = copy_run(ls, ls.tree_utf8 ? static_cast<const StopSet&>(kSectionStopsXml) : kSectionStops);
    if (ch == kEndOfInput) return;
    if (ch == '\t') {
      append_tab(ls);
      continue;
    }
    if (ch == '\r') {
      append_line_end(ls, '\n');
      continue;
    }
    // A run of ']': the section ends at "]]>", and the ']' before the last
    // two are its text.
    uint32_t brackets = 1;
    while ((ch = read_char(ls)) == ']') ++brackets;
    if (ch == '>' && brackets >= 2) {
      for (uint32_t i = 2; i < brackets; ++i) append_byte(ls, ']');
      return;
    }
    for (uint32_t i = 0; i < brackets; ++i) append_byte(ls, ']');
    if (ch == kEndOfInput) return;
    if (ch == '\t') {
      append_tab(ls);
    } else if (ch == '\r' && ls.tree_utf8) {
      append_line_end(ls, '\n');
    } else {
      const uint8_t byte = static_cast<uint8_t>(ch);
      append_input(ls, &byte, 1);
    }
  }
}

int markup_declaration(LoadState& ls) {
  ls.look_ahead = kEmptySlot;
  if (next_is(ls, "--")) {
    note(ls, sites::kComment);
    skip_comment(ls);
    return kSkipped;
  }
  if (next_is(ls, "[CDATA[")) {
    read_cdata(ls);
    return kCdataMark;
  }
  if (ls.in_prologue && next_is(ls, "DOCTYPE")) {
    note(ls, sites::kDoctype);
    skip_doctype(ls);
    return kSkipped;
  }
  return read_char(ls);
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
        to_upper(ls.context->name_buf, ls.context->name_len);
        // Only the document's first construct is its declaration; an
        // "<?xml" anywhere else is an instruction like any other.
        if (name_is(*ls.context, "XML") && ls.declaration_pending) {
          ls.declaration_pending = false;
          top = Awaiting::kPseudoName;
        } else {
          ls.awaiting.pop_back();
          skip_instruction(ls);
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
        read_declared_value(ls, ch);
        top = Awaiting::kPseudoName;
        return true;
      case Awaiting::kQuoteSkip:
        read_declared_value(ls, ch);  // the character after the '/', as an attribute's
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
