// References: what the bytes after an '&' make of it.  The plain-markup
// loop reads them where they stand in the buffer and the token code from
// the bytes it gathered; both decide here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "loader/dialect.h"

namespace qm {

// A reference's name is looked for in this many bytes after its '&': a
// ';' among them ends it, and so does a byte that cannot be in a name
// sooner (the '&' is then a literal one).  Names are thus at most 23
// characters long.
constexpr int kReferenceNameMax = 24;
constexpr uint32_t kNoCharacter = 0xFFFFFFFF;

// A byte at which the search for a reference's ';' stops.
constexpr bool ends_reference_reach(int ch) { return dialect::is(ch, dialect::kReferenceStop); }

struct ReferenceRead {
  enum Kind : uint8_t {
    kUnfinished,  // the bytes ran out before the reference was decided
    kCharacter,   // it stands for `character`; `length` bytes through its ';'
    kAsWritten,   // it names no character and is kept as written; `length` bytes through its ';'
    kLiteral,     // no reference: the '&' is literal, and so are the `length` bytes after it
  };
  Kind kind = kUnfinished;
  uint32_t length = 0;
  uint32_t character = kNoCharacter;
};

// The character a reference's name (the bytes between '&' and ';') stands
// for: one of the five named ones or a numeric one; kNoCharacter for any
// other.
uint32_t reference_character(const uint8_t* name, int length);
// A character XML allows in a document (TAB, LF, CR and from U+0020 on,
// but for the surrogates, U+FFFE and U+FFFF).
bool is_document_character(uint32_t cp);

// What the bytes [name, end) after an '&' make of it.  A literal '&' is
// followed by its `length` bytes and then, when fewer than
// kReferenceNameMax, by the byte that ended its reach.
ReferenceRead read_any_reference_at(const uint8_t* name, const uint8_t* end);
// The same, with the named ones, which most are, tried in line first.
inline ReferenceRead read_reference_at(const uint8_t* name, const uint8_t* end) {
  if (end - name >= 5) {
    if (std::memcmp(name, "lt;", 3) == 0 || std::memcmp(name, "gt;", 3) == 0)
      return {ReferenceRead::kCharacter, 3, name[0] == 'l' ? uint32_t{'<'} : uint32_t{'>'}};
    if (std::memcmp(name, "amp;", 4) == 0) return {ReferenceRead::kCharacter, 4, '&'};
    if (std::memcmp(name, "quot;", 5) == 0) return {ReferenceRead::kCharacter, 5, '"'};
  }
  return read_any_reference_at(name, end);
}

}  // namespace qm
