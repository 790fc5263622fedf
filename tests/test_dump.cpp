// The tree dump: 80-column lines of every record in the order appended.
#include <gtest/gtest.h>

#include <string>

#include "frame/context.h"
#include "quillmar.h"
#include "store/dump.h"
#include "frame/tree_registers.h"

namespace {

using qm::ctx;

// Builds the string from the returned length, so it needs no NUL at the end of buf. The widest
// case here takes 84 bytes of the 128.
std::string line_of(uint32_t offset, uint32_t value, uint32_t next, uint8_t type, const std::string& name,
                    const std::string& text) {
  char buf[128];
  const size_t n = qm::format_dump_line(offset, value, next, type, reinterpret_cast<const uint8_t*>(name.data()),
                                        name.size(), reinterpret_cast<const uint8_t*>(text.data()), text.size(), buf);
  return std::string(buf, n);
}

// The fields take 5, 20, 1, 5, 5 and 39 columns with one blank between them, 80 in all; the line
// break makes 81.
TEST(DumpLine, ColumnsFollowTheFixedLayout) {
  struct Case {
    uint32_t offset, value, next;
    uint8_t type;
    std::string name, text, want;
  };
  const std::string pad39(39, ' ');
  // A number too wide for its field pushes the rest to the right and is not cut: in the last case
  // by one column for 123456 and two more for 1234567.
  const Case cases[] = {
      {1, 0, 0, qm::kElement, "root", "", "    1 root                 E     0     0 " + pad39 + "\n"},
      {12, 23, 45, qm::kElement, "e", "", "   12 e                    E    23    45 " + pad39 + "\n"},
      // Only elements show their value; the others show the text instead.
      {23, 7, 0, qm::kAttribute, "id", "abc", "   23 id                   A     0     0 abc" + std::string(36, ' ') + "\n"},
      {34, 9, 0, qm::kData, "d", "", "   34 d                    D     0     0 " + pad39 + "\n"},
      {45, 9, 0, qm::kCdata, "c", "x", "   45 c                    C     0     0 x" + std::string(38, ' ') + "\n"},
      // A type only a host can store.
      {56, 9, 0, 7, "t", "", "   56 t                    ?     0     0 " + pad39 + "\n"},
      // Offsets of more than five digits widen their field.
      {123456, 0, 1234567, qm::kElement, "w", "", "123456 w                    E     0 1234567 " + pad39 + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(line_of(c.offset, c.value, c.next, c.type, c.name, c.text), c.want);
  }
  EXPECT_EQ(line_of(1, 0, 0, qm::kElement, "root", "").size(), 81u);
}

// Names stop at 20 bytes and texts at 39, with no mark for what was left out, so the line keeps
// its width.
TEST(DumpLine, LongNamesAndTextsAreCut) {
  const std::string line = line_of(1, 5, 0, qm::kAttribute, std::string(25, 'n'), std::string(50, 't'));
  EXPECT_EQ(line, "    1 " + std::string(20, 'n') + " A     0     0 " + std::string(39, 't') + "\n");
}

// Stores three records by hand, without the editing entries, and compares the whole dump. An empty
// tree has to print nothing.
TEST(Dump, ListsEveryRecordWithItsStoredText) {
  QUILLMAR('n');
  uint16_t heap;
  const uint32_t tree = XMLCREATE(&heap);
  ASSERT_NE(tree, 0u);

  testing::internal::CaptureStdout();
  EXPECT_EQ(XMLTRAVERSE(tree), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  qm::Context& c = ctx();
  const std::string long_name(25, 'q');
  // Interning leaves the name's slot in lookup_slot, which the next record takes over, so it must
  // come first. The later "a" serves two records.
  qm::names_intern(reinterpret_cast<const uint8_t*>(long_name.data()), 25);
  c.node_buf = qm::NodeRecord{12, 0, c.lookup_slot, qm::kElement};
  qm::append_node_at_cursor();
  qm::names_intern(reinterpret_cast<const uint8_t*>("a"), 1);
  // The text goes in before its record, because the attribute's value is the text_cursor this call
  // leaves behind.
  qm::append_text(50, std::string(50, 'v').data());
  c.node_buf = qm::NodeRecord{c.text_cursor, 0, c.lookup_slot, qm::kAttribute};
  qm::append_node_at_cursor();
  c.node_buf = qm::NodeRecord{0, 0, c.lookup_slot, qm::kData};  // a record without a text entry
  qm::append_node_at_cursor();
  // Moves the tree's end past the three records; the dump lists what lies before next_node.
  c.tree->next_node = c.node_cursor;

  testing::internal::CaptureStdout();
  EXPECT_EQ(XMLTRAVERSE(tree), 0u);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string pad39(39, ' ');
  // All three records have a next of 0, yet each is listed: the dump steps through storage, 11
  // bytes a record from offset 1, and does not follow links.
  EXPECT_EQ(out, "    1 " + std::string(20, 'q') + " E    12     0 " + pad39 + "\n" +
                     "   12 a                    A     0     0 " + std::string(39, 'v') + "\n" +
                     "   23 a                    D     0     0 " + pad39 + "\n");
  EXPECT_EQ(c.node_cursor, c.tree->next_node);
  XMLCLOSETREE(tree);
}

}  // namespace
