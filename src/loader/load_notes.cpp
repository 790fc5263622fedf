// The notes that are kept: where each construct began, and its detail,
// quoted from the block of the input in hand.
#include "loader/load_notes.h"

#include <cstring>
#include <string_view>

#include "frame/context.h"
#include "frame/text_out.h"
#include "frame/tree_registers.h"
#include "loader/load_places.h"
#include "loader/text_entry.h"
#include "platform/charset.h"
#include "store/tree.h"

namespace qm {
namespace {

constexpr size_t kQuoteMax = kDetailMax - 1;
constexpr uint32_t kByteMark = 0x80000000;  // a value that is a byte starting no UTF-8 sequence

// A note's detail, written in place: at most kDetailMax - 1 bytes, cut with
// "..." on a character's boundary.
TextOut detail_of(KeptNote& note) { return TextOut(note.detail, kQuoteMax, kDetailForm); }
void end_detail(const TextOut& detail, KeptNote& note) {
  note.detail[detail.length()] = '\0';
  note.detail_length = static_cast<uint8_t>(detail.length());
}

// Takes bytes from b[i] on into the quote, until it ends or the block does
// (it stays open then, unless the document ends there too).
void take(QuoteRun& q, const InputBlock& b, int64_t i) {
  const size_t end_length = q.quote.end != nullptr ? std::strlen(q.quote.end) : 0;
  for (; i < b.fill; ++i) {
    if (q.n == q.max) {
      q.state = QuoteRun::kCut;
      return;
    }
    const uint8_t byte = b[i];
    const bool blank = byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n';
    if (blank && byte >= '\n' && byte <= '\r' && q.quote.end == nullptr && q.quote.stop == 0) {
      q.state = QuoteRun::kWhole;  // a quote to the end of the line
      return;
    }
    if (q.quote.stop != 0 && byte == static_cast<uint8_t>(q.quote.stop)) {
      q.state = QuoteRun::kWhole;
      return;
    }
    if (byte < 0x20 && !blank) {  // a byte 0 or a control: the quote stops short
      q.state = QuoteRun::kCut;
      return;
    }
    // White space, line ends too, is one space: a quote is one line.
    if (blank && q.n > 0 && q.text[q.n - 1] == ' ') continue;
    q.text[q.n++] = blank ? ' ' : static_cast<char>(byte);
    if (end_length != 0 && q.n >= end_length && std::memcmp(q.text + q.n - end_length, q.quote.end, end_length) == 0) {
      q.state = QuoteRun::kWhole;
      return;
    }
  }
  if (b.last) q.state = q.quote.end == nullptr ? QuoteRun::kWhole : QuoteRun::kCut;
}

// The detail of a quote as far as it got: "..." where the document went on.
void finish(const QuoteRun& q, KeptNote& note) {
  size_t n = q.n;
  if (q.quote.stop != 0)
    while (n > 0 && q.text[n - 1] == ' ') --n;  // a text's blanks before the markup that ends it
  TextOut detail = detail_of(note);
  detail.add(std::string_view(q.text, n));
  if (q.state != QuoteRun::kWhole) detail.cut();
  if (q.quote.then != nullptr) detail.add(q.quote.then);
  end_detail(detail, note);
}

// Quotes the construct at b[from] into the note's detail, at most `max`
// bytes of it; a quote that the block's end cuts short stays open for the
// next block.
void quote_into(LoadState& ls, const InputBlock& b, int64_t from, Quote quote, uint32_t max, KeptNote& note) {
  QuoteRun q;
  q.quote = quote;
  q.max = max;
  take(q, b, from < b.first() ? b.first() : from > b.fill ? b.fill : from);
  finish(q, note);
  if (q.state == QuoteRun::kOpen) ls.report->open_quote = OpenQuote{&note, b.start + b.fill, q};
}

// Where the construct `from` describes began, as an index of the block: at
// the last of its `seek` bytes before the input's place (the first byte at
// hand when they are not there).
int64_t start_of(const InputBlock& b, From from) {
  if (from.seek == nullptr) return b.at - from.back;
  const int64_t length = static_cast<int64_t>(std::strlen(from.seek));
  const int64_t end = b.at > b.fill ? b.fill : b.at;
  const int64_t floor = end - static_cast<int64_t>(from.back) < b.first() ? b.first() : end - from.back;
  for (int64_t i = end - length; i >= floor; --i) {
    int64_t k = 0;
    while (k < length && b[i + k] == static_cast<uint8_t>(from.seek[k])) ++k;
    if (k == length) return i;
  }
  return floor;
}

KeptNote& next_kept(LoadState& ls, NoteKind kind, const InputBlock& b, int64_t at) {
  LoadReport& r = *ls.report;
  KeptNote& note = r.kept_notes[r.kept++];
  note.kind = static_cast<uint8_t>(kind);
  note.spot = spot_in(ls, b, at);
  return note;
}

// A name of the tree as it may stand in a detail: in the document's UTF-8
// when a single-byte tree converted it.
void add_name(const LoadState& ls, uint16_t slot, TextOut& out) {
  const NameEntry* e = names_entry(slot);
  if (e == nullptr) return;
  if (ls.tree_utf8 || !input_is_utf8(ls)) {
    out.add(e->view());
    return;
  }
  uint8_t utf8[utf8_capacity(kNameMax)];
  const size_t n = sbcs_to_utf8(e->bytes, e->length, utf8);
  out.add(std::string_view(reinterpret_cast<const char*>(utf8), n));
}

void add_character(uint32_t value, TextOut& out) {
  if ((value & kByteMark) != 0) {
    out.add("byte 0x");
    out.add_hex(value & 0xFF, 2);
    return;
  }
  out.add("U+");
  out.add_hex(value, value > 0xFFFF ? 6 : 4);
}

bool is_text_boundary(uint8_t byte) { return byte == '<' || byte == '>' || byte == '"' || byte == '\''; }

// Counts a note; true while it is one of those kept.
bool count_note(LoadState& ls) {
  LoadReport& r = *ls.report;
  ++r.notes;
  return r.kept < kNotesKept;
}

void keep_note(LoadState& ls, NoteKind kind, From from, Quote quote) {
  const InputBlock b = input_block(ls);
  const int64_t at = start_of(b, from);
  KeptNote& note = next_kept(ls, kind, b, at);
  quote_into(ls, b, at, quote, quote.then != nullptr ? kQuoteMax / 2 : kQuoteMax, note);
}


void keep_character(LoadState& ls, uint32_t value, From from) {
  const InputBlock b = input_block(ls);
  KeptNote& note = next_kept(ls, NoteKind::kCharacterReplaced, b, start_of(b, from));
  TextOut detail = detail_of(note);
  add_character(value, detail);
  detail.add(" stored as ?");
  end_detail(detail, note);
}

void keep_name_character(LoadState& ls, const uint8_t* bytes, size_t left, From from) {
  const InputBlock b = input_block(ls);
  KeptNote& note = next_kept(ls, NoteKind::kCharacterReplaced, b, start_of(b, from));
  uint32_t cp;
  const size_t k = utf8_decode(bytes, left, &cp);
  TextOut detail = detail_of(note);
  add_character(k == 0 ? kByteMark | bytes[0] : cp, detail);
  detail.add(" stored as _ in a name");
  end_detail(detail, note);
}

void keep_replaced_text(LoadState& ls) {
  // The text just converted ends at the input's place (behind a value's
  // closing quote); its first character without a single-byte form is
  // found again in the block, from the markup or quote before the text.
  const InputBlock b = input_block(ls);
  int64_t end = b.at > b.fill ? b.fill : b.at;
  if (end > 0 && (b.bytes[end - 1] == '"' || b.bytes[end - 1] == '\'')) --end;
  int64_t begin = end;
  while (begin > 0 && !is_text_boundary(b.bytes[begin - 1])) --begin;
  int64_t found = end;
  uint32_t value = 0;
  for (int64_t i = begin; i < end;) {
    if (b.bytes[i] < 0x80) {
      ++i;
      continue;
    }
    uint32_t cp;
    const size_t k = utf8_decode(b.bytes + i, static_cast<size_t>(end - i), &cp);
    if (k == 0 || sbcs_byte_of(cp) < 0) {
      found = i;
      value = k == 0 ? kByteMark | b.bytes[i] : cp;
      break;
    }
    i += static_cast<int64_t>(k);
  }
  KeptNote& note = next_kept(ls, NoteKind::kCharacterReplaced, b, found);
  TextOut detail = detail_of(note);
  if (found == end) {
    detail.add("a character");
  } else {
    add_character(value, detail);
  }
  detail.add(" stored as ?");
  end_detail(detail, note);
}

void keep_encoding(LoadState& ls, From from, const char* read_as) {
  // The value stands between the closing quote just read and the same
  // quote before it.
  const InputBlock b = input_block(ls);
  const int64_t closing = b.at - from.back;
  int64_t at = closing;
  if (closing >= 0 && closing < b.fill && (b.bytes[closing] == '"' || b.bytes[closing] == '\'')) {
    const uint8_t quote = b.bytes[closing];
    while (at > 0 && b.bytes[at - 1] != quote) --at;
  }
  KeptNote& note = next_kept(ls, NoteKind::kEncodingReadAsAnother, b, at);
  uint32_t length = 0;
  const uint8_t* value = entry_bytes(ls, &length);
  TextOut detail = detail_of(note);
  detail.add("\"");
  detail.add(std::string_view(reinterpret_cast<const char*>(value), length > 40 ? 40 : length));
  if (length > 40) detail.cut();
  detail.add("\" read as ");
  detail.add(read_as);
  end_detail(detail, note);
}

void keep_cut_short(LoadState& ls, uint16_t element_slot) {
  const InputBlock b = input_block(ls);
  const bool nul = ls.cur_char == 0;  // a byte 0 where a token starts ends the document
  KeptNote& note = next_kept(ls, NoteKind::kDocumentCutShort, b, nul ? b.at - 1 : b.at);
  TextOut detail = detail_of(note);
  detail.add(nul ? "a byte 0 ends it inside <" : "the file ends inside <");
  add_name(ls, element_slot, detail);
  detail.add(">");
  end_detail(detail, note);
}

// "</b> closes <a>": the end tag as its name was read (at most 36 bytes of
// it), then the element.  The tag's name was just scanned: its '<' stands
// "</", the name's bytes and the delimiter read after them (none at the
// end of the input) back, never more than 131 bytes.
void keep_stray_end_tag(LoadState& ls, uint16_t element_slot) {
  const InputBlock b = input_block(ls);
  const uint32_t name_len = ls.context->name_len;  // the end tag's mark and the name
  const int64_t back = int64_t{name_len} + 1 + (ls.cur_char == kEndOfInput ? 0 : 1);
  KeptNote& note = next_kept(ls, NoteKind::kStrayEndTag, b, b.at - back);
  const Context& c = *ls.context;
  constexpr size_t kTagQuote = 36;
  char quoted[kTagQuote];
  size_t n = 0;
  quoted[n++] = '<';
  quoted[n++] = '/';
  bool whole = c.name_len < kNameMax;  // a name of 128 bytes may go on
  for (uint32_t i = 1; i < c.name_len; ++i) {  // after the end tag's mark
    if (c.name_buf[i] < 0x20 || n == kTagQuote) {  // a control would break the line
      whole = false;
      break;
    }
    quoted[n++] = static_cast<char>(c.name_buf[i]);
  }
  TextOut detail = detail_of(note);
  detail.add(std::string_view(quoted, n));
  if (whole) {
    detail.add(">");
  } else {
    detail.cut();
  }
  detail.add(" closes <");
  add_name(ls, element_slot, detail);
  detail.add(">");
  end_detail(detail, note);
}

// The first n bytes of a and b are alike: in words, the last of them
// overlapping the one before, as end tags' names are mostly short.
bool same_bytes(const uint8_t* a, const uint8_t* b, size_t n) {
  const auto same = [&](size_t at, size_t width) {
    uint64_t x = 0, y = 0;
    std::memcpy(&x, a + at, width);
    std::memcpy(&y, b + at, width);
    return x == y;
  };
  if (n >= 8) {
    for (size_t i = 0; i + 8 < n; i += 8)
      if (!same(i, 8)) return false;
    return same(n - 8, 8);
  }
  if (n >= 4) return same(0, 4) && same(n - 4, 4);
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

bool end_tag_converted_matches(const LoadState& ls, const NameEntry& element) {
  if (!ls.tree_utf8 && !input_is_utf8(ls)) return false;  // its bytes were taken as they stand
  const Context& c = *ls.context;
  const uint8_t* raw = c.name_buf + 1;  // after the end tag's mark
  const size_t length = c.name_len == 0 ? 0 : c.name_len - 1u;
  uint8_t converted[kNameMax];
  size_t n = 0;
  bool cut = c.name_len == kNameMax;  // the end tag's name may go on past what was kept
  for (size_t i = 0; i < length;) {
    uint8_t one[4];
    size_t produced = 1, taken = 1;
    uint32_t cp;
    const size_t k = utf8_decode(raw + i, length - i, &cp);
    if (!ls.tree_utf8) {
      const int byte = k == 0 ? -1 : sbcs_byte_of(cp);
      one[0] = byte < 0 ? '_' : static_cast<uint8_t>(byte);
      taken = k == 0 ? 1 : k;
    } else if (k != 0 && input_is_utf8(ls)) {
      std::memcpy(one, raw + i, k);
      produced = taken = k;
    } else {
      produced = utf8_repair(raw + i, 1, one);
    }
    if (n + produced > kNameMax) {
      cut = true;
      break;
    }
    std::memcpy(converted + n, one, produced);
    n += produced;
    i += taken;
  }
  if (cut ? n > element.length : n != element.length) return false;
  return same_bytes(element.bytes, converted, n);
}

// An end tag whose bytes are not the element's name: one converted as the
// element's name was may be alike; else it is a stray end tag.
__attribute__((noinline, cold)) void check_other_end_tag(LoadState& ls, const NameEntry* e, uint16_t element_slot) {
  if (e != nullptr && !ls.name_ascii && end_tag_converted_matches(ls, *e)) return;
  if (count_note(ls)) keep_stray_end_tag(ls, element_slot);
}

}  // namespace

void note_end_tag(LoadState& ls, uint16_t element_slot) {
  const Context& c = *ls.context;
  const NameTable* t = c.names;
  const NameEntry* e =
      t != nullptr && element_slot != 0 && element_slot <= t->slots.size() ? t->slots[element_slot - 1] : nullptr;
  const uint32_t kept = c.name_len == 0 ? 0 : c.name_len - 1u;
  if (e != nullptr && (e->length == kept || (c.name_len == kNameMax && e->length > kept)) &&
      same_bytes(e->bytes, c.name_buf + 1, kept))
    return;
  check_other_end_tag(ls, e, element_slot);
}

void keep_failure(LoadState& ls, From from, Quote quote) {
  const InputBlock b = input_block(ls);
  const int64_t at = start_of(b, from);
  KeptNote& where = ls.report->where;
  where.spot = spot_in(ls, b, at);
  quote_into(ls, b, at, quote, kQuoteMax, where);
}

void take_open_quote(LoadState& ls) {
  OpenQuote& open = ls.report->open_quote;
  if (open.note == nullptr) return;
  const InputBlock b = input_block(ls);
  if (b.start < open.resume_at) return;  // the note's own block is still in hand
  if (b.start == open.resume_at && !ls.replaying) {
    take(open.run, b, 0);
    finish(open.run, *open.note);
    if (open.run.state == QuoteRun::kOpen) {
      open.resume_at = b.start + b.fill;
      return;
    }
  }
  open.note = nullptr;
}

void note(LoadState& ls, const NoteSite& site, uint32_t back) {
  if (!count_note(ls)) return;
  From from = site.from;
  from.back = from.back > UINT32_MAX - back ? UINT32_MAX : from.back + back;
  keep_note(ls, site.kind, from, site.quote);
}

void note_character(LoadState& ls, uint32_t value, From from) {
  if (count_note(ls)) keep_character(ls, value, from);
}

void note_name_character(LoadState& ls, const uint8_t* bytes, size_t left, uint32_t name_back, uint32_t at) {
  LoadReport& r = *ls.report;
  const uint64_t name_at = input_offset(ls) - name_back;
  if (name_at == r.last_name_noted) return;
  r.last_name_noted = name_at;
  if (count_note(ls)) keep_name_character(ls, bytes, left, bytes_back(name_back - at));
}

void note_replaced_text(LoadState& ls) {
  if (count_note(ls)) keep_replaced_text(ls);
}

bool keeps_notes(const LoadState& ls) { return ls.report->kept < kNotesKept; }

void count_unkept_note(LoadState& ls) { ++ls.report->notes; }

void note_encoding(LoadState& ls, const char* read_as) {
  if (count_note(ls)) keep_encoding(ls, bytes_back(1), read_as);
}

void note_cut_short(LoadState& ls, uint16_t element_slot) {
  LoadReport& r = *ls.report;
  if (r.cut_short_noted) return;
  r.cut_short_noted = true;
  if (count_note(ls)) keep_cut_short(ls, element_slot);
}

}  // namespace qm
