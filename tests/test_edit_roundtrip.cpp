// The entries on loaded trees, and edits that survive a save and a load.
#include <string>

#include "test_navigation_tree.h"

namespace {

using qm::ctx;

// The entries answer 0 for a value that is not there. The marker keeps that apart from an empty
// text and keeps offset 0 away from the heap lookup.
std::string value_at(uint16_t heap, uint32_t at) { return at == 0 ? "<none>" : qmtest::heap_text(heap, at); }

// Each test starts from its own load of the same file. Text offsets count only together with
// heap_, which a load fills in beside tree_.
class Loaded : public ::testing::Test {
 protected:
  void SetUp() override {
    QUILLMAR('n');
    tree_ = XMLLOAD(QUILLMAR_TEST_DATA "/debugger_state.xml", &heap_);
    ASSERT_NE(tree_, 0u);
  }
  void TearDown() override {
    // tree_ is 0 after a failed load, and gtest runs TearDown even when SetUp stopped at its
    // assertion.
    if (tree_ != 0) XMLCLOSETREE(tree_);
  }
  std::string attrib(uint32_t node, const char* name) { return value_at(heap_, XMLGETATTRIB(tree_, node, name)); }
  // Saves the tree, closes it and loads the file again.
  void reload() {
    // Node and text offsets taken before this call belong to the closed tree, so callers look
    // everything up again.
    const std::string file = dir_.path("saved.xml");
    ASSERT_EQ(XMLSAVE(file.c_str(), tree_), 0u);
    XMLCLOSETREE(tree_);
    tree_ = XMLLOAD(file.c_str(), &heap_);
    ASSERT_NE(tree_, 0u);
  }

