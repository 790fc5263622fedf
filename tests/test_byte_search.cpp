// The wide scans against byte-at-a-time models, for spans that end at every
// position of a word and hold their stops, blanks and high bytes anywhere;
// the bytes after a span (which the scans load) must make no difference.
// This build's scans are SSE2 on x86-64 and word-at-a-time in the 32-bit
// Windows build.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/byte_search.h"

namespace {

// Spans of up to 40 bytes, drawn from a few bytes that matter, in a buffer
// with kScanSlack bytes after them drawn from the same.
struct Spans {
  std::mt19937 rng{20261224};
  std::vector<uint8_t> buffer;

  // Calls check(p, n, i) for each of 20,000 spans.
  template <typename Check>
  void each(Check check) {
    for (int i = 0; i < 20000; ++i) {
      size_t n;
      const uint8_t* p = next(&n);
      check(p, n, i);
    }
  }

  const uint8_t* next(size_t* length) {
    static const uint8_t kBytes[] = {'a', 'b', '&', '<', '"', '\t', ' ', '\r', '\n', '[', '=', '-', '0', 0x80, 0xE9, 0xFF, 0};
    *length = rng() % 41;
    buffer.resize(*length + qm::kScanSlack);
    for (uint8_t& b : buffer) b = kBytes[rng() % sizeof kBytes];
    return buffer.data();
  }
};

TEST(ByteSearch, FindStopGivesTheFirstStopAndWhetherAHighByteCameBefore) {
  const qm::StopBytes<3> stops('<', '&', '\t');
  Spans().each([&](const uint8_t* p, size_t n, int i) {
    size_t want = 0;
    bool high_before = false;
    while (want < n && p[want] != '<' && p[want] != '&' && p[want] != '\t') high_before |= p[want++] >= 0x80;
    uint32_t high = 0;
    ASSERT_EQ(qm::find_stop(p, p + n, stops, &high) - p, static_cast<ptrdiff_t>(want)) << i;
    ASSERT_EQ(high != 0, high_before) << i;
  });
}

TEST(ByteSearch, CopyToStopCopiesWhatItPassesOverAndFindsWhatFindStopFinds) {
  const qm::StopBytes<2> stops('"', '&');
  Spans().each([&](const uint8_t* p, size_t n, int i) {
    uint32_t high = 0, high_copying = 0;
    const uint8_t* stop = qm::find_stop(p, p + n, stops, &high);
    std::vector<uint8_t> dst(n + qm::kScanSlack, 0xAA);
    ASSERT_EQ(qm::copy_to_stop(p, p + n, stops, dst.data(), &high_copying), stop) << i;
    ASSERT_EQ(high_copying != 0, high != 0) << i;
    ASSERT_TRUE(std::equal(p, stop, dst.begin())) << i;
  });
}

TEST(ByteSearch, SkipBlanksStopsAtTheFirstOtherByte) {
  Spans().each([](const uint8_t* p, size_t n, int i) {
    size_t want = 0;
    while (want < n && (p[want] == ' ' || p[want] == '\t' || p[want] == '\r' || p[want] == '\n')) ++want;
    ASSERT_EQ(qm::skip_blanks(p, p + n) - p, static_cast<ptrdiff_t>(want)) << i;
  });
}

TEST(ByteSearch, NameEndCandidatesFlagEveryByteThatMayEndANameAndEveryHighByte) {
  Spans().each([](const uint8_t* p, size_t n, int i) {
    uint32_t high = 0;
    const uint32_t candidates = qm::name_end_candidates(p, p + n, &high);
    for (size_t k = 0; k < qm::kNameScanStep; ++k) {
      const bool inside = k < n;
      ASSERT_EQ((candidates >> k) & 1, inside && (p[k] < 0x3F || p[k] == '[')) << i << " " << k;
      ASSERT_EQ((high >> k) & 1, inside && p[k] >= 0x80) << i << " " << k;
    }
  });
}

TEST(ByteSearch, CopyWideCopiesTheBytesAndNoMoreThanTheSlackBeyond) {
  for (size_t n = 0; n <= 40; ++n) {
    std::vector<uint8_t> src(n + qm::kScanSlack, 0);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i + 1);
    std::vector<uint8_t> dst(n + 2 * qm::kScanSlack, 0xAA);
    qm::copy_wide(dst.data(), src.data(), n);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(dst[i], src[i]);
    for (size_t i = n + qm::kScanSlack; i < dst.size(); ++i) ASSERT_EQ(dst[i], 0xAA) << n;
  }
}

}  // namespace
