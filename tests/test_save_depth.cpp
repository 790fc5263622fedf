// Trees a million levels deep or a million children wide save on a 1 MiB
// stack, with the same lines a level-by-level descent would write.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "frame/context.h"
#include "support.h"
#include "test_save_support.h"

namespace {

using namespace qmtest;

constexpr uint32_t kMillion = 1000000;

std::string spaces_at(uint32_t depth) { return std::string((4 * depth) % 256, ' '); }

// Saves the current tree through recording routines that check every line
// against `want` as it arrives; returns the number of lines written.
size_t save_checked(uint32_t tree, const std::function<std::string(size_t)>& want) {
  MemoryHost host;
  host.keep_writes = false;
  size_t wrong = 0;
  host.on_write = [&](size_t index, std::string_view bytes) {
    if (bytes != want(index) + "\r\n" && wrong++ == 0) ADD_FAILURE() << "line " << index << ": " << bytes;
  };
  uint32_t status = 1;
  qmtest::on_small_stack([&] { status = XMLSAVE("deep.xml", tree); });
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(wrong, 0u);
  // The writes follow each other without a gap.
  uint64_t at = 0;
  size_t gaps = 0;
  for (size_t i = 0; i < host.writes.size(); ++i) {
    gaps += host.writes[i].offset != at;
    at += want(i).size() + 2;
  }
  EXPECT_EQ(gaps, 0u);
  EXPECT_EQ(host.bytes_written, at);
  return host.writes.size();
}

TEST(SaveDepth, AMillionLevelsDeep) {
  QUILLMAR('n');
  const uint32_t tree = new_tree();
  for (uint32_t i = 0; i < kMillion; ++i) {
    const uint32_t child = i + 1 < kMillion ? 1 + 11 * (i + 1) : 0;
    append_record(QUILLMAR_ELEMENT, "e", child, 0);
  }
  constexpr size_t n = kMillion;
  const size_t lines = save_checked(tree, [](size_t i) {
    if (i == 0) return std::string("<?xml version=\"1.0\" ?>");
    if (i < n) return spaces_at(static_cast<uint32_t>(i - 1)) + "<e>";
    if (i == n) return spaces_at(static_cast<uint32_t>(n - 1)) + "<e/>";
    return spaces_at(static_cast<uint32_t>(2 * n - 1 - i)) + "</e>";
  });
  EXPECT_EQ(lines, 2 * n);
  XMLCLOSETREE(tree);
}

TEST(SaveDepth, AMillionSiblings) {
  QUILLMAR('n');
  const uint32_t tree = new_tree();
  append_record(QUILLMAR_ELEMENT, "r", 12, 0);
  for (uint32_t i = 0; i < kMillion; ++i) {
    const uint32_t next = i + 1 < kMillion ? 12 + 11 * (i + 1) : 0;
    append_record(QUILLMAR_ELEMENT, "c", 0, next);
  }
  constexpr size_t n = kMillion;
  const size_t lines = save_checked(tree, [](size_t i) {
    if (i == 0) return std::string("<?xml version=\"1.0\" ?>");
    if (i == 1) return std::string("<r>");
    if (i < n + 2) return std::string("    <c/>");
    return std::string("</r>");
  });
  EXPECT_EQ(lines, n + 3);
  XMLCLOSETREE(tree);
}

}  // namespace
