// Wide scans over spans of bytes: the first of a few stop bytes, with a
// note of whether any byte before it is above 0x7F, and a copy in wide
// steps.  Sixteen bytes at a time with SSE2, eight at a time in a machine
// word without it (the 32-bit Windows build does not assume SSE2, and
// QUILLMAR_NO_SIMD asks for the word at a time anywhere); the
// choice is made when the library is compiled.
//
// Both read whole words: up to 15 bytes past the end of a span may be
// loaded (never used), so a span must lie in a buffer with that much room
// after it.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if !defined(QUILLMAR_NO_SIMD) && (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#include <emmintrin.h>
#define QUILLMAR_SSE2 1
#endif

namespace qm {

constexpr size_t kScanSlack = 16;  // bytes a scan may load past a span's end

#if defined(QUILLMAR_SSE2)

// N bytes that stop a scan.  With Controls, a byte up to 0x0D (TAB, LF and
// CR among them) before the stop sets *high as a byte above 0x7F does.
template <size_t N, bool Controls = false>
struct StopBytes {
  __m128i each[N];
  template <typename... Bytes>
  explicit StopBytes(Bytes... bytes) : each{_mm_set1_epi8(static_cast<char>(bytes))...} {
    static_assert(sizeof...(Bytes) == N);
  }
  __m128i hits(__m128i v) const {
    __m128i hit = _mm_cmpeq_epi8(v, each[0]);
    for (size_t i = 1; i < N; ++i) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, each[i]));
    return hit;
  }
  // The bytes that set *high.  Compared as signed, the bytes above 0x7F
  // are below zero, so one comparison flags them and the controls.
  static __m128i flagged(__m128i v) {
    if constexpr (!Controls) return v;
    return _mm_cmplt_epi8(v, _mm_set1_epi8(0x0E));
  }
};

// The scan of both below, for StopBytes or any set with its hits and
// flagged; with Copy, each word is stored at dst as it is tested.  Whole
// words first; the bytes of the last word past `end` are masked off, so
// the words before it need no mask.
template <bool Copy, typename Stops>
inline const uint8_t* scan_to_stop(const uint8_t* p, const uint8_t* end, const Stops& s, uint8_t* dst,
                                   uint32_t* high) {
  // The stop among the word's bytes in `inside`, or nullptr.
  const auto word = [&](uint32_t inside) -> const uint8_t* {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if constexpr (Copy) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
      dst += 16;
    }
    const uint32_t stops = static_cast<uint32_t>(_mm_movemask_epi8(s.hits(v))) & inside;
    const uint32_t highs = static_cast<uint32_t>(_mm_movemask_epi8(Stops::flagged(v))) & inside;
    if (stops != 0) {
      *high |= highs & ((stops & (0u - stops)) - 1);
      return p + std::countr_zero(stops);
    }
    *high |= highs;
    return nullptr;
  };
  for (; end - p >= 16; p += 16)
    if (const uint8_t* stop = word(0xFFFF)) return stop;
  if (p < end)
    if (const uint8_t* stop = word((1u << (end - p)) - 1)) return stop;
  return end;
}

// The first byte of [p, end) that is one of the stops, or end; *high gets
// bits set when a byte before it is above 0x7F.
template <size_t N, bool C>
inline const uint8_t* find_stop(const uint8_t* p, const uint8_t* end, const StopBytes<N, C>& s, uint32_t* high) {
  return scan_to_stop<false>(p, end, s, nullptr, high);
}

// find_stop that copies what it passes over to dst as it goes; may store
// up to 16 bytes past what it copies.  `s` is StopBytes or a set like it.
template <typename Stops>
inline const uint8_t* copy_to_stop(const uint8_t* p, const uint8_t* end, const Stops& s, uint8_t* dst,
                                   uint32_t* high) {
  return scan_to_stop<true>(p, end, s, dst, high);
}

// The first byte of [p, end) that is no space, TAB, CR or LF, or end.
inline const uint8_t* skip_blanks(const uint8_t* p, const uint8_t* end) {
  const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), cr = _mm_set1_epi8('\r'),
                lf = _mm_set1_epi8('\n');
  for (; p < end; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i blank = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, tab)),
                                       _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    const uint32_t other = ~static_cast<uint32_t>(_mm_movemask_epi8(blank)) & 0xFFFF;
    if (other != 0) {
      const uint8_t* at = p + std::countr_zero(other);
      return at < end ? at : end;
    }
  }
  return end;
}

// Bytes of [p, end) that may end a name: those below 0x3F and '[' (a
// filter: the caller tests each with its table).  Bit i is p[i]; *high gets
// bits set for bytes above 0x7F among the 16.
inline uint32_t name_end_candidates(const uint8_t* p, const uint8_t* end, uint32_t* high) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x3E)), v);
  const __m128i bracket = _mm_cmpeq_epi8(v, _mm_set1_epi8('['));
  uint32_t candidates = static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(low, bracket)));
  uint32_t highs = static_cast<uint32_t>(_mm_movemask_epi8(v));
  const size_t left = static_cast<size_t>(end - p);
  if (left < 16) {
    const uint32_t inside = (1u << left) - 1;
    candidates &= inside, highs &= inside;
  }
  *high = highs;
  return candidates;
}
constexpr size_t kNameScanStep = 16;

