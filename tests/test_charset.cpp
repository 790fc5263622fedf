// The single-byte character set and its UTF-8 form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/charset.h"

namespace {

std::string to_utf8(const std::string& s) {
  std::string out(qm::utf8_capacity(s.size()), '\0');
  out.resize(qm::sbcs_to_utf8(reinterpret_cast<const uint8_t*>(s.data()), s.size(), reinterpret_cast<uint8_t*>(out.data())));
  return out;
}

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
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(from_utf8(to_utf8(one)), one) << b;
  }
}

TEST(Charset, KnownMappings) {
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
  for (int i = 0; i < 20000; ++i) text += (i % 7 == 0) ? "\xE9" : "abc";
  const std::string utf8 = to_utf8(text);
  EXPECT_GT(utf8.size(), text.size());
  EXPECT_EQ(from_utf8(utf8), text);
}

TEST(Charset, ToUpperChangesOnlyAsciiLetters) {
  uint8_t text[] = {'u', 't', 'f', '-', '8', 0xE9, 'Z'};
  qm::to_upper(text, sizeof text);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text), sizeof text), "UTF-8\xE9Z");
}

}  // namespace
