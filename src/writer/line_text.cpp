#include "writer/line_text.h"

#include <bit>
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
// the byte itself.
struct Reference {
  char text[8];
  uint8_t length;
};
struct References {
  Reference of[256];
};
constexpr References references(bool data) {
  References r{};
  for (int c = 0; c < 256; ++c) r.of[c].text[0] = static_cast<char>(c), r.of[c].length = 1;
  const auto set = [&r](uint8_t c, const char* text) {
    r.of[c] = Reference{};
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
    std::memcpy(dst, r.text, sizeof r.text);  // within the wide slack
    dst += r.length;
    p = s + 1;
  }
}

#if defined(QUILLMAR_SSE2)
// escape_piece for a text that needs no conversion, 16 bytes a step: each
// candidate of a step is written from the one test of its 16 bytes, with
// the plain bytes before it, so that a text full of references makes no
// scan for each.  Hands a step with a byte to convert to escape_piece.
template <size_t N>
uint8_t* escape_words(const uint8_t* text, size_t length, bool convert, const StopBytes<N>& stops_of_piece,
                      const References& refs, uint8_t* dst) {
  const uint8_t* p = text;
  const uint8_t* end = text + length;
  for (; p < end; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const size_t left = static_cast<size_t>(end - p);
    const uint32_t inside = left < 16 ? (1u << left) - 1 : 0xFFFF;
    if (convert && (static_cast<uint32_t>(_mm_movemask_epi8(v)) & inside) != 0) {
      return escape_piece(p, left, convert, stops_of_piece, refs, dst);
    }
    uint32_t stops = static_cast<uint32_t>(_mm_movemask_epi8(EscapeCandidates::hits(v))) & inside;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
    if (stops == 0) {
      dst += left < 16 ? left : 16;
      continue;
    }
    size_t taken = 0;  // bytes of the step written
    do {
      const size_t at = static_cast<size_t>(std::countr_zero(stops));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + taken)));
      dst += at - taken;
      const Reference& r = refs.of[p[at]];
      std::memcpy(dst, r.text, sizeof r.text);  // within the wide slack
      dst += r.length;
      taken = at + 1;
      stops &= stops - 1;
    } while (stops != 0);
    const size_t step = left < 16 ? left : 16;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + taken)));
    dst += step - taken;
  }
  return dst;
}
#endif

}  // namespace

void put_converted_name(LineCursor& line, const NameEntry& name) {
  line.out += sbcs_to_utf8(name.bytes, name.length, line.out);
}

uint8_t* put_escaped_piece(uint8_t* out, const uint8_t* text, size_t length, bool convert, bool data,
                           const Escapes& e) {
#if defined(QUILLMAR_SSE2)
  return data ? escape_words(text, length, convert, e.in_data, kInData, out)
              : escape_words(text, length, convert, e.in_values, kInValues, out);
#else
  return data ? escape_piece(text, length, convert, e.in_data, kInData, out)
              : escape_piece(text, length, convert, e.in_values, kInValues, out);
#endif
}

void put_escaped(LineCursor& line, const uint8_t* text, size_t length, bool convert, bool data, const Escapes& e) {
  while (length > 0) {
    const size_t n = length < kPiece ? length : kPiece;
    line.room(escaped_room(n));
    line.out = put_escaped_short(line.out, text, n, convert, data, e);
    text += n, length -= n;
  }
}

void put_data(LineCursor& line, const uint8_t* text, size_t length, bool convert, const Escapes& e) {
  if (length <= kShortText) {
    line.room(data_room(length));
    line.out = put_short_data(line.out, text, length, convert, e);
    return;
  }
  line.room(5);
  if (text[0] == ' ' || text[0] == '\r' || text[0] == '\n') {
    line.out = put_short_data(line.out, text, 1, convert, e);
    ++text, --length;
  }
  put_escaped(line, text, length, convert, true, e);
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