// The first byte of [p, end) up to 0x0D (TAB, LF and CR among them), or
// end.
inline const uint8_t* find_control(const uint8_t* p, const uint8_t* end) {
  const __m128i top = _mm_set1_epi8(0x0D);
  for (; p < end; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const uint32_t low = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, top), v)));
    if (low != 0) {
      const uint8_t* at = p + std::countr_zero(low);
      return at < end ? at : end;
    }
  }
  return end;
}

// Copies n bytes; may write up to 15 bytes past dst + n.
inline void copy_wide(uint8_t* dst, const uint8_t* src, size_t n) {
  for (size_t i = 0; i < n; i += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
}

#else

template <size_t N, bool Controls = false>
struct StopBytes {
  uint64_t each[N];
  template <typename... Bytes>
  explicit StopBytes(Bytes... bytes) : each{kOnes * static_cast<uint8_t>(bytes)...} {
    static_assert(sizeof...(Bytes) == N);
  }
  static constexpr uint64_t kOnes = 0x0101010101010101ull;
};

namespace byte_search_detail {
constexpr uint64_t kHighs = 0x8080808080808080ull;
// Eight bytes with the first in the lowest bits, whatever the machine's order.
inline uint64_t load_word(const uint8_t* p) {
  uint64_t x;
  std::memcpy(&x, p, 8);
  if constexpr (std::endian::native == std::endian::big) {
    uint64_t swapped = 0;
    for (int i = 0; i < 8; ++i) swapped |= ((x >> (8 * (7 - i))) & 0xFF) << (8 * i);
    x = swapped;
  }
  return x;
}
// High bit set in the bytes of x equal to the pattern's byte; exact for the
// first such byte (borrows only run towards later ones), which is the only
// one used.
inline uint64_t equal_bytes(uint64_t x, uint64_t pattern) {
  const uint64_t y = x ^ pattern;
  return (y - 0x0101010101010101ull) & ~y & kHighs;
}
// The first i bytes of a loaded word.
inline uint64_t bytes_before(size_t i) { return i >= 8 ? ~0ull : (1ull << (8 * i)) - 1; }
}  // namespace byte_search_detail

template <size_t N, bool C>
inline const uint8_t* find_stop(const uint8_t* p, const uint8_t* end, const StopBytes<N, C>& s, uint32_t* high) {
  using namespace byte_search_detail;
  for (; p < end; p += 8) {
    const uint64_t x = load_word(p);
    uint64_t stops = 0;
    for (size_t i = 0; i < N; ++i) stops |= equal_bytes(x, s.each[i]);
    uint64_t highs = x & kHighs;
    if constexpr (C) highs |= (x - 0x0E0E0E0E0E0E0E0Eull) & ~x & kHighs;  // bytes below 0x0E, roughly: a flag only
    const size_t left = static_cast<size_t>(end - p);
    if (left < 8) {
      const uint64_t inside = bytes_before(left);
      stops &= inside, highs &= inside;
    }
    if (stops != 0) {
      const size_t at = static_cast<size_t>(std::countr_zero(stops)) / 8;
      *high |= (highs & bytes_before(at)) != 0;
      return p + at;
    }
    *high |= highs != 0;
  }
  return end;
}

inline const uint8_t* skip_blanks(const uint8_t* p, const uint8_t* end) {
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
  return p;
}

// As above, a word at a time: bit i is p[i] (8 of them).
inline uint32_t name_end_candidates(const uint8_t* p, const uint8_t* end, uint32_t* high) {
  const size_t left = static_cast<size_t>(end - p);
  const size_t n = left < 8 ? left : 8;
  uint32_t candidates = 0, highs = 0;
  for (size_t i = 0; i < n; ++i) {
    candidates |= static_cast<uint32_t>(p[i] < 0x3F || p[i] == '[') << i;
    highs |= static_cast<uint32_t>(p[i] >> 7) << i;
  }
  *high = highs;
  return candidates;
}
constexpr size_t kNameScanStep = 8;

inline const uint8_t* find_control(const uint8_t* p, const uint8_t* end) {
  while (p < end && *p > 0x0D) ++p;
  return p;
}

inline void copy_wide(uint8_t* dst, const uint8_t* src, size_t n) {
  for (size_t i = 0; i < n; i += 8) {
    uint64_t x;
    std::memcpy(&x, src + i, 8);
    std::memcpy(dst + i, &x, 8);
  }
}

template <size_t N, bool C>
inline const uint8_t* copy_to_stop(const uint8_t* p, const uint8_t* end, const StopBytes<N, C>& s, uint8_t* dst,
                                   uint32_t* high) {
  const uint8_t* stop = find_stop(p, end, s, high);
  copy_wide(dst, p, static_cast<size_t>(stop - p));
  return stop;
}

#endif

}  // namespace qm
