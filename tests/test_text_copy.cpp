// quillmar_copy_text: a text into a host's buffer in one call.
#include "test_navigation_tree.h"

namespace {

// The fixture supplies the open tree tree_ and helpers that add nodes to it; a text is named by
// the number in a node record's value field.
class TextCopy : public qmtest::TreeFixture {};

TEST_F(TextCopy, CopiesUpToTheCapacityAndGivesTheWholeLength) {
  const uint32_t root = make_root();
  const uint32_t d = data(root, "path", "/tmp/state.xml");
  const uint32_t text = qm::read_node(d, qm::ctx().node_buf) == 0 ? qm::ctx().node_buf.value : 0;
  ASSERT_NE(text, 0u);
  struct Case {
    uint32_t capacity;
    std::string copied;
    char behind;  // the byte behind the copy: a NUL when there was room for it
  };
  // The text is 14 bytes long: capacity 15 is the smallest with room for the NUL, 14 takes the
  // whole text without one, and 4 cuts it. The result stays 14, so a host learns of a cut by
  // comparing it with its capacity.
  for (const Case& c : {Case{64, "/tmp/state.xml", '\0'}, Case{15, "/tmp/state.xml", '\0'},
                        Case{14, "/tmp/state.xml", '#'}, Case{4, "/tmp", '#'}, Case{0, "", '#'}}) {
    char buffer[80];
    // The filler makes each byte the call writes visible. At capacity 64 it also shows that the
    // spare room behind the NUL is not padded.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(quillmar_copy_text(tree_, text, buffer, c.capacity), 14u) << c.capacity;
    EXPECT_EQ(std::string(buffer, c.copied.size()), c.copied);
    EXPECT_EQ(buffer[c.copied.size()], c.behind) << c.capacity;
    EXPECT_EQ(buffer[c.copied.size() + 1], '#') << "a byte past the copy and its NUL was written";
  }
  EXPECT_EQ(quillmar_copy_text(tree_, text, nullptr, 0), 14u);  // the length alone
}

TEST_F(TextCopy, AnEmptyTextCopiesNothing) {
  const uint32_t root = make_root();
  const uint32_t a = attribute(root, "note", "");
  ASSERT_NE(a, 0u);
  char buffer[4] = {'#', '#', '#', '#'};
  // Refused calls give 0 too; here the written NUL marks the difference.
  EXPECT_EQ(quillmar_copy_text(tree_, record(a).value, buffer, sizeof buffer), 0u);
  EXPECT_EQ(buffer[0], '\0');  // the NUL alone
  EXPECT_EQ(buffer[1], '#');
}

TEST_F(TextCopy, NoTreeNoTextOrNoBufferGivesZeroAndWritesNothing) {
  const uint32_t root = make_root();
  const uint32_t text = record(data(root, "title", "main")).value;
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(quillmar_copy_text(0, text, buffer, sizeof buffer), 0u);
  EXPECT_EQ(quillmar_copy_text(tree_ + 1, text, buffer, sizeof buffer), 0u);
  EXPECT_EQ(quillmar_copy_text(tree_, 0, buffer, sizeof buffer), 0u);
  EXPECT_EQ(quillmar_copy_text(tree_, tree().next_text, buffer, sizeof buffer), 0u);
  // Close to the top of the 32-bit range: adding 16 to this number wraps to 0, so a bounds check
  // must not rely on such a sum.
  EXPECT_EQ(quillmar_copy_text(tree_, 0xFFFFFFF0u, buffer, sizeof buffer), 0u);
  EXPECT_EQ(quillmar_copy_text(tree_, text, nullptr, sizeof buffer), 0u);
  EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(8, '#'));

  uint16_t other_heap;
  const uint32_t closed = XMLCREATE(&other_heap);
  XMLCLOSETREE(closed);
  EXPECT_EQ(quillmar_copy_text(closed, text, buffer, sizeof buffer), 0u);
}

}  // namespace
