// The single-byte character set and its UTF-8 form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/charset.h"

namespace {

// The buffer is sized by utf8_capacity before the call and cut to the returned length after it, so
// the result holds just the bytes produced and no padding NULs.
std::string to_utf8(const std::string& s) {
  std::string out(qm::utf8_capacity(s.size()), '\0');
  out.resize(qm::sbcs_to_utf8(reinterpret_cast<const uint8_t*>(s.data()), s.size(), reinterpret_cast<uint8_t*>(out.data())));
  return out;
}

// An output as long as the input is enough: a whole sequence gives one byte, and a malformed byte
// gives one replacement. An 'x' stays one byte, and the two bytes of an e-acute shrink to one.
std::string from_utf8(const std::string& s, char replacement = '?') {
  std::string out(s.size(), '\0');
  out.resize(qm::utf8_to_sbcs(reinterpret_cast<const uint8_t*>(s.data()), s.size(), reinterpret_cast<uint8_t*>(out.data()),
                              static_cast<uint8_t>(replacement)));
  return out;
}

TEST(Charset, EveryByteRoundTripsThroughUtf8) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string utf8 = to_utf8(all);
  EXPECT_EQ(from_utf8(utf8), all);
  // Every byte has a distinct form: nothing collapses to '?'.
  for (int b = 0; b < 256; ++b) {
    // The count-and-character constructor keeps byte 0 as a string of length 1. Converting one
    // byte at a time also lets a failure name the byte, which the comparison of the whole string
    // cannot.
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(from_utf8(to_utf8(one)), one) << b;
  }
}

TEST(Charset, KnownMappings) {
  // The bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D keep their own number as code point, while 0x80,
  // 0x99 and 0x9F move to code points above 0xFF. For 0xE9 the two bytes are 0xC0 + (0xE9 >> 6) =
  // 0xC3 and 0x80 + (0xE9 & 0x3F) = 0xA9.
  struct Case {
    unsigned char byte;
    const char* utf8;
  } cases[] = {{'A', "A"},          {0x80, "\xE2\x82\xAC"}, {0x81, "\xC2\x81"},  {0x8D, "\xC2\x8D"},
               {0x8F, "\xC2\x8F"},  {0x90, "\xC2\x90"},     {0x9D, "\xC2\x9D"},  {0x9F, "\xC5\xB8"},
               {0xA0, "\xC2\xA0"},  {0xE9, "\xC3\xA9"},     {0xFF, "\xC3\xBF"},  {0x99, "\xE2\x84\xA2"}};
  for (const Case& c : cases) EXPECT_EQ(to_utf8(std::string(1, static_cast<char>(c.byte))), c.utf8) << int(c.byte);
}

TEST(Charset, CharactersWithoutAFormAndMalformedBytesBecomeTheReplacement) {
  EXPECT_EQ(from_utf8("\xCE\xA9x"), "?x");            // Omega has no single-byte form
  EXPECT_EQ(from_utf8("\xF0\x9F\x98\x80"), "?");      // one character, one replacement
  EXPECT_EQ(from_utf8("\xC2\x80"), "?");              // U+0080 has none either (0x80 is the euro sign)
  EXPECT_EQ(from_utf8("a\xC3"), "a?");                // cut sequence
  EXPECT_EQ(from_utf8("\xE2\x82"), "??");             // each byte of a malformed sequence
  // Decoded without a length check these two bytes would give 0x2F, a plain slash.
  EXPECT_EQ(from_utf8("\xC0\xAF"), "??");             // overlong form
  EXPECT_EQ(from_utf8("\xED\xA0\x80"), "???");        // surrogate
  EXPECT_EQ(from_utf8("\xFF\xFE"), "??");
  EXPECT_EQ(from_utf8("\xCE\xA9", '_'), "_");
}

// Every Unicode value, alone and between ASCII runs long enough for the
// wide scans: exactly the 256 values with a byte convert to it (and back),
// every other one to the replacement, with the loss reported.
TEST(Charset, EveryUnicodeValueConvertsToItsByteOrIsReplaced) {
  int with_a_byte = 0;
  const std::string pad(19, 'x');
  for (uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    uint8_t form[4];
    const std::string one(reinterpret_cast<const char*>(form), qm::utf8_encode(cp, form));
    const std::string text = pad + one + pad;
    std::string out(text.size(), '\0');
    bool replaced = false;
    out.resize(qm::utf8_to_sbcs(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                reinterpret_cast<uint8_t*>(out.data()), '?', &replaced));
    ASSERT_EQ(out.size(), 2 * pad.size() + 1) << cp;
    const int byte = qm::sbcs_byte_of(cp);
    if (byte >= 0) {
      ++with_a_byte;
      ASSERT_FALSE(replaced) << cp;
      ASSERT_EQ(static_cast<uint8_t>(out[pad.size()]), byte) << cp;
      ASSERT_EQ(to_utf8(std::string(1, static_cast<char>(byte))), one) << cp;
    } else {
      ASSERT_TRUE(replaced) << cp;
      ASSERT_EQ(out[pad.size()], '?') << cp;
    }
  }
  EXPECT_EQ(with_a_byte, 256);
}

