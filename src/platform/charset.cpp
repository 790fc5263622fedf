#include "platform/charset.h"

#include <cstring>

namespace qm {
namespace {

// Unicode values of the bytes 0x80 to 0x9F.
constexpr uint16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

uint32_t unicode_of(uint8_t byte) { return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : byte; }


// Copies the leading run of bytes below 0x80; returns its length.
size_t copy_ascii_run(const uint8_t* src, size_t length, uint8_t* dst) {
  size_t i = 0;
  while (i + 8 <= length) {
    uint64_t word;
    std::memcpy(&word, src + i, 8);
    if (word & 0x8080808080808080ull) break;
    std::memcpy(dst + i, &word, 8);
    i += 8;
  }
  while (i < length && src[i] < 0x80) {
    dst[i] = src[i];
    ++i;
  }
  return i;
}

}  // namespace

int sbcs_byte_of(uint32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (int i = 0; i < 32; ++i)
    if (kHighControls[i] == cp) return 0x80 + i;
  return -1;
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
    const size_t run = copy_ascii_run(src + in, length - in, dst + out);
    in += run, out += run;
    if (in == length) break;
    out += utf8_encode(unicode_of(src[in++]), dst + out);
  }
  return out;
}

size_t utf8_to_sbcs(const uint8_t* src, size_t length, uint8_t* dst, uint8_t replacement, bool* replaced) {
  size_t in = 0, out = 0;
  while (in < length) {
    const size_t run = copy_ascii_run(src + in, length - in, dst + out);
    in += run, out += run;
    if (in == length) break;
    uint32_t cp = 0;
    const size_t n = utf8_decode(src + in, length - in, &cp);
    const int byte = n == 0 ? -1 : sbcs_byte_of(cp);
    if (byte < 0 && replaced != nullptr) *replaced = true;
    dst[out++] = byte < 0 ? replacement : static_cast<uint8_t>(byte);
    in += n == 0 ? 1 : n;
  }
  return out;
}

}  // namespace qm
