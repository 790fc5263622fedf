// The library's single-byte character set (Windows-1252, with the five
// bytes it leaves undefined mapped to the C1 controls of the same value, so
// that every byte has a UTF-8 form and converts back unchanged) and UTF-8.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qm {

// Letters a to z become A to Z in place.
void to_upper(uint8_t* buf, uint32_t length);

// Longest UTF-8 form of `length` single-byte characters.
constexpr size_t utf8_capacity(size_t length) { return length * 3; }

// Single-byte text to UTF-8; `dst` holds utf8_capacity(length) bytes.
// Returns the number of bytes produced.
size_t sbcs_to_utf8(const uint8_t* src, size_t length, uint8_t* dst);

// UTF-8 to single-byte text; `dst` holds `length` bytes (the result is never
// longer).  A character without a single-byte form, and each byte of a
// malformed sequence, becomes `replacement` (and *replaced, when given, is
// set).  Returns the bytes produced.
size_t utf8_to_sbcs(const uint8_t* src, size_t length, uint8_t* dst, uint8_t replacement,
                    bool* replaced = nullptr);

// One well-formed UTF-8 sequence at src: its length, and its value in *cp;
// 0 when src[0] does not start one (a malformed or cut sequence).
size_t utf8_decode(const uint8_t* src, size_t length, uint32_t* cp);
// The UTF-8 form of a Unicode value (at most 0x10FFFF) into dst (room for
// 4 bytes); returns its length.
size_t utf8_encode(uint32_t cp, uint8_t* dst);
// The single-byte character of a Unicode value, or -1 when the set has none.
int sbcs_byte_of(uint32_t cp);
// True when the bytes are UTF-8 throughout.
bool utf8_valid(const uint8_t* src, size_t length);
// UTF-8 text in which a byte that starts no well-formed sequence is read as
// its single-byte character: the result is UTF-8 throughout.  `dst` holds
// utf8_capacity(length) bytes; returns the bytes produced.
size_t utf8_repair(const uint8_t* src, size_t length, uint8_t* dst);

}  // namespace qm
