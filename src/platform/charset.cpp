#include "platform/charset.h"

#include <bit>
#include <cstring>

#include "platform/bytes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qm {
namespace {

// Unicode values of the bytes 0x80 to 0x9F.
constexpr uint16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The result never exceeds 0xFFFF, so its UTF-8 form takes at most three bytes: 0x80 gives 0x20AC,
// encoded as E2 82 AC.
uint32_t unicode_of(uint8_t byte) { return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : byte; }

// The set's byte of each Unicode value below 0x800 (0: none; only U+0000
// has byte 0, and it is below 0x80, where a value is its own byte), and of
// each value from U+2000 to U+21FF, where the rest of the bytes 0x80 to
// 0x9F have theirs.
constexpr uint32_t kHighPage = 0x2000, kHighPageEnd = 0x2200;
struct ByteTables {
  uint8_t low[0x800] = {};
  uint8_t high[kHighPageEnd - kHighPage] = {};
};

constexpr ByteTables make_byte_tables() {
  ByteTables t;
  for (uint32_t cp = 0; cp < 0x80; ++cp) t.low[cp] = static_cast<uint8_t>(cp);
  for (uint32_t cp = 0xA0; cp < 0x100; ++cp) t.low[cp] = static_cast<uint8_t>(cp);
  for (uint32_t i = 0; i < 32; ++i) {
    const uint32_t cp = kHighControls[i];
    if (cp < 0x800) t.low[cp] = static_cast<uint8_t>(0x80 + i);
    else t.high[cp - kHighPage] = static_cast<uint8_t>(0x80 + i);
  }
  return t;
}
constexpr ByteTables kByteOf = make_byte_tables();

// The byte of a value above 0x7F, or 0 when the set has none.
inline uint8_t high_byte_of(uint32_t cp) {
  if (cp < 0x800) return kByteOf.low[cp];
  return cp >= kHighPage && cp < kHighPageEnd ? kByteOf.high[cp - kHighPage] : 0;
}

// The UTF-8 forms of the bytes 0x80 to 0xFF: two or three bytes each.
struct Utf8Form {
  uint8_t length;
  uint8_t bytes[3];
};
struct Utf8Forms {
  Utf8Form of[128] = {};
};
constexpr Utf8Forms make_utf8_forms() {
  Utf8Forms t;
  for (uint32_t b = 0x80; b < 0x100; ++b) {
    const uint32_t cp = b < 0xA0 ? kHighControls[b - 0x80] : b;
    Utf8Form& f = t.of[b - 0x80];
    if (cp < 0x800) {
      f.length = 2;
      f.bytes[0] = static_cast<uint8_t>(0xC0 | (cp >> 6));
      f.bytes[1] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    } else {
      f.length = 3;
      f.bytes[0] = static_cast<uint8_t>(0xE0 | (cp >> 12));
      f.bytes[1] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
      f.bytes[2] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    }
  }
  return t;
}
constexpr Utf8Forms kUtf8Of = make_utf8_forms();

constexpr uint64_t kHighBits = 0x8080808080808080ull;

// What each byte above 0x7F allows as the start of a well-formed sequence:
// its length (0: it starts none) and the range of the byte after it, from
// `low` to low + span, which rules out overlong forms, surrogates and
// values past 0x10FFFF; any further byte is 0x80 to 0xBF.
struct LeadRule {
  uint8_t length = 0;
  uint8_t low = 0x80, span = 0x3F;
};
struct LeadRules {
  LeadRule of[128] = {};
};
constexpr LeadRules make_lead_rules() {
  LeadRules t;
  for (uint32_t b = 0xC2; b <= 0xDF; ++b) t.of[b - 0x80].length = 2;
  for (uint32_t b = 0xE0; b <= 0xEF; ++b) t.of[b - 0x80].length = 3;
  for (uint32_t b = 0xF0; b <= 0xF4; ++b) t.of[b - 0x80].length = 4;
  t.of[0xE0 - 0x80] = {3, 0xA0, 0x1F};
  t.of[0xED - 0x80] = {3, 0x80, 0x1F};
  t.of[0xF0 - 0x80] = {4, 0x90, 0x2F};
  t.of[0xF4 - 0x80] = {4, 0x80, 0x0F};
  return t;
}
constexpr LeadRules kLeadRules = make_lead_rules();

inline bool continues(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed sequence at src, whose first byte is above
// 0x7F, within `left` bytes; 0 when it is malformed or cut.
inline size_t sequence_length(const uint8_t* src, size_t left) {
  const LeadRule rule = kLeadRules.of[src[0] - 0x80];
  const size_t n = rule.length;
  // n - 1 wraps for a byte that starts no sequence.
  if (n - 1 >= left || static_cast<uint8_t>(src[1] - rule.low) > rule.span) return 0;
  if (n == 2) return 2;
  if (!continues(src[2])) return 0;
  if (n == 3) return 3;
  return continues(src[3]) ? 4 : 0;
}

// The value of a well-formed sequence of n bytes.
inline uint32_t sequence_value(const uint8_t* src, size_t n) {
  if (n == 2) return ((src[0] & 0x1Fu) << 6) | (src[1] & 0x3Fu);
  if (n == 3) return ((src[0] & 0x0Fu) << 12) | ((src[1] & 0x3Fu) << 6) | (src[2] & 0x3Fu);
  return ((src[0] & 0x07u) << 18) | ((src[1] & 0x3Fu) << 12) | ((src[2] & 0x3Fu) << 6) | (src[3] & 0x3Fu);
}

// The first byte above 0x7F among the 8 at src, or 8.
inline size_t first_high_of_8(const uint8_t* src) {
  const uint64_t high = load_le64(src) & kHighBits;
  return high == 0 ? 8 : static_cast<size_t>(std::countr_zero(high) / 8);
}

// The length of the leading run of bytes below 0x80.  Past the whole
// words, the last word is the one that ends the bytes, which overlaps
// bytes already seen to be below 0x80.
[[gnu::always_inline]] inline size_t ascii_run(const uint8_t* src, size_t length) {
#if defined(__SSE2__)
  if (length >= 16) {
    const auto high_mask = [src](size_t at) {
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at))));
    };
    size_t i = 0;
    for (; i + 16 <= length; i += 16)
      if (const unsigned mask = high_mask(i); mask != 0) return i + static_cast<size_t>(std::countr_zero(mask));
    if (i == length) return length;
    const unsigned mask = high_mask(length - 16);
    return mask == 0 ? length : length - 16 + static_cast<size_t>(std::countr_zero(mask));
  }
