#include "platform/charset.h"

#include <cstring>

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

// The length of the leading run of bytes below 0x80.
size_t ascii_run(const uint8_t* src, size_t length) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= length; i += 16) {
    const int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, src + i, 8);
    if ((word & kHighBits) != 0) break;
  }
  while (i < length && src[i] < 0x80) ++i;
  return i;
}

// Copies the leading run of bytes below 0x80; returns its length.  `dst`
// may be `src` or lie before it (a conversion in place).
size_t copy_ascii_run(const uint8_t* src, size_t length, uint8_t* dst) {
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
  const uint8_t b0 = src[0];
  if (b0 < 0x80) {
    *cp = b0;
    return 1;
  }
  size_t n;
  uint32_t value, min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2, value = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3, value = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4, value = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (n > length) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((src[k] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (src[k] & 0x3F);
  }
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *cp = value;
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
    uint64_t word;
    if (in + 8 <= length && (std::memcpy(&word, src + in, 8), (word & 0x8080808080808080ull) == 0)) {
      in += 8;
      continue;
    }
    if (src[in] < 0x80) {
      ++in;
      continue;
    }
    uint32_t cp;
    const size_t n = utf8_decode(src + in, length - in, &cp);
    if (n == 0) return false;
    in += n;
  }
  return true;
}

size_t utf8_repair(const uint8_t* src, size_t length, uint8_t* dst) {
  size_t in = 0, out = 0;
  while (in < length) {
    const size_t run = copy_ascii_run(src + in, length - in, dst + out);
    in += run, out += run;
    if (in == length) break;
    uint32_t cp;
    const size_t n = utf8_decode(src + in, length - in, &cp);
    if (n == 0) {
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
      const uint8_t b0 = src[in];
      uint8_t byte;
      // Two- and three-byte sequences (Latin-1, most of what has a form, and
      // most scripts) need no general decoding: a lead byte from 0xC2 on
      // gives no overlong form.
      if (b0 >= 0xC2 && b0 <= 0xDF && in + 1 < length && (src[in + 1] & 0xC0) == 0x80) {
        byte = kByteOf.low[((b0 & 0x1Fu) << 6) | (src[in + 1] & 0x3Fu)];
        in += 2;
      } else if (b0 >= 0xE0 && b0 <= 0xEF && in + 2 < length && (src[in + 1] & 0xC0) == 0x80 &&
                 (src[in + 2] & 0xC0) == 0x80 && (b0 != 0xE0 || src[in + 1] >= 0xA0) &&
                 (b0 != 0xED || src[in + 1] < 0xA0)) {
        // Three bytes, neither overlong (E0 needs A0 on) nor a surrogate (ED stops before A0).
        byte = high_byte_of(((b0 & 0x0Fu) << 12) | ((src[in + 1] & 0x3Fu) << 6) | (src[in + 2] & 0x3Fu));
        in += 3;
      } else {
        uint32_t cp = 0;
        const size_t n = utf8_decode(src + in, length - in, &cp);
        byte = n == 0 ? 0 : high_byte_of(cp);
        in += n == 0 ? 1 : n;
      }
      lost |= byte == 0;
      dst[out++] = byte == 0 ? replacement : byte;
    }
  }
  if (lost && replaced != nullptr) *replaced = true;
  return out;
}

}  // namespace qm
