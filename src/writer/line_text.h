// What the serialiser puts into a line besides its fixed markup: names and
// texts, escaped and converted to UTF-8 as the tree and the kind of text ask.
// Names and texts read a word or more past their end: names have padding
// after them, and the text heap slack after its capacity.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/byte_search.h"
#include "platform/bytes.h"
#include "platform/charset.h"
#include "store/names.h"
#include "writer/line_buffer.h"
#include "writer/save_state.h"
#include "writer/saved_names.h"

namespace qm {

// The room a name takes in a line (converted when `convert`).
inline size_t name_room(const SavedName* name, bool convert) {
  if (name == nullptr) return 0;
  return (convert && !name->ascii ? utf8_capacity(name->length) : name->length) + kWideSlack;
}
// A name (nothing for no entry), converted when `convert` and not plain
// ASCII.  The room of name_room must have been made.
void put_converted_name(LineCursor& line, const NameEntry& name);
inline void put_name(LineCursor& line, const SavedName* name, bool convert) {
  if (name == nullptr) return;
  if (convert && !name->ascii) return put_converted_name(line, *name->entry);
  if (name->length <= 16) {
    std::memcpy(line.out, name->head, 16);
  } else {
    copy_wide(line.out, name->entry->bytes, name->length);  // reads into the padding
  }
  line.out += name->length;
}

// The bytes escaped in attribute values (& < > " and TAB, LF, CR, which a
// reader would turn into spaces) and in data (& < > ", and TAB and CR, which
// a reader keeps only as references), made once for a save: the stops of
// the word-at-a-time scan (with SSE2, EscapeCandidates below stands for both).
struct Escapes {
  StopBytes<7> in_values{'&', '<', '>', '"', '\t', '\n', '\r'};
  StopBytes<6> in_data{'&', '<', '>', '"', '\t', '\r'};
};

// Character data (`data`) or an attribute value: & < > " become &amp;
// &lt; &gt; &quot;, TAB &#9;, CR &#13;, in values LF &#10; as well, and the
// rest is converted when `convert` (and not plain ASCII).  Makes its own room.
void put_escaped(LineCursor& line, const uint8_t* text, size_t length, bool convert, bool data, const Escapes& e);

// The same for a short text at `out`, with its room (escaped_room) made by
// the caller together with what goes around it: one room check for the
// lot.  Returns the end of what it put.
constexpr size_t kShortText = 4096;
constexpr size_t escaped_room(size_t length) { return length * 6 + kWideSlack; }
// put_escaped_short's work for any text.
uint8_t* put_escaped_piece(uint8_t* out, const uint8_t* text, size_t length, bool convert, bool data,
                           const Escapes& e);

#if defined(QUILLMAR_SSE2)
// The bytes that may need a reference, as a set of stops for copy_to_stop:
// three tests instead of one for each byte, passing every byte up to CR
// (TAB, LF and CR, and a few controls that need none), " and & (0x22, 0x26:
// alike but for bit 2), < and > (0x3C, 0x3E: alike but for bit 1).
struct EscapeCandidates {
  static __m128i hits(__m128i v) {
    const __m128i controls = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x0D)), v);
    const __m128i quote_amp = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(0x04)), _mm_set1_epi8(0x26));
    const __m128i angles = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(0x02)), _mm_set1_epi8(0x3E));
    return _mm_or_si128(controls, _mm_or_si128(quote_amp, angles));
  }
  static __m128i flagged(__m128i v) { return v; }  // the bytes above 0x7F
};
#endif

inline uint8_t* put_escaped_short(uint8_t* out, const uint8_t* text, size_t length, bool convert, bool data,
                                  const Escapes& e) {
#if defined(QUILLMAR_SSE2)
  // Most texts are a few plain bytes: one word tells, and is the copy
  // (two for a text of up to 32, whose room holds them both).
  if (length != 0 && length <= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    const uint32_t high = convert ? static_cast<uint32_t>(_mm_movemask_epi8(v)) : 0;
    const uint32_t stops = static_cast<uint32_t>(_mm_movemask_epi8(EscapeCandidates::hits(v)));
    if (((stops | high) & ((1u << length) - 1)) == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
      return out + length;
    }
  } else if (length > 16 && length <= 32) {
    static_assert(escaped_room(17) >= 32);
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16));
    const uint32_t high = convert ? static_cast<uint32_t>(_mm_movemask_epi8(v)) |
                                        static_cast<uint32_t>(_mm_movemask_epi8(w)) << 16
                                  : 0;
    const uint32_t stops = static_cast<uint32_t>(_mm_movemask_epi8(EscapeCandidates::hits(v))) |
                           static_cast<uint32_t>(_mm_movemask_epi8(EscapeCandidates::hits(w))) << 16;
    const uint32_t inside = length == 32 ? 0xFFFFFFFFu : (1u << length) - 1;
    if (((stops | high) & inside) == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), w);
      return out + length;
    }
  }
#endif
  return put_escaped_piece(out, text, length, convert, data, e);
}

// Character data as put_escaped writes it, after a reference for a white
// space that starts it (a reader drops white space at the start of data).
// Makes its own room.
void put_data(LineCursor& line, const uint8_t* text, size_t length, bool convert, const Escapes& e);
// The same for data of up to kShortText bytes at `out`, with the room of
// data_room made by the caller; returns the end of what it put.
constexpr size_t data_room(size_t length) { return 5 + escaped_room(length); }
inline uint8_t* put_short_data(uint8_t* out, const uint8_t* text, size_t length, bool convert, const Escapes& e) {
  if (length != 0 && (text[0] == ' ' || text[0] == '\r' || text[0] == '\n')) {
    std::memcpy(out, text[0] == ' ' ? "&#32;" : text[0] == '\r' ? "&#13;" : "&#10;", 5);
    out += 5;
    ++text, --length;
  }
  return put_escaped_short(out, text, length, convert, true, e);
}

// Bytes as they are.  Makes its own room.
void put_raw(LineCursor& line, const uint8_t* text, size_t length);

// True when `text` can stand between <![CDATA[ and ]]> and load back as it
// is: a reader ends the section at the first ]], so the text may not hold
// ]] nor end with ].
bool fits_cdata(const uint8_t* text, size_t length);

}  // namespace qm