#endif
  size_t i = 0;
  for (; i + 8 <= length; i += 8)
    if (const size_t k = first_high_of_8(src + i); k != 8) return i + k;
  if (i == length) return length;
  if (length >= 8) return length - 8 + first_high_of_8(src + length - 8);
  while (i < length && src[i] < 0x80) ++i;
  return i;
}

// Copies the leading run of bytes below 0x80; returns its length.  `dst`
// may be `src` or lie before it (a conversion in place).
[[gnu::always_inline]] inline size_t copy_ascii_run(const uint8_t* src, size_t length, uint8_t* dst) {
  const size_t n = ascii_run(src, length);
  if (dst != src) std::memmove(dst, src, n);
  return n;
}

}  // namespace

int sbcs_byte_of(uint32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  const uint8_t byte = high_byte_of(cp);
  return byte != 0 ? byte : -1;
}

size_t utf8_decode(const uint8_t* src, size_t length, uint32_t* cp) {
  if (src[0] < 0x80) {
    *cp = src[0];
    return 1;
  }
  const size_t n = sequence_length(src, length);
  if (n != 0) *cp = sequence_value(src, n);
  return n;
}

size_t utf8_encode(uint32_t cp, uint8_t* dst) {
  if (cp < 0x80) {
    dst[0] = static_cast<uint8_t>(cp);
    return 1;
  }
  if (cp < 0x800) {
    dst[0] = static_cast<uint8_t>(0xC0 | (cp >> 6));
    dst[1] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    dst[0] = static_cast<uint8_t>(0xE0 | (cp >> 12));
    dst[1] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
    dst[2] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    return 3;
  }
  dst[0] = static_cast<uint8_t>(0xF0 | (cp >> 18));
  dst[1] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
  dst[2] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
  dst[3] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
  return 4;
}

bool utf8_valid(const uint8_t* src, size_t length) {
  size_t in = 0;
  while (in < length) {
    in += ascii_run(src + in, length - in);
    while (in < length && src[in] >= 0x80) {
      const size_t n = sequence_length(src + in, length - in);
      if (n == 0) return false;
      in += n;
    }
  }
  return true;
}

// Well-formed sequences are copied unchanged, so a second pass alters nothing. Output can run
// ahead of input, so the buffers must not overlap.
size_t utf8_repair(const uint8_t* src, size_t length, uint8_t* dst) {
  size_t in = 0, out = 0;
  while (in < length) {
    const size_t run = copy_ascii_run(src + in, length - in, dst + out);
    in += run, out += run;
    if (in == length) break;
    uint32_t cp;
    const size_t n = utf8_decode(src + in, length - in, &cp);
    if (n == 0) {
      // Only one byte is consumed, because the next may start a good sequence: E2 C3 A9 gives C3
      // A2 C3 A9.
      out += utf8_encode(unicode_of(src[in++]), dst + out);
      continue;
    }
    std::memcpy(dst + out, src + in, n);
    in += n, out += n;
  }
  return out;
}

void to_upper(uint8_t* buf, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i)
    if (buf[i] >= 'a' && buf[i] <= 'z') buf[i] = static_cast<uint8_t>(buf[i] - 'a' + 'A');
}

size_t sbcs_to_utf8(const uint8_t* src, size_t length, uint8_t* dst) {
  size_t in = 0, out = 0;
  while (in < length) {
    const size_t run = ascii_run(src + in, length - in);
    std::memcpy(dst + out, src + in, run);
    in += run, out += run;
    while (in < length && src[in] >= 0x80) {
      const Utf8Form& f = kUtf8Of.of[src[in++] - 0x80];
      std::memcpy(dst + out, f.bytes, 3);  // dst has room for three bytes a character
      out += f.length;
    }
  }
  return out;
}

size_t utf8_to_sbcs(const uint8_t* src, size_t length, uint8_t* dst, uint8_t replacement, bool* replaced) {
  size_t in = 0, out = 0;
  bool lost = false;
  while (in < length) {
    const size_t run = copy_ascii_run(src + in, length - in, dst + out);
    in += run, out += run;
    while (in < length && src[in] >= 0x80) {
      // Values from U+10000 on have no byte; a malformed sequence gives one
      // replacement a byte.
      const size_t n = sequence_length(src + in, length - in);
      const uint8_t byte = n == 2   ? kByteOf.low[sequence_value(src + in, 2)]
                           : n == 3 ? high_byte_of(sequence_value(src + in, 3))
                                    : 0;
      in += n == 0 ? 1 : n;
      lost |= byte == 0;
      dst[out++] = byte == 0 ? replacement : byte;
    }
  }
  if (lost && replaced != nullptr) *replaced = true;
  return out;
}

}  // namespace qm
