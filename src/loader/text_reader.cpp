#include "loader/text_reader.h"

#include <cstring>

#include "frame/context.h"
#include "loader/input_reader.h"
#include "loader/lexer.h"
#include "loader/text_entry.h"
#include "platform/charset.h"
#include "store/names.h"
#include "store/tree.h"

namespace qm {
namespace {

constexpr int kStoredAsRead = -1;  // decode_entity stored the reference itself
constexpr int kEntityMax = 24;     // name bytes and the ';'

constexpr StopSet kTextStops("<&\t");
constexpr StopSet kValueStops("\"&");

bool is(const uint8_t* name, int length, const char* word) {
  return static_cast<size_t>(length) == std::strlen(word) && std::memcmp(name, word, static_cast<size_t>(length)) == 0;
}

// After "&": up to 24 characters to the ';'.  A known name gives its
// character, any other a ';'.  Without a ';' in time, or at the end of the
// input, the '&' and what was read are stored as read (kStoredAsRead).
int decode_entity(LoadState& ls, bool tabs_as_spaces) {
  uint8_t name[kEntityMax];
  int length = 0;
  for (;;) {
    const int ch = length < kEntityMax ? read_char(ls) : kEndOfInput;
    if (ch == ';') break;
    if (ch == kEndOfInput) {
      append_byte(ls, '&');
      for (int i = 0; i < length; ++i) {
        if (tabs_as_spaces && name[i] == '\t') {
          append_tab(ls);
        } else {
          append_byte(ls, name[i]);
        }
      }
      return kStoredAsRead;
    }
    name[length++] = static_cast<uint8_t>(ch);
  }
  if (is(name, length, "lt")) return '<';
  if (is(name, length, "gt")) return '>';
  if (is(name, length, "quot")) return '"';
  if (is(name, length, "amp")) return '&';
  return ';';
}

}  // namespace

void read_text(LoadState& ls) {
  int ch = ls.cur_char;
  if (ls.look_ahead != kEmptySlot) {
    ch = ls.look_ahead;
    ls.look_ahead = kEmptySlot;
  }
  begin_entry(ls);
  while (ch != '<' && ch != kEndOfInput) {
    if (ch == '&') ch = decode_entity(ls, true);
    if (ch == '\t') {
      append_tab(ls);
    } else if (ch != kStoredAsRead) {
      append_byte(ls, static_cast<uint8_t>(ch));
    }
    ch = copy_run(ls, kTextStops);
  }
  end_entry(ls, true);
  ls.cur_char = ch;
  ls.look_ahead = ch;
}

void read_value_body(LoadState& ls) {
  begin_entry(ls);
  int ch;
  while ((ch = copy_run(ls, kValueStops)) == '&') {
    ch = decode_entity(ls, false);
    if (ch != kStoredAsRead) append_byte(ls, static_cast<uint8_t>(ch));
  }
  end_entry(ls, true);
  ls.cur_char = ch;
}

void read_attr_value(LoadState& ls) {
  next_token(ls, false);
  next_token(ls, false);
  read_value_body(ls);
}

bool intern_name(LoadState& ls) {
  Context& c = *ls.context;
  uint32_t status;
  if (ls.tree->utf8 == 1 && !ls.name_ascii) {
    // A character without a single-byte form becomes '_' (a '?' would make
    // the name a processing instruction when the tree is saved).
    c.name_len = static_cast<uint16_t>(utf8_to_sbcs(c.name_buf, c.name_len, c.name_buf, '_'));
    c.name_buf[c.name_len] = 0;
    status = names_intern(c.name_buf, c.name_len);
  } else {
    status = names_intern_hashed(c.name_buf, c.name_len, ls.name_hash);
  }
  if (status != 0) load_fail(ls);
  return status == 0;
}

}  // namespace qm
