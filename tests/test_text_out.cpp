// Texts in fixed buffers: a message keeps what fits and counts the rest; a
// detail ends with "..." between characters where it went on.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "frame/text_out.h"

namespace {

struct DetailCase {
  const char* what;
  std::function<void(qm::TextOut&)> write;
  std::string text;
};

// The buffer holds continuation bytes past what is written: a cut must
// look at no byte it did not write.
TEST(TextOut, ADetailEndsWithDotsBetweenCharacters) {
  const DetailCase cases[] = {
      {"a text that fits", [](qm::TextOut& t) { t.add("abc"); }, "abc"},
      {"a short text said to go on", [](qm::TextOut& t) { t.add("ab").cut(); }, "ab..."},
      {"a text past the capacity", [](qm::TextOut& t) { t.add("abcdefghijkl"); }, "abcdefg..."},
      {"a cut inside a two-byte character", [](qm::TextOut& t) { t.add("abcdef\xc3\xa9xyz"); }, "abcdef..."},
      {"adds after a cut go on after the dots", [](qm::TextOut& t) { t.add("\"ab").cut(); t.add("\" x"); },
       "\"ab...\" x"},
      {"fixed-width upper-case hex", [](qm::TextOut& t) { t.add_hex(0xE9, 2).add(" ").add_hex(0x1F600, 6); },
       "E9 01F600"},
  };
  for (const DetailCase& c : cases) {
    SCOPED_TRACE(c.what);
    char buffer[16];
    std::memset(buffer, 0xA9, sizeof buffer);
    qm::TextOut out(buffer, 10, qm::kDetailForm);
    c.write(out);
    EXPECT_EQ(out.text(), c.text);
    EXPECT_EQ(out.length(), c.text.size());
  }
}

TEST(TextOut, AMessageCountsWhatDoesNotFit) {
  char buffer[4];
  qm::TextOut out(buffer, sizeof buffer);
  out.add("ab").add_number(12345).add("!");
  EXPECT_EQ(out.text(), "ab12");
  EXPECT_EQ(out.length(), 8u);

  char wide[64];
  qm::TextOut numbers(wide, sizeof wide);
  numbers.add_number(0).add(" ").add_number(UINT64_MAX).add(" ").add_hex(0).add(" ").add_hex(0x6).add(" ").add_hex(
      0xDEADBEEF);
  EXPECT_EQ(numbers.text(), "0 18446744073709551615 0 6 deadbeef");
}

TEST(TextOut, CutsFallBetweenCharacters) {
  const std::string text = "ab\xc3\xa9\xe4\xb8\xad";  // a, b, e-acute, a CJK character
  const struct {
    size_t n, kept;
  } cases[] = {{0, 0}, {2, 2}, {3, 2}, {4, 4}, {5, 4}, {6, 4}, {7, 7}, {100, 7}};
  for (const auto& c : cases) EXPECT_EQ(qm::cut_between_characters(text, c.n), c.kept) << c.n;
  // Bytes that begin no sequence are cut between as they stand.
  EXPECT_EQ(qm::cut_between_characters("\x80\xbf\x80\xbf", 2), 2u);
  EXPECT_EQ(qm::cut_between_characters("a\xe4\xb8", 2), 1u);
}

}  // namespace