  qmtest::TempDir dir_;
  uint32_t tree_ = 0;
  uint16_t heap_ = 0;
};

TEST_F(Loaded, TheTypicalReadingSequence) {
  EXPECT_EQ(attrib(1, "program"), "bin/orders");
  const uint32_t list = XMLGETCHILD(tree_, 0, "breakpoints");
  ASSERT_NE(list, 0u);
  const uint32_t bp1 = XMLGETCHILD(tree_, 0, "bp");
  // A start of 0 is the root for XMLGETCHILD, but for XMLGETATTRIB it is the current position,
  // here bp1. A navigation call put between the two would change the answer.
  EXPECT_EQ(attrib(0, "line"), "88");  // from the position XMLGETCHILD left
  const uint32_t bp2 = XMLGETELEMENT(tree_, bp1, "bp");
  const uint32_t bp3 = XMLGETELEMENT(tree_, bp2, "bp");
  EXPECT_EQ(attrib(bp2, "hits"), "3");
  EXPECT_EQ(XMLGETELEMENT(tree_, bp3, "bp"), 0u);
  EXPECT_EQ(value_at(heap_, XMLGETELTDATA(tree_, bp3, "condition")), "qty < 0");
  EXPECT_EQ(XMLCHILDELEMENT(tree_, list), bp1);

  const uint32_t watches = XMLNEXTELEMENT(tree_, list);
  std::string seen;
  // XMLGETNEXTELTDATA gets neither node nor name: it goes on from what XMLGETELTDATA left, so the
  // loop body must not start another search.
  for (uint32_t w = XMLGETELTDATA(tree_, watches, "watch"); w != 0; w = XMLGETNEXTELTDATA(tree_))
    seen += value_at(heap_, w) + ";";
  EXPECT_EQ(seen, "order->total;stock[item].qty;errno;");

  const uint32_t layout = XMLNEXTELEMENT(tree_, watches);
  char name[129];
  // "layout" has six letters; the result is one more than its strlen.
  ASSERT_EQ(XMLGETELEMENTNAME(tree_, layout, name), 7u);
  EXPECT_STREQ(name, "layout");
  EXPECT_EQ(XMLCHILDELEMENT(tree_, layout), 0u);  // empty, and the last of the root's chain
  EXPECT_EQ(XMLGETELEMENT(tree_, 0, "state"), 0u);  // the loaded root's next is 0xFFFFFFFF
  EXPECT_EQ(XMLNEXTELEMENT(tree_, 0), 0u);
}

TEST_F(Loaded, EditsSurviveASaveAndALoad) {
  const uint32_t list = XMLGETCHILD(tree_, 0, "breakpoints");
  // The new bp goes behind the last bp of the list, which is why the walk after the reload expects
  // it at the end of the run.
  const uint32_t bp = XMLADDCHILDELMNT(tree_, list, QUILLMAR_ELEMENT, 0, "bp", nullptr);
  ASSERT_NE(XMLADDATTRIBUTE(tree_, bp, 6, "file", "main.c"), 0u);
  const uint32_t watches = XMLGETCHILD(tree_, 0, "watches");
  // The text ends in a bracket that will stand directly before the closing "]]>" of its section;
  // the load has to give back exactly one.
  ASSERT_NE(XMLADDCHILDELMNT(tree_, watches, QUILLMAR_CDATA, 7, "watch", "a[i]<b]"), 0u);
  ASSERT_NE(XMLADDATTRIBUTE(tree_, watches, 1, "shown", "y"), 0u);  // behind the children
  // The lookup ends with the attributes that lead the chain, and the watch nodes now stand before
  // this one. After the reload the same lookup finds it.
  EXPECT_EQ(XMLGETATTRIB(tree_, watches, "shown"), 0u);
  // Inserted, not added: XMLGETELTDATA does not reach data behind a child element, so title must
  // come ahead of breakpoints to be found below.
  ASSERT_NE(XMLINSCHILDELMNT(tree_, 0, QUILLMAR_DATA, 5, "title", "x < y"), 0u);
  // The result is the node that follows the removed run, so 0 here does not tell a deletion from a
  // name not found. The XMLGETCHILD after the reload does.
  EXPECT_EQ(XMLDELELEMENTS(tree_, 0, "layout"), 0u);  // the last of the root's chain

  reload();
  EXPECT_EQ(value_at(heap_, XMLGETELTDATA(tree_, 1, "title")), "x < y");
  EXPECT_EQ(XMLGETCHILD(tree_, 0, "layout"), 0u);
  uint32_t last = XMLGETCHILD(tree_, 0, "bp");
  // The search returns 0 past the final bp, so last keeps the one before it. With no bp at all the
  // loop is skipped and last stays 0.
  for (uint32_t b = last; b != 0; b = XMLGETELEMENT(tree_, b, "bp")) last = b;
  EXPECT_EQ(attrib(last, "file"), "main.c");
  const uint32_t w = XMLGETCHILD(tree_, 0, "watches");
  EXPECT_EQ(attrib(w, "shown"), "y");  // a save writes it into the start tag
  uint32_t data = XMLGETELTDATA(tree_, w, "watch");
  std::string seen;
  for (; data != 0; data = XMLGETNEXTELTDATA(tree_)) seen += value_at(heap_, data) + ";";
  EXPECT_EQ(seen, "order->total;stock[item].qty;errno;a[i]<b];");
}

// A save takes an element's attributes from the start of its chain until an
// edit links one behind a child: each kind of such edit, on a loaded tree.
TEST(LoadedAndEdited, AttributesLinkedBehindChildrenAreSavedInTheStartTag) {
  qmtest::TempDir dir;
  const std::string in = dir.path("in.xml"), out = dir.path("out.xml");
  QUILLMAR('n');
  struct Case {
    const char* what;
    uint32_t (*edit)(uint32_t tree);
    const char* start_tag;
  };
  // The loaded chain is @a @b c d. The edits put @z behind d, @c between c and d, @y behind d, and
  // @x between @b and c; the start tag must list the new one third each time.
  const Case cases[] = {
      {"an attribute behind the children", [](uint32_t t) { return XMLADDATTRIBUTE(t, 1, 1, "z", "9"); },
       "<r a=\"1\" b=\"2\" z=\"9\">"},
      {"an attribute node behind the run of its name's element",
       [](uint32_t t) { return XMLADDCHILDELMNT(t, 0, QUILLMAR_ATTRIBUTE, 1, "c", "5"); }, "<r a=\"1\" b=\"2\" c=\"5\">"},
      {"an attribute node behind the chain", [](uint32_t t) { return XMLADDCHILDELMNT(t, 0, QUILLMAR_ATTRIBUTE, 1, "y", "8"); },
       "<r a=\"1\" b=\"2\" y=\"8\">"},
      {"an attribute node ahead of the children, where a load puts them",
       [](uint32_t t) { return XMLINSCHILDELMNT(t, 0, QUILLMAR_ATTRIBUTE, 1, "x", "7"); }, "<r a=\"1\" b=\"2\" x=\"7\">"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qmtest::write_file(in, "<r a=\"1\" b=\"2\"><c/><d>t</d></r>");
    uint16_t heap;
    const uint32_t tree = XMLLOAD(in.c_str(), &heap);
    ASSERT_NE(tree, 0u);
    ASSERT_NE(c.edit(tree), 0u);
    ASSERT_EQ(XMLSAVE(out.c_str(), tree), 0u);
    XMLCLOSETREE(tree);
    // Comparing the whole file also shows an attribute written a second time among the children,
    // or a child lost on the way.
    EXPECT_EQ(qmtest::read_file(out), std::string("<?xml version=\"1.0\" ?>\r\n") + c.start_tag +
                                          "\r\n    <c/>\r\n    <d>t</d>\r\n</r>\r\n");
  }
}

TEST_F(Loaded, ABuiltTreeSavesAndLoadsToTheSameAnswers) {
  uint16_t heap;
  const uint32_t built = XMLCREATE(&heap);
  // The first node gets offset 1, so the calls below may name the root as 1 or as 0.
  ASSERT_EQ(XMLINSCHILDELMNT(built, 0, QUILLMAR_ELEMENT, 0, "config", nullptr), 1u);
  XMLADDATTRIBUTE(built, 1, 1, "id", "7");
  XMLADDCHILDELMNT(built, 0, QUILLMAR_DATA, 6, "path", "/tmp/x");
  const uint32_t opts = XMLADDCHILDELMNT(built, 0, QUILLMAR_ELEMENT, 0, "opts", nullptr);
  XMLADDATTRIBUTE(built, opts, 1, "on", "1");
  XMLADDCHILDELMNT(built, 0, QUILLMAR_CDATA, 3, "raw", "a b");
  const uint32_t list = XMLADDCHILDELMNT(built, 0, QUILLMAR_ELEMENT, 0, "list", nullptr);
  XMLADDCHILDELMNT(built, list, QUILLMAR_ELEMENT, 0, "entry", nullptr);
  XMLADDCHILDELMNT(built, list, QUILLMAR_ELEMENT, 0, "entry", nullptr);
  const std::string file = dir_.path("built.xml");
  ASSERT_EQ(XMLSAVE(file.c_str(), built), 0u);
  XMLCLOSETREE(built);
  // The results of most adds above go unchecked; a refused one would show here as a missing line.
  EXPECT_EQ(qmtest::read_file(file),
            "<?xml version=\"1.0\" ?>\r\n<config id=\"7\">\r\n    <path>/tmp/x</path>\r\n    <opts on=\"1\"/>\r\n"
            "    <raw>\r\n        <![CDATA[a b]]>\r\n    </raw>\r\n    <list>\r\n        <entry/>\r\n"
            "        <entry/>\r\n    </list>\r\n</config>\r\n");

  // The fixture's own tree is still open. It is closed before tree_ is overwritten, and TearDown
  // then closes the new one.
  XMLCLOSETREE(tree_);
  tree_ = XMLLOAD(file.c_str(), &heap_);
  ASSERT_NE(tree_, 0u);
  EXPECT_EQ(attrib(1, "id"), "7");
  EXPECT_EQ(value_at(heap_, XMLGETELTDATA(tree_, 1, "path")), "/tmp/x");
  const uint32_t opts_loaded = XMLGETCHILD(tree_, 0, "opts");
  EXPECT_EQ(attrib(opts_loaded, "on"), "1");
  // Data behind a child element is out of XMLGETELTDATA's reach; its record is there.
  EXPECT_EQ(XMLGETELTDATA(tree_, 1, "raw"), 0u);
  const uint32_t raw = XMLGETELEMENT(tree_, opts_loaded, "raw");
  ASSERT_NE(raw, 0u);
  qm::NodeRecord r;
  // read_node takes no handle, so it relies on the entry call just above having worked on tree_.
  qm::read_node(raw, r);
  EXPECT_EQ(r.type, qm::kCdata);
  // The line breaks and indentation the save put around the CDATA section must not become part of
  // the value.
  EXPECT_EQ(value_at(heap_, r.value), "a b");
  const uint32_t entry = XMLGETCHILD(tree_, 0, "entry");
  EXPECT_NE(XMLGETELEMENT(tree_, entry, "entry"), 0u);
}

}  // namespace
