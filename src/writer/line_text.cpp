#include "writer/line_text.h"

#include <cstring>

#include "platform/charset.h"
#include "store/names.h"
#include "store/records.h"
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
  constexpr EscapeTable() { stop['&'] = stop['<'] = stop['>'] = stop['"'] = true; }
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

// One piece of text into dst; returns the bytes produced.
size_t escape_piece(const uint8_t* src, size_t length, bool convert, uint8_t* dst) {
  size_t in = 0, out = 0;
  while (in < length) {
    const size_t start = in;
    while (in < length && !kEscapes.stop[src[in]]) ++in;
    if (in > start) {
      if (convert) {
        out += sbcs_to_utf8(src + start, in - start, dst + out);
      } else {
        std::memcpy(dst + out, src + start, in - start);
        out += in - start;
      }
    }
    if (in < length) out += put_reference(src[in++], dst + out);
  }
  return out;
}

}  // namespace

void put_name(uint16_t name_slot) {
  const NameEntry* e = names_entry(name_slot);
  if (e == nullptr) return;
  const bool convert = ctx().save.utf8;
  for (size_t at = 0; at < e->length; at += kPiece) {
    const size_t n = e->length - at < kPiece ? e->length - at : kPiece;
    if (convert) {
      line_advance(sbcs_to_utf8(e->bytes + at, n, line_room(utf8_capacity(n))));
    } else {
      line_put(e->bytes + at, n);
    }
  }
}

void put_escaped(const uint8_t* text, size_t length, bool convert) {
  while (length > 0) {
    const size_t n = length < kPiece ? length : kPiece;
    line_advance(escape_piece(text, n, convert, line_room(n * kEscapeMax)));
    text += n, length -= n;
  }
}

void put_raw(const uint8_t* text, size_t length) {
  while (length > 0) {
    const size_t n = length < kPiece ? length : kPiece;
    line_put(text, n);
    text += n, length -= n;
  }
}

const uint8_t* text_of(uint32_t value, uint32_t* length) {
  *length = 0;
  if (value == 0) return nullptr;
  return text_bytes(value, length);
}

bool fits_cdata(const uint8_t* text, size_t length) {
  if (length == 0) return true;
  if (text[length - 1] == ']') return false;
  for (const uint8_t* p = text; (p = static_cast<const uint8_t*>(std::memchr(p, ']', length - (p - text)))) != nullptr;) {
    if (p + 1 < text + length && p[1] == ']') return false;
    ++p;
  }
  return true;
}

}  // namespace qm
