#include "writer/line_text.h"

#include <cstring>

#include "platform/byte_search.h"
#include "platform/bytes.h"
#include "writer/line_buffer.h"

namespace qm {
namespace {

// Texts go into the line in pieces of this many bytes, so that the line
// grows with what it holds and never by a text's worst case at once.
constexpr size_t kPiece = kShortText;
static_assert(escaped_room(kPiece) <= kLineStart / 2);  // 6 bytes a byte: "&quot;", longer than any UTF-8 form

// What each byte is written as in a value (or in data): its reference, or
// nothing (length 0) for a byte written as it is.
struct Reference {
  char text[8];
  uint8_t length;
};
struct References {
  Reference of[256];
};
constexpr References references(bool data) {
  References r{};
  const auto set = [&r](uint8_t c, const char* text) {
    uint8_t n = 0;
    while (text[n] != 0) r.of[c].text[n] = text[n], ++n;
    r.of[c].length = n;
  };
  set('&', "&amp;");
  set('<', "&lt;");
  set('>', "&gt;");
  set('"', "&quot;");
  set('\t', "&#9;");
  set('\r', "&#13;");
  if (!data) set('\n', "&#10;");
  return r;
}
constexpr References kInValues = references(false);
constexpr References kInData = references(true);

// One piece of text into dst (kEscapeMax bytes per input byte and the wide
// slack); returns the end of what it put.  A run of plain ASCII is copied
// whole; only a run with bytes above 0x7F is converted.
template <size_t N>
uint8_t* escape_piece(const uint8_t* text, size_t length, bool convert, [[maybe_unused]] const StopBytes<N>& stops,
                      const References& refs, uint8_t* dst) {
  const uint8_t* p = text;
  const uint8_t* end = text + length;
  for (;;) {
    uint32_t high = 0;
#if defined(QUILLMAR_SSE2)
    const uint8_t* s = copy_to_stop(p, end, EscapeCandidates{}, dst, &high);  // converted over it when it must be
#else
    const uint8_t* s = copy_to_stop(p, end, stops, dst, &high);
#endif
    const size_t run = static_cast<size_t>(s - p);
    dst += convert && high != 0 ? sbcs_to_utf8(p, run, dst) : run;
    if (s == end) return dst;
    const Reference& r = refs.of[*s];
    if (r.length == 0) {
      *dst++ = *s;  // a control that stands as it is
    } else {
      std::memcpy(dst, r.text, sizeof r.text);  // within the wide slack
      dst += r.length;
    }
    p = s + 1;
  }
}

}  // namespace

void put_converted_name(LineCursor& line, const NameEntry& name) {
  line.out += sbcs_to_utf8(name.bytes, name.length, line.out);
}

void put_escaped_piece(LineCursor& line, const uint8_t* text, size_t length, bool convert, bool data,
                       const Escapes& e) {
  line.out = data ? escape_piece(text, length, convert, e.in_data, kInData, line.out)
                  : escape_piece(text, length, convert, e.in_values, kInValues, line.out);
}

void put_escaped(LineCursor& line, const uint8_t* text, size_t length, bool convert, bool data, const Escapes& e) {
  while (length > 0) {
    const size_t n = length < kPiece ? length : kPiece;
    line.room(escaped_room(n));
    put_escaped_short(line, text, n, convert, data, e);
    text += n, length -= n;
  }
}

void put_data(LineCursor& line, const uint8_t* text, size_t length, bool convert, const Escapes& e) {
  const bool is_short = length <= kShortText;
  line.room(5 + (is_short ? escaped_room(length) : 0));
  if (length != 0 && (text[0] == ' ' || text[0] == '\r' || text[0] == '\n')) {
    if (text[0] == ' ') {
      line.put("&#32;");
    } else {
      line.put(text[0] == '\r' ? "&#13;" : "&#10;");
    }
    ++text, --length;
  }
  if (is_short) {
    put_escaped_short(line, text, length, convert, true, e);
  } else {
    put_escaped(line, text, length, convert, true, e);
  }
}

void put_raw(LineCursor& line, const uint8_t* text, size_t length) {
  while (length > 0) {
    const size_t n = length < kPiece ? length : kPiece;
    line.room(n + kWideSlack);
    copy_wide(line.out, text, n);
    line.out += n;
    text += n, length -= n;
  }
}

bool fits_cdata(const uint8_t* text, size_t length) {
  if (length == 0) return true;
  if (text[length - 1] == ']') return false;
  const uint8_t* end = text + length;
  for (const uint8_t* p = text; (p = static_cast<const uint8_t*>(std::memchr(p, ']', end - p))) != nullptr; ++p)
    if (p + 1 < end && p[1] == ']') return false;
  return true;
}

}  // namespace qm
