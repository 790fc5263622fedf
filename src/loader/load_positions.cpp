// Lines and columns of the places the load report names.  Each block of
// the input is counted once, as the next one replaces it (line feeds, and
// the characters after the last of them), which costs a fraction of an
// instruction a byte; a place inside the block in hand is counted from the
// block's start, once a block however many notes it holds.
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define QM_LINE_FEEDS_AVX2 1
#include <immintrin.h>
#endif

#include "loader/load_notes.h"
#include "loader/load_places.h"
#include "loader/text_entry.h"

namespace qm {
namespace {

#if defined(__SSE2__)
// Bytes equal to `byte` (kBelow false), or below it as signed bytes (true),
// sixteen at a time.
template <bool kBelow>
uint64_t count_bytes(const uint8_t* p, size_t n, uint8_t byte) {
  const __m128i b = _mm_set1_epi8(static_cast<char>(byte)), zero = _mm_setzero_si128();
  uint64_t total = 0;
  size_t i = 0;
  const auto marks = [&](size_t at) {  // -1 in each lane that counts
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    return kBelow ? _mm_cmplt_epi8(v, b) : _mm_cmpeq_epi8(v, b);
  };
  while (n - i >= 16) {
    // 64 bytes a step, at most 63 steps, so that no byte of the sums
    // passes 252; then 16 at a time.
    __m128i sums = zero;
    for (size_t k = 0; k < 63 && n - i >= 64; ++k, i += 64)
      sums = _mm_sub_epi8(sums, _mm_add_epi8(_mm_add_epi8(marks(i), marks(i + 16)),
                                             _mm_add_epi8(marks(i + 32), marks(i + 48))));
    if (n - i < 64)
      for (; n - i >= 16; i += 16) sums = _mm_sub_epi8(sums, marks(i));
    const __m128i total2 = _mm_sad_epu8(sums, zero);
    total += static_cast<uint32_t>(_mm_cvtsi128_si32(total2)) +
             static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(total2, 8)));
  }
  for (; i < n; ++i) total += kBelow ? static_cast<int8_t>(p[i]) < static_cast<int8_t>(byte) : p[i] == byte;
  return total;
}

uint64_t portable_line_feeds(const uint8_t* p, size_t n) { return count_bytes<false>(p, n, '\n'); }
// Bytes 0x80 to 0xBF, which go on a UTF-8 sequence: below 0xC0 as signed.
uint64_t continuation_bytes(const uint8_t* p, size_t n) { return count_bytes<true>(p, n, 0xC0); }
#else
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHigh = 0x8080808080808080ull;

// The high bits of a word's bytes, counted.
uint64_t high_bits(uint64_t v) { return (((v & kHigh) >> 7) * kOnes) >> 56; }

template <typename Marks>
uint64_t count_words(const uint8_t* p, size_t n, Marks marks) {
  uint64_t total = 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t v;
    std::memcpy(&v, p + i, 8);
    total += high_bits(marks(v));
  }
  if (i < n) {
    uint8_t tail[8] = {};  // padded with zeros, which neither count marks
    std::memcpy(tail, p + i, n - i);
    uint64_t v;
    std::memcpy(&v, tail, 8);
    total += high_bits(marks(v));
  }
  return total;
}

uint64_t portable_line_feeds(const uint8_t* p, size_t n) {
  return count_words(p, n, [](uint64_t v) {
    const uint64_t x = v ^ (kOnes * '\n');
    return ~(((x & ~kHigh) + ~kHigh) | x | ~kHigh);  // the high bit of each byte that is 0
  });
}
uint64_t continuation_bytes(const uint8_t* p, size_t n) {
  return count_words(p, n, [](uint64_t v) { return v & ~(v << 1); });  // bit 7 set, bit 6 clear
}
#endif

#if defined(QM_LINE_FEEDS_AVX2)
// 128 bytes a step where the processor has AVX2, as most do: the count of
// every block costs half as much.
__attribute__((target("avx2"))) uint64_t avx2_line_feeds(const uint8_t* p, size_t n) {
  const __m256i lf = _mm256_set1_epi8('\n'), zero = _mm256_setzero_si256();
  const __m256i* v = reinterpret_cast<const __m256i*>(p);
  uint64_t total = 0;
  size_t i = 0;
  while (n - i >= 128) {
    __m256i sums = zero;  // at most 63 steps of 4 a lane
    for (size_t k = 0; k < 63 && n - i >= 128; ++k, i += 128, v += 4) {
      const __m256i a = _mm256_cmpeq_epi8(_mm256_loadu_si256(v), lf);
      const __m256i b = _mm256_cmpeq_epi8(_mm256_loadu_si256(v + 1), lf);
      const __m256i c = _mm256_cmpeq_epi8(_mm256_loadu_si256(v + 2), lf);
      const __m256i d = _mm256_cmpeq_epi8(_mm256_loadu_si256(v + 3), lf);
      sums = _mm256_sub_epi8(sums, _mm256_add_epi8(_mm256_add_epi8(a, b), _mm256_add_epi8(c, d)));
    }
    const __m256i four = _mm256_sad_epu8(sums, zero);
    const __m128i two = _mm_add_epi64(_mm256_castsi256_si128(four), _mm256_extracti128_si256(four, 1));
    total += static_cast<uint32_t>(_mm_cvtsi128_si32(two)) + static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(two, 8)));
  }
  return total + portable_line_feeds(p + i, n - i);
}
#endif

uint64_t line_feeds(const uint8_t* p, size_t n) {
#if defined(QM_LINE_FEEDS_AVX2)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return avx2_line_feeds(p, n);
#endif
  return portable_line_feeds(p, n);
}

