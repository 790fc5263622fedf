// The characters of the dialect the loader reads, in one table, and the
// rules built on it: what ends a name, a reference or a run of text, what
// is blank, and what a TAB stores.  The plain-markup loop and the token
// code both ask here, so a document reads the same whichever of them reads
// a construct.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/byte_search.h"

namespace qm {

// A character is a byte (0 to 255) or one of these values above the byte
// range, so raw bytes 3, 5 and 6 in a document stay data.  The low byte of
// each is the code a name stores when a marker starts it.
constexpr int kEndOfInput = 0x100;
constexpr int kEndTagMark = 0x103;    // "</" was read
constexpr int kStartTagMark = 0x105;  // "<" and a name were read; the name is in name_buf
constexpr int kCdataMark = 0x106;     // a CDATA section was read and stored
constexpr int kEmptySlot = ' ';       // look_ahead holding a space is empty

namespace dialect {

enum Class : uint8_t {
  kNameEnd = 1 << 0,         // ends a name: space, CR, LF, TAB, < > = " ' [ /
  kBlank = 1 << 1,           // space, TAB, CR, LF: between tokens, never one
  kLineBreakOrTab = 1 << 2,  // CR, LF, TAB: the lexer passes over them
  // Ends the search for a reference's ';': the ';' itself, or a byte that
  // cannot be in a reference's name (a blank, < & " ' >).
  kReferenceStop = 1 << 3,
};

struct Table {
  uint8_t of[256] = {};
  constexpr Table() {
    mark(" <>=\"'[/\r\n\t", kNameEnd);
    mark(" \t\r\n", kBlank);
    mark("\r\n\t", kLineBreakOrTab);
    mark(" \t\r\n<&\"'>;", kReferenceStop);
  }
  constexpr void mark(const char* bytes, Class c) {
    for (; *bytes != 0; ++bytes) of[static_cast<uint8_t>(*bytes)] |= c;
  }
};
inline constexpr Table kTable;

// True when `ch`, a byte or a marker, is in class `c`; markers are in none.
constexpr bool is(int ch, Class c) { return ch >= 0 && ch < 256 && (kTable.of[ch] & c) != 0; }
constexpr bool byte_is(uint8_t b, Class c) { return (kTable.of[b] & c) != 0; }

// The bytes below 64 of a class as the bits of a word: the hot tests of
// names and blanks need no load from the table.
constexpr uint64_t low_bits(Class c) {
  uint64_t bits = 0;
  for (int b = 0; b < 64; ++b)
    if ((kTable.of[b] & c) != 0) bits |= uint64_t{1} << b;
  return bits;
}
inline constexpr uint64_t kLowNameEnds = low_bits(kNameEnd);
inline constexpr uint64_t kLowBlanks = low_bits(kBlank);

}  // namespace dialect

// A name ends at a delimiter or at the end of the input.
constexpr bool ends_name(int ch) { return ch == kEndOfInput || dialect::is(ch, dialect::kNameEnd); }
constexpr bool ends_name_byte(uint8_t b) {
  return b < 64 ? ((dialect::kLowNameEnds >> b) & 1) != 0 : dialect::byte_is(b, dialect::kNameEnd);
}
// The blanks are all below 64 (checked below).
constexpr bool is_blank(int ch) { return ch >= 0 && ch < 64 && ((dialect::kLowBlanks >> ch) & 1) != 0; }
// After '<', a '!' or a '?' opens markup that is no tag: a comment, a
// CDATA section, a declaration or a processing instruction.
constexpr bool opens_other_markup(int ch) { return ch == '!' || ch == '?'; }
// A TAB in character data and in CDATA sections is stored as four spaces;
// in a value it stays a TAB.
inline constexpr uint8_t kTabAsSpaces[4] = {' ', ' ', ' ', ' '};
inline uint8_t* put_tab(uint8_t* dst) {
  std::memcpy(dst, kTabAsSpaces, sizeof kTabAsSpaces);
  return dst + sizeof kTabAsSpaces;
}

// A list of the bytes that stop a run of ordinary ones, in the two forms
// the scans take: a table of 256 for the token path's byte at a time, and
// the wide scans' StopBytes.  Both come from the one list of bytes, which
// are the template's arguments so that the wide form's registers are
// constants wherever it is made.  A wide form with Controls flags the
// control bytes too (StopBytes).
struct StopSet {
  bool stop[256] = {};
};
template <char... Bytes>
struct StopList : StopSet {
  template <bool Controls = false>
  using Wide = StopBytes<sizeof...(Bytes), Controls>;
  constexpr StopList() { ((stop[static_cast<uint8_t>(Bytes)] = true), ...); }
  template <bool Controls = false>
  static Wide<Controls> wide() {
    return Wide<Controls>(Bytes...);
  }
};

// Character data stops at markup, a reference and a TAB; a value at its
// quote and a reference; a CDATA section at a ']' and a TAB.
inline constexpr StopList<'<', '&', '\t'> kTextStops;
inline constexpr StopList<'"', '&'> kDoubleQuotedStops;
inline constexpr StopList<'\'', '&'> kSingleQuotedStops;
inline constexpr StopList<']', '\t'> kSectionStops;

// A UTF-8 tree reads line ends as XML does: CR LF and a lone CR are one LF
// in data and CDATA sections, and in a value each TAB, CR, LF and CR LF is
// one space (what a reference gives stays as it is).  The token path's
// scans stop at them too; the wide scans take the lists above with
// Controls, which flags them.
inline constexpr StopList<'<', '&', '\t', '\r'> kTextStopsXml;
inline constexpr StopList<'"', '&', '\t', '\n', '\r'> kDoubleQuotedStopsXml;
inline constexpr StopList<'\'', '&', '\t', '\n', '\r'> kSingleQuotedStopsXml;
inline constexpr StopList<']', '\t', '\r'> kSectionStopsXml;

// The word tests above agree with the table, and the wide scans know the
// blanks and the bytes that may end a name without it: skip_blanks skips
// exactly the four blanks, and name_end_candidates passes every byte below
// '?' and '['.
constexpr bool fast_tests_agree() {
  for (int b = 0; b < 256; ++b) {
    const uint8_t byte = static_cast<uint8_t>(b);
    if (is_blank(b) != dialect::is(b, dialect::kBlank)) return false;
    if (ends_name_byte(byte) != dialect::byte_is(byte, dialect::kNameEnd)) return false;
    if (is_blank(b) != (b == ' ' || b == '\t' || b == '\r' || b == '\n')) return false;
    if (ends_name_byte(byte) && !(b < 0x3F || b == '[')) return false;
  }
  return true;
}
static_assert(fast_tests_agree());

}  // namespace qm