// In place, as the loader converts its texts: output that lags the input
// by a byte a character, across runs of every length the scans take apart.
TEST(Charset, ConvertsInPlace) {
  for (size_t run = 0; run < 40; ++run) {
    std::string single;
    for (int i = 0; i < 6; ++i) single += std::string(run, 'a' + i) + "\xE9\x80";
    std::string bytes = to_utf8(single);
    auto* data = reinterpret_cast<uint8_t*>(bytes.data());
    bytes.resize(qm::utf8_to_sbcs(data, bytes.size(), data, '?'));
    EXPECT_EQ(bytes, single) << run;
  }
}

TEST(Charset, LongTextsConvertWhole) {
  std::string text;
  // The 2858 bytes of 0xE9 take two bytes each in UTF-8 and the letters one, so 54284 bytes grow
  // to 57142.
  for (int i = 0; i < 20000; ++i) text += (i % 7 == 0) ? "\xE9" : "abc";
  const std::string utf8 = to_utf8(text);
  EXPECT_GT(utf8.size(), text.size());
  EXPECT_EQ(from_utf8(utf8), text);
}

// The length of the well-formed UTF-8 sequence that `bytes` is whole, by
// the bits of its bytes and the shortest form of its value; 0 for none.
size_t well_formed_length(const std::vector<uint8_t>& bytes) {
  const uint8_t b0 = bytes[0];
  const size_t n = b0 < 0x80 ? 1 : (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || n != bytes.size()) return 0;
  uint32_t value = n == 1 ? b0 : b0 & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    if ((bytes[k] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (bytes[k] & 0x3F);
  }
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  uint8_t shortest[4];
  return qm::utf8_encode(value, shortest) == n ? n : 0;
}

// Every sequence of one to three bytes that a byte above 0x7F starts, and four-byte ones with each range
// edge of their bytes, checked and decoded alone, between ASCII runs that
// the wide scans take, and cut by a byte.
TEST(Charset, Utf8IsValidExactlyWhereEachSequenceIsWellFormed) {
  const std::vector<uint8_t> pad(17, 'x');
  std::vector<uint8_t> padded;
  const auto check = [&](const std::vector<uint8_t>& bytes) {
    const size_t n = well_formed_length(bytes);
    uint32_t cp = 0;
    uint8_t again[4];
    EXPECT_EQ(qm::utf8_decode(bytes.data(), bytes.size(), &cp), n);
    if (n != 0) {
      EXPECT_EQ(qm::utf8_encode(cp, again), n);
      EXPECT_EQ(std::vector<uint8_t>(again, again + n), bytes);
    }
    EXPECT_EQ(qm::utf8_valid(bytes.data(), bytes.size()), n != 0);
    padded = pad;
    padded.insert(padded.end(), bytes.begin(), bytes.end());
    padded.insert(padded.end(), pad.begin(), pad.end());
    EXPECT_EQ(qm::utf8_valid(padded.data(), padded.size()), n != 0);
    if (n > 1) {
      EXPECT_FALSE(qm::utf8_valid(padded.data(), pad.size() + n - 1));
    }
    return !::testing::Test::HasFailure();
  };
  for (uint32_t a = 0; a < 0x100; ++a) {
    const auto b0 = static_cast<uint8_t>(a);
    ASSERT_TRUE(check({b0})) << std::hex << a;
    if (a < 0x80) continue;
    for (uint32_t b = 0; b < 0x100; ++b) {
      const auto b1 = static_cast<uint8_t>(b);
      ASSERT_TRUE(check({b0, b1})) << std::hex << a << " " << b;
      if (a < 0xE0 || a > 0xF4) continue;
      for (uint32_t c = 0; c < 0x100; ++c) ASSERT_TRUE(check({b0, b1, static_cast<uint8_t>(c)})) << std::hex << a << " " << b << " " << c;
    }
  }
  const uint8_t edges[] = {0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
  for (uint32_t a = 0xF0; a <= 0xF5; ++a)
    for (uint8_t b : edges)
      for (uint8_t c : edges)
        for (uint8_t d : edges) ASSERT_TRUE(check({static_cast<uint8_t>(a), b, c, d})) << std::hex << a << " " << int(b);
}

TEST(Charset, ToUpperChangesOnlyAsciiLetters) {
  // 0xE9 has a capital in the single-byte set, 0xC9, but must come out unchanged; 'Z', the digit
  // and the hyphen stay too.
  uint8_t text[] = {'u', 't', 'f', '-', '8', 0xE9, 'Z'};
  qm::to_upper(text, sizeof text);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text), sizeof text), "UTF-8\xE9Z");
}

}  // namespace
