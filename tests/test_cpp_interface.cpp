// The C++ interface over real documents: ownership, views, iteration and
// the edits, each checked against what the C entries give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quillmar.hpp"
#include "store/tree.h"
#include "support.h"

namespace {

const char kState[] =
    "<?xml version=\"1.0\"?>\n"
    "<state program=\"bin/orders\">\n"
    "  <breakpoints>\n"
    "    <bp file=\"orders.c\" line=\"88\"/>\n"
    "    <bp file=\"stock.c\" line=\"17\" condition=\"qty &lt; 0\"/>\n"
    "  </breakpoints>\n"
    "  <watches><watch>a</watch><watch>b-&gt;c</watch><watch>d</watch></watches>\n"
    "  <layout><window name=\"source\"/></layout>\n"
    "</state>\n";

class CppInterface : public ::testing::Test {
 protected:
  void SetUp() override {
    quillmar::Tree::initialise();
    path_ = dir_.path("state.xml");
    qmtest::write_file(path_, kState);
  }
  qmtest::TempDir dir_;
  std::string path_;
};

TEST_F(CppInterface, ReadsAttributesDataAndChildren) {
  auto tree = quillmar::Tree::load(path_);
  ASSERT_TRUE(tree);
  const quillmar::Node root = tree.root();
  EXPECT_EQ(root.name(), "state");
  EXPECT_EQ(root.attribute("program"), "bin/orders");
  EXPECT_EQ(root.attribute("missing"), std::nullopt);

  std::vector<std::string> seen;
  for (quillmar::Node bp : root.child("breakpoints").children()) {
    seen.push_back(std::string(bp.attribute("file").value_or("?")) + ":" + std::string(bp.attribute("line").value_or("?")));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"orders.c:88", "stock.c:17"}));
  EXPECT_EQ(root.child("bp").next().attribute("condition"), "qty < 0");
  // An element without child elements has none to iterate, though
  // XMLCHILDELEMENT on it gives the element after it.
  const quillmar::Node bp = root.child("bp");
  EXPECT_EQ(bp.children().begin(), bp.children().end());
  EXPECT_NE(bp.first_child(), quillmar::Node());
  int windows = 0;
  for (quillmar::Node w : root.child("layout").children()) windows += w.name() == "window";
  EXPECT_EQ(windows, 1);

  const auto watches = root.child("watches").data_all("watch");
  ASSERT_EQ(watches.size(), 3u);
  EXPECT_EQ(watches[1], "b->c");
  EXPECT_EQ(root.child("watches").data("watch"), "a");

  // Views into the texts stay valid while the tree lives, whatever is read after.
  const std::string_view first = *root.attribute("program");
  for (int i = 0; i < 100; ++i) (void)root.child("window").attribute("name");
  EXPECT_EQ(first, "bin/orders");
}

TEST_F(CppInterface, AFalseNodeGivesNothingAndCallsNoEntry) {
  auto tree = quillmar::Tree::load(path_);
  const quillmar::Node none = tree.root().child("no-such-element");
  EXPECT_FALSE(none);
  EXPECT_EQ(none.name(), "");
  EXPECT_EQ(none.attribute("x"), std::nullopt);
  EXPECT_FALSE(none.child("bp"));
  EXPECT_FALSE(none.add_child("x"));
  EXPECT_TRUE(none.data_all("watch").empty());
  EXPECT_EQ(none.children().begin(), none.children().end());
  EXPECT_FALSE(quillmar::Tree::load(dir_.path("missing.xml")));
}

TEST_F(CppInterface, EditsSaveAndLoadBack) {
  {
    auto tree = quillmar::Tree::create();
    ASSERT_TRUE(tree);
    quillmar::Node root = tree.make_root("state");
    ASSERT_EQ(root.offset(), 1u);
    // Data children go ahead of child elements: the data scan ends at the
    // first child element.
    root.add_child("watch", "x < 1");
    quillmar::Node bps = root.add_child("breakpoints");
    quillmar::Node bp = bps.add_child("bp");
    EXPECT_TRUE(bp.add_attribute("file", "main.c"));
    root.insert_child("first", "ahead");
    root.add_child("script", "if (a) stop;", quillmar::NodeType::cdata);
    bps.add_child("bp");
    bps.add_child("tail");
    EXPECT_EQ(bps.remove("bp").name(), "tail");  // the run of both bp goes; the follower comes back
    ASSERT_EQ(tree.save(path_), 0u);
  }
  auto back = quillmar::Tree::load(path_);
  ASSERT_TRUE(back);
  EXPECT_EQ(back.root().data("first"), "ahead");
  EXPECT_EQ(back.root().data("watch"), "x < 1");
  EXPECT_FALSE(back.root().child("bp"));
  const std::string saved = qmtest::read_file(path_);
  EXPECT_NE(saved.find("<![CDATA[if (a) stop;]]>"), std::string::npos) << saved;
}

TEST_F(CppInterface, TreesCloseThemselvesAndMovesKeepTheirNodes) {
  const uint32_t before = qm::trees_open();
  quillmar::Node root;
  quillmar::Tree kept;
  {
    auto tree = quillmar::Tree::load(path_);
    root = tree.root();
    kept = std::move(tree);
    EXPECT_FALSE(tree);  // NOLINT: the moved-from tree is empty
    EXPECT_EQ(qm::trees_open(), before + 1);
  }
  EXPECT_EQ(root.attribute("program"), "bin/orders");  // still the tree `kept` owns
  kept = quillmar::Tree::create();                       // closes the loaded tree
  EXPECT_EQ(qm::trees_open(), before + 1);
  EXPECT_EQ(kept.close(), 0u);
  EXPECT_EQ(kept.close(), QUILLMAR_ERR_NO_TREE);
  EXPECT_EQ(qm::trees_open(), before);
}

}  // namespace
