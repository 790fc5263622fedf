// The C++ interface on UTF-8 trees, its default: texts keep the document's
// UTF-8 bytes through reads, edits and saves; the single-byte view converts.
#include <gtest/gtest.h>

#include <string>

#include "quillmar.hpp"
#include "support.h"

namespace {

// "Grüße", "日本", "λ → μ" in UTF-8.
const std::string kGreeting = "Gr\xC3\xBC\xC3\x9F" "e";
const std::string kJapan = "\xE6\x97\xA5\xE6\x9C\xAC";
const std::string kArrow = "\xCE\xBB \xE2\x86\x92 \xCE\xBC";

// Each test starts from a file whose attribute value, element name and element text all hold
// characters outside ASCII, so each of these places is checked for its bytes.
class CppUtf8 : public ::testing::Test {
 protected:
  void SetUp() override {
    quillmar::Tree::initialise();
    path_ = dir_.path("u.xml");
    qmtest::write_file(path_, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<s n=\"" + kGreeting + "\"><" + kJapan +
                                  ">" + kArrow + "</" + kJapan + "></s>\n");
  }
  qmtest::TempDir dir_;
  std::string path_;
};

TEST_F(CppUtf8, TextsKeepTheirBytesThroughReadsEditsAndSaves) {
  {
    // The tree lives only in this block, so it is gone before the file is read back below.
    auto tree = quillmar::Tree::load(path_);
    ASSERT_TRUE(tree) << tree.error();
    const quillmar::Node root = tree.root();
    EXPECT_EQ(root.attribute("n").text(), kGreeting);
    EXPECT_EQ(root.child(kJapan).text(), kArrow);
    EXPECT_EQ(root.first_child().name(), kJapan);
    EXPECT_TRUE(root.child(kJapan).set_value(kGreeting + kJapan));
    EXPECT_TRUE(root.add_attribute(kArrow.substr(0, 2), kJapan));  // "λ" as a name
    ASSERT_EQ(tree.save(path_), 0u);
  }
  const std::string saved = qmtest::read_file(path_);
  // Looking for pieces, not comparing the whole file, keeps the test free of the indentation a
  // save adds.
  EXPECT_NE(saved.find("<" + kJapan + ">" + kGreeting + kJapan + "</" + kJapan + ">"), std::string::npos) << saved;
  EXPECT_NE(saved.find(kArrow.substr(0, 2) + "=\"" + kJapan + "\""), std::string::npos) << saved;
  auto back = quillmar::Tree::load(path_);
  ASSERT_TRUE(back);
  EXPECT_EQ(back.root().child(kJapan).text(), kGreeting + kJapan);
}

TEST_F(CppUtf8, TheSingleByteViewConvertsAsXmlloadDoes) {
  auto tree = quillmar::Tree::load(path_, quillmar::Encoding::single_byte);
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree.root().attribute("n").text(), "Gr\xFC\xDF" "e");  // Windows-1252
  // Neither character of the element's name is in Windows-1252, and each becomes one underscore.
  // The element is reached with first_child, as its UTF-8 name is no longer in the tree.
  EXPECT_EQ(tree.root().first_child().name(), "__");
  EXPECT_EQ(tree.root().first_child().text(), "? ? ?");
}

TEST_F(CppUtf8, ACreatedTreeSavesItsUtf8AsItIs) {
  {
    auto tree = quillmar::Tree::create();
    quillmar::Node root = tree.make_root("s");
    root.add_attribute("n", kGreeting);
    root.add_child("w", kArrow);
    ASSERT_EQ(tree.save(path_), 0u);
  }
  const std::string saved = qmtest::read_file(path_);
  // path_ already held the document from SetUp, which declares "UTF-8" in capitals. The small
  // letters here and the w element below can come only from this save.
  EXPECT_NE(saved.find("encoding=\"utf-8\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("<s n=\"" + kGreeting + "\">"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<w>" + kArrow + "</w>"), std::string::npos) << saved;
}

}  // namespace
