#include "writer/line_text.h"

#include <bit>
#include <cstring>

#include "platform/charset.h"
#include "writer/line_buffer.h"

namespace qm {
namespace {

// Texts go into the line in pieces of this many bytes, so that the line
// grows with what it holds and never by a text's worst case at once.
constexpr size_t kPiece = 4096;
constexpr size_t kEscapeMax = 6;  // &quot;
static_assert(kPiece * kEscapeMax <= kLineStart / 2);

struct EscapeTable {
  bool stop[256] = {};
  constexpr EscapeTable() {
    for (const uint8_t c : {uint8_t{'&'}, uint8_t{'<'}, uint8_t{'>'}, uint8_t{'"'}}) stop[c] = true;
  }
};
constexpr EscapeTable kEscapes;

size_t put_reference(uint8_t c, uint8_t* dst) {
  switch (c) {
    case '&': std::memcpy(dst, "&amp;", 5); return 5;
    case '<': std::memcpy(dst, "&lt;", 4); return 4;
    case '>': std::memcpy(dst, "&gt;", 4); return 4;
    default: std::memcpy(dst, "&quot;", 6); return 6;
  }
}

// Bytes that need no reference, copied or converted.
size_t put_plain(const uint8_t* src, size_t length, bool convert, uint8_t* dst) {
  if (convert) return sbcs_to_utf8(src, length, dst);
  std::memcpy(dst, src, length);
  return length;
}

// Eight bytes at a time: a mask with the high bit set in each byte of `x`
// that equals `b` (exact for the lowest such byte, which is all we use).
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;
inline uint64_t bytes_equal(uint64_t x, uint8_t b) {
  const uint64_t y = x ^ (kOnes * b);
  return (y - kOnes) & ~y & kHighs;
}
inline uint64_t specials_in(uint64_t x) {
  return bytes_equal(x, '&') | bytes_equal(x, '<') | bytes_equal(x, '>') | bytes_equal(x, '"');
}
// Index of the first byte flagged in a non-zero mask of eight loaded bytes.
inline size_t first_flagged(uint64_t mask) {
  if constexpr (std::endian::native == std::endian::little) return std::countr_zero(mask) / 8;
  return std::countl_zero(mask) / 8;
}

// Where the next byte that needs a reference is, or `length`.
size_t next_special(const uint8_t* src, size_t length) {
  size_t in = 0;
  for (; in + 8 <= length; in += 8) {
    uint64_t x;
    std::memcpy(&x, src + in, 8);
    if (const uint64_t m = specials_in(x)) return in + first_flagged(m);
  }
  while (in < length && !kEscapes.stop[src[in]]) ++in;
  return in;
}

// One piece of text into dst, which holds kEscapeMax bytes per input byte;
// returns the bytes produced.  Without conversion the plain bytes are copied
// eight at a time as they are scanned.
size_t escape_piece(const uint8_t* src, size_t length, bool convert, uint8_t* dst) {
  size_t in = 0, out = 0;
  if (convert) {
    while (in < length) {
      const size_t end = in + next_special(src + in, length - in);
      out += sbcs_to_utf8(src + in, end - in, dst + out);
      in = end;
      if (in < length) out += put_reference(src[in++], dst + out);
    }
    return out;
  }
  while (in + 8 <= length) {
    uint64_t x;
    std::memcpy(&x, src + in, 8);
    std::memcpy(dst + out, &x, 8);
    const uint64_t m = specials_in(x);
    if (m == 0) {
      in += 8, out += 8;
      continue;
    }
    const size_t k = first_flagged(m);
    in += k, out += k;
    out += put_reference(src[in++], dst + out);
  }
  for (; in < length; ++in) {
    if (kEscapes.stop[src[in]]) {
      out += put_reference(src[in], dst + out);
    } else {
      dst[out++] = src[in];
    }
  }
  return out;
}

}  // namespace

void put_name_by_pieces(LineBuffer& line, const NameEntry* name, bool convert) {
  for (size_t at = 0; at < name->length; at += kPiece) {
    const size_t n = name->length - at < kPiece ? name->length - at : kPiece;
    line_advance(line, put_plain(name->bytes + at, n, convert, line_room(line, utf8_capacity(n))));
  }
}

void put_escaped(LineBuffer& line, const uint8_t* text, size_t length, bool convert) {
  while (length > 0) {
    const size_t n = length < kPiece ? length : kPiece;
    line_advance(line, escape_piece(text, n, convert, line_room(line, n * kEscapeMax)));
    text += n, length -= n;
  }
}

void put_raw(LineBuffer& line, const uint8_t* text, size_t length) {
  while (length > 0) {
    const size_t n = length < kPiece ? length : kPiece;
    line_put(line, text, n);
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