uint64_t characters(const uint8_t* p, size_t n, bool utf8) { return utf8 ? n - continuation_bytes(p, n) : n; }

bool is_character_start(uint8_t byte, bool utf8) { return !utf8 || (byte & 0xC0) != 0x80; }

}  // namespace

Spot spot_after(Spot from, const uint8_t* p, size_t n, bool utf8) {
  from.offset += n;
  if (n == 0) return from;
  const uint64_t lf = line_feeds(p, n);
  if (lf == 0) {
    from.column += characters(p, n, utf8);
    return from;
  }
  size_t last = n - 1;
  while (p[last] != '\n') --last;
  from.line += lf;
  from.column = characters(p + last + 1, n - last - 1, utf8) + 1;
  return from;
}

void account_block(LoadState& ls) {
  take_open_quote(ls);
  // Once every note the report keeps is taken, and the root has begun (a
  // load without one names a place too), no place is asked for again.
  if (ls.report->kept == kNotesKept && !ls.in_prologue) return;
  const uint8_t* b = ls.input;
  const uint32_t n = ls.input_fill;
  ls.counted_to = ls.counted_lines = 0;
  ls.counted_chars = 0;
  if (n == 0) return;
  ls.carry_length = n < sizeof ls.carry ? n : static_cast<uint32_t>(sizeof ls.carry);
  std::memcpy(ls.carry, b + n - ls.carry_length, ls.carry_length);
  const bool utf8 = input_is_utf8(ls);
  const uint64_t lf = line_feeds(b, n);
  if (lf == 0) {
    ls.column_before += characters(b, n, utf8);
    return;
  }
  ls.lines_before += lf;
  uint32_t last = n - 1;
  while (b[last] != '\n') --last;
  ls.column_before = characters(b + last + 1, n - last - 1, utf8);
}

InputBlock input_block(const LoadState& ls) {
  // Bytes put back are read again from the replay: the place is as many
  // before the buffer's own as are left, below 0 when they came from the
  // block before.
  if (ls.replaying)
    return {ls.saved_input, ls.saved_fill, int64_t{ls.saved_pos} - static_cast<int64_t>(ls.input_fill - ls.input_pos),
            ls.file_pos - ls.saved_fill, ls.carry, ls.carry_length, ls.file_remaining == 0};
  return {ls.input,     ls.input_fill,   int64_t{ls.input_pos},   ls.file_pos - ls.input_fill,
          ls.carry,     ls.carry_length, ls.file_remaining == 0};
}

uint64_t input_offset(const LoadState& ls) {
  const InputBlock b = input_block(ls);
  return b.start + static_cast<uint64_t>(b.at);
}

Spot spot_in(LoadState& ls, const InputBlock& b, int64_t at) {
  Spot s;
  const int64_t offset = static_cast<int64_t>(b.start) + at;
  s.offset = offset < 0 ? 0 : static_cast<uint64_t>(offset);
  const bool utf8 = input_is_utf8(ls);
  const uint32_t upto = at < 0 ? 0 : at > b.fill ? b.fill : static_cast<uint32_t>(at);
  if (upto < ls.counted_to) {
    ls.counted_to = ls.counted_lines = 0;
    ls.counted_chars = 0;
  }
  if (upto > ls.counted_to) {
    // From where the last place in this block was counted, as wide as the
    // counting of a whole block: a note far into a block costs no more.
    const uint8_t* p = b.bytes + ls.counted_to;
    const uint32_t n = upto - ls.counted_to;
    const uint64_t lf = line_feeds(p, n);
    if (lf == 0) {
      ls.counted_chars += characters(p, n, utf8);
    } else {
      ls.counted_lines += static_cast<uint32_t>(lf);
      uint32_t last = n - 1;
      while (p[last] != '\n') --last;
      ls.counted_chars = characters(p + last + 1, n - last - 1, utf8);
    }
  }
  ls.counted_to = upto;
  s.line = ls.lines_before + ls.counted_lines + 1;
  int64_t column = static_cast<int64_t>(ls.counted_chars) + 1;
  if (ls.counted_lines == 0) column += static_cast<int64_t>(ls.column_before);
  if (at < 0) {
    // A place in the block before: back over its carried bytes to it.
    const int64_t from = at < b.first() ? b.first() : at;
    uint64_t crossed = 0;
    for (int64_t i = from; i < 0; ++i) crossed += b[i] == '\n';
    if (crossed == 0) {
      for (int64_t i = from; i < 0; ++i) column -= is_character_start(b[i], utf8);
    } else {
      s.line -= crossed;
      int64_t line_start = from;  // its line's start, or the first byte carried
      while (line_start > b.first() && b[line_start - 1] != '\n') --line_start;
      column = 1;
      for (int64_t i = line_start; i < from; ++i) column += is_character_start(b[i], utf8);
    }
  }
  if (s.line == 1 && ls.byte_order_mark) --column;  // the mark is no character of the line
  s.column = column < 1 ? 1 : static_cast<uint64_t>(column);
  return s;
}

void begin_notes(LoadState& ls) {
  ls.lines_before = ls.column_before = 0;
  ls.counted_to = ls.counted_lines = 0;
  ls.counted_chars = 0;
  ls.carry_length = 0;
  LoadReport& r = *ls.report;
  r.notes = 0;
  r.kept = 0;
  r.last_name_noted = UINT64_MAX;
  r.cut_short_noted = false;
  r.open_quote = OpenQuote{};
}

}  // namespace qm
