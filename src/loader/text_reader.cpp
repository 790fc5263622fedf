#include "loader/text_reader.h"

#include <cstring>

#include "frame/context.h"
#include "loader/entity_expansion.h"
#include "loader/input_reader.h"
#include "loader/lexer.h"
#include "loader/load_notes.h"
#include "loader/markup.h"
#include "loader/reference.h"
#include "loader/text_entry.h"
#include "platform/charset.h"
#include "frame/tree_registers.h"
#include "store/node_record.h"
#include "store/tree.h"

namespace qm {
namespace {

constexpr int kGoOn = -1;        // nothing left over: reading goes on from the input

// After '&': stores the character the reference stands for, the expansion
// of the entity it names, or the reference as written when it names none
// that the loader expands.  A literal '&' is stored with the bytes after it
// that were looked at; the byte that ended its reach is returned to be read
// as it stands, and so is the end of input.  Otherwise kGoOn.  `in_value`:
// the reference stands in an attribute value.
int read_reference(LoadState& ls, bool in_value) {
  uint8_t bytes[kReferenceNameMax];
  uint32_t n = 0;
  int ch = kGoOn;
  while (n < kReferenceNameMax) {
    ch = read_char(ls);
    if (ch == kEndOfInput) break;
    bytes[n++] = static_cast<uint8_t>(ch);
    if (ends_reference_reach(ch)) break;
  }
  ReferenceRead r = read_reference_at(bytes, bytes + n);
  if (r.kind == ReferenceRead::kCharacter) {
    append_character(ls, r.character);
    return kGoOn;
  }
  if (r.kind == ReferenceRead::kAsWritten) {
    // The name between the '&' and the ';': an entity of the document's
    // own, expanded, or none that the loader expands.
    const std::string_view name(reinterpret_cast<const char*>(bytes), r.length - 1);
    Entity* e = ls.entities.find(name);
    if (e != nullptr && expand_entity(ls, *e, in_value) != Expansion::kKept) return kGoOn;
    note(ls, sites::kReference);
  }
  if (r.kind == ReferenceRead::kUnfinished) r.length = n;  // the input ended
  append_byte(ls, '&');
  append_input(ls, bytes, r.length);
  if (r.length < n && r.kind == ReferenceRead::kLiteral) return bytes[r.length];
  return ch == kEndOfInput ? kEndOfInput : kGoOn;
}

// Markup inside character data, after its '<': a comment or a processing
// instruction is passed over and a CDATA section copied in (true: the data
// goes on after it); anything else is left unread (false).  *section tells
// which it was.
bool read_markup_in_text(LoadState& ls, bool* section) {
  *section = false;
  // The common case, a tag: the byte after the '<' is in the buffer and
  // starts no comment, section or instruction.
  if (ls.input_pos < ls.input_fill && ls.input_pos >= 1 && !opens_other_markup(ls.input[ls.input_pos])) {
    --ls.input_pos;
    return false;
  }
  if (next_is(ls, "!--")) {
    note(ls, sites::kComment);
    skip_comment(ls);
    return true;
  }
  if (next_is(ls, "![CDATA[")) {
    copy_cdata_section(ls);
    *section = true;
    return true;
  }
  if (next_is(ls, "?")) {
    note(ls, sites::kInstruction);
    skip_to_instruction_end(ls, false);
    return true;
  }
  static const uint8_t kLess = '<';
  input_unread(ls, &kLess, 1);
  return false;
}

constexpr uint32_t kRawNameMax = 4 * kNameMax;  // 128 characters of up to 4 bytes

// One character of a name at raw[0..n) in the tree's form: the bytes it
// gives into out (up to 4), their number in *produced; returns the raw
// bytes it takes.
size_t convert_name_character(const LoadState& ls, const uint8_t* raw, size_t n, uint8_t* out, size_t* produced) {
  uint32_t cp;
  if (!ls.tree_utf8) {
    // A UTF-8 document in a single-byte tree: '_' where the set has no
    // character (a '?' would make a saved name a processing instruction).
    const size_t k = utf8_decode(raw, n, &cp);
    const int byte = k == 0 ? -1 : sbcs_byte_of(cp);
    out[0] = byte < 0 ? '_' : static_cast<uint8_t>(byte);
    *produced = 1;
    return k == 0 ? 1 : k;
  }
  const size_t k = input_is_utf8(ls) ? utf8_decode(raw, n, &cp) : 0;
  if (k != 0) {
    std::memcpy(out, raw, k);
    *produced = k;
    return k;
  }
  *produced = utf8_repair(raw, 1, out);  // a single-byte character
  return 1;
}

// The name in name_buf converted to the tree's form, cut at 128 bytes on a
// character's boundary.  A name cut at 128 bytes as read is read on first,
// since its converted form may be shorter; what does not fit is put back
// to be read as what follows the name.
void convert_name(LoadState& ls) {
  Context& c = *ls.context;
  uint8_t raw[kRawNameMax + 4];
  size_t n = c.name_len;
  std::memcpy(raw, c.name_buf, n);
  // The delimiter (a space too: look_ahead holds what ended the name), or
  // the 129th byte of a cut name.
  int last = ls.look_ahead;
  if (n == kNameMax && !ends_name(last)) {
    raw[n++] = static_cast<uint8_t>(last);
    last = kGoOn;
    while (n < kRawNameMax) {
      const int ch = read_char(ls);
      if (ends_name(ch)) {
        last = ch;
        break;
      }
      raw[n++] = static_cast<uint8_t>(ch);
    }
  }
  // 1 when the delimiter was read: the name began n bytes before it.
  const uint32_t taken_delimiter = last != kGoOn && last != kEndOfInput;
  size_t in = 0, out = 0;
  while (in < n) {
    uint8_t one[4];
    size_t produced;
    const size_t taken = convert_name_character(ls, raw + in, n - in, one, &produced);
    if (out + produced > kNameMax) break;
    if (one[0] == '_' && produced == 1 && raw[in] != '_')
      note_name_character(ls, raw + in, n - in, static_cast<uint32_t>(n) + taken_delimiter, static_cast<uint32_t>(in));
    std::memcpy(c.name_buf + out, one, produced);
    in += taken, out += produced;
  }
  c.name_len = static_cast<uint16_t>(out);
  c.name_buf[out] = 0;
  if (in == n) {
    ls.cur_char = ls.look_ahead = last == kGoOn ? kEmptySlot : last;
    return;
  }
  note(ls, sites::kNameCut, static_cast<uint32_t>(n) + taken_delimiter);
  if (last != kGoOn && last != kEndOfInput) raw[n++] = static_cast<uint8_t>(last);
  input_unread(ls, raw + in, static_cast<uint32_t>(n - in));
  ls.look_ahead = kEmptySlot;
  ls.cur_char = raw[in];
}

}  // namespace

uint8_t read_content(LoadState& ls, ContentStart start, int first, uint32_t entry) {
  bool text = start != ContentStart::kAfterSection;  // a piece that is no section was read
  bool opened = false;
  if (start == ContentStart::kMoreText) opened = reopen_entry(ls, entry, false);
  // A section's bytes are as read (mending a UTF-8 tree's again changes nothing).
  if (start == ContentStart::kMoreSection || start == ContentStart::kAfterSection) opened = reopen_entry(ls, entry, true);
  if (!opened) begin_entry(ls);
  // After a section, white space is kept only when more content follows it.
  uint32_t blank_from = text ? kNoCharacter : entry_length(ls);
  int ch = text ? first : read_char(ls);
  for (;;) {
    if (ch == kEndOfInput) break;
    if (ch == '<') {
      bool section;
      if (!read_markup_in_text(ls, &section)) break;
      if (section && !text) blank_from = entry_length(ls);
      ch = read_char(ls);
      continue;
    }
    if (blank_from != kNoCharacter && !is_blank(ch)) {
      blank_from = kNoCharacter;
      text = true;
    }
    if (ch == '&') {
      ch = read_reference(ls, false);
      if (ch != kGoOn) continue;
    } else if (ch == '\t') {
      append_tab(ls);
    } else if (ch == '\r' && ls.tree_utf8) {
      append_line_end(ls, '\n');
    } else {
      const uint8_t byte = static_cast<uint8_t>(ch);
      append_input(ls, &byte, 1);
    }
    if (blank_from != kNoCharacter) {
      ch = read_char(ls);  // white space after a section, a character at a time
    } else {
      ch = copy_run(ls, ls.tree_utf8 ? static_cast<const StopSet&>(kTextStopsXml) : kTextStops);
    }
  }
  if (blank_from != kNoCharacter) truncate_entry(ls, blank_from);
  const uint8_t type = text ? kData : kCdata;
  end_entry(ls, type == kData || ls.tree_utf8);
  ls.cur_char = ch;
  ls.look_ahead = kEmptySlot;
  return type;
}

void skip_text(LoadState& ls) {
  note(ls, sites::kTextBesideChildren);
  const uint8_t *p, *end;
  while (input_span(ls, &p, &end)) {
    const void* q = std::memchr(p, '<', static_cast<size_t>(end - p));
    if (q != nullptr) {
      input_consume_to(ls, static_cast<const uint8_t*>(q));
      return;
    }
    input_consume_to(ls, end);
  }
}

void read_value_body(LoadState& ls, int quote) {
  const bool xml = ls.tree_utf8;
  const StopSet& stops = quote == '\''
                             ? (xml ? static_cast<const StopSet&>(kSingleQuotedStopsXml) : kSingleQuotedStops)
                             : (xml ? static_cast<const StopSet&>(kDoubleQuotedStopsXml) : kDoubleQuotedStops);
  if (quote != '\'') quote = '"';
  begin_entry(ls);
  int ch = copy_run(ls, stops);
  while (ch != quote && ch != kEndOfInput) {
    if (ch == '&') {
      ch = read_reference(ls, true);
      if (ch != kGoOn) continue;
    } else if (xml && ch == '\r') {
      append_line_end(ls, ' ');
    } else if (xml && (ch == '\t' || ch == '\n')) {
      append_byte(ls, ' ');
    } else {
      const uint8_t byte = static_cast<uint8_t>(ch);  // left over from a literal '&'
      append_input(ls, &byte, 1);
    }
    ch = copy_run(ls, stops);
  }
  end_entry(ls, true);
  ls.cur_char = ch;
}

void read_attr_value(LoadState& ls) {
  next_token(ls, false);
  next_token(ls, false);
  read_value_body(ls, ls.cur_char);
}

bool intern_name(LoadState& ls) {
  Context& c = *ls.context;
  uint32_t status;
  if (!ls.name_ascii && (ls.tree_utf8 || input_is_utf8(ls))) {
    convert_name(ls);
    status = names_intern(c.name_buf, c.name_len);
  } else {
    if (c.name_len == kNameMax && !ends_name(ls.look_ahead)) note(ls, sites::kNameCut, kNameMax + 1);
    status = names_intern_hashed(c.name_buf, c.name_len, ls.name_hash);
  }
  if (status != 0) load_fail(ls);
  return status == 0;
}

}  // namespace qm
