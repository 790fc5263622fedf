// The C++ interface over real documents: reading every kind of node, typed
// reads, the edits and their refusals, failures in words, ownership.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "quillmar.hpp"
#include "store/tree.h"
#include "support.h"

namespace quillmar {
// gtest looks this printer up through the argument's namespace, so it has to stand in quillmar. A
// failed comparison of nodes then shows their offsets.
void PrintTo(const Node& node, std::ostream* os) { *os << "node " << node.offset(); }
}  // namespace quillmar

namespace {

using quillmar::Node;
using quillmar::NodeType;

// The tests count on the exact order and content: two bp of which only the second has a condition,
// three watches, and a layout whose children are an element, a data and a CDATA node. A changed
// entry shifts positions such as child("bp", 2) and the listings compared as whole strings.
const char kState[] =
    "<?xml version=\"1.0\"?>\n"
    "<state program=\"bin/orders\" pid=\"4711\">\n"
    "  <breakpoints>\n"
    "    <bp file=\"orders.c\" line=\"88\"/>\n"
    "    <bp file=\"stock.c\" line=\"17\" condition=\"qty &lt; 0\"/>\n"
    "  </breakpoints>\n"
    "  <watches><watch>a</watch><watch>b-&gt;c</watch><watch>d</watch></watches>\n"
    "  <layout><window name=\"source\"/><title>Main</title><script><![CDATA[x<1]]></script></layout>\n"
    "</state>\n";

// Gives each test a folder of its own and a tree freshly loaded from it, so a test may edit or
// overwrite state.xml without touching what the next one reads.
class CppInterface : public ::testing::Test {
 protected:
  void SetUp() override {
    quillmar::Tree::initialise();
    path_ = dir_.path("state.xml");
    qmtest::write_file(path_, kState);
    tree_ = quillmar::Tree::load(path_);
    // A fatal failure here makes gtest skip the test body, so the tests use tree_ without checking
    // it again.
    ASSERT_TRUE(tree_) << tree_.error();
  }

  // "name:type=text" for each node of a range.
  static std::string listing(const quillmar::Nodes& nodes) {
    // The number is the value of NodeType as the expected strings spell it: 1 attribute, 2
    // element, 3 data, 4 CDATA. Elements get no "=text" part, as in "window:2 title:3=Main", and
    // an empty range gives an empty string.
    std::string out;
    for (Node n : nodes) {
      if (!out.empty()) out += ' ';
      out += n.name() + ':' + std::to_string(static_cast<int>(n.type()));
      if (n.type() != NodeType::element) out += '=' + std::string(n.text());
    }
    return out;
  }

  // Members are destroyed in reverse order, so tree_ goes before the folder its file lies in.
  qmtest::TempDir dir_;
  std::string path_;
  quillmar::Tree tree_;
};

TEST_F(CppInterface, ReadsNamesTextsAndEveryKindOfChild) {
  const Node root = tree_.root();
  EXPECT_EQ(root.name(), "state");
  EXPECT_EQ(root.type(), NodeType::element);
  EXPECT_EQ(root.attribute("program").text(), "bin/orders");
  EXPECT_EQ(root.attribute("program").type(), NodeType::attribute);
  // A missing attribute is a false node, and text() on it answers with the default passed in. An
  // element also gives the default, since it has no text of its own.
  EXPECT_FALSE(root.attribute("missing"));
  EXPECT_EQ(root.attribute("missing").text("?"), "?");
  EXPECT_EQ(root.text("an element has none"), "an element has none");

  const Node bps = root.child("breakpoints");
  // Positions count from 1 among the children of that name: 2 is the bp of stock.c, while 3 and 0
  // find nothing. The text comes back with its reference resolved, "&lt;" as "<".
  EXPECT_EQ(bps.child("bp", 2).attribute("condition").text(), "qty < 0");
  EXPECT_FALSE(bps.child("bp", 3));
  EXPECT_FALSE(bps.child("bp", 0));
  EXPECT_EQ(root.child("watches").child("watch", 2).text(), "b->c");
  // An element that holds just text is one node of type data carrying that text, not an element
  // with a text node below it.
  EXPECT_EQ(root.child("watches").child("watch").type(), NodeType::data);

  // child() looks in the element's own chain only; find_next() goes on
  // below and after it, in document order.
  EXPECT_FALSE(bps.child("window"));
  // The window stands under layout, a later sibling of breakpoints, so this search has to leave
  // the subtree it started from.
  EXPECT_EQ(bps.find_next("window").attribute("name").text(), "source");
  EXPECT_FALSE(root.child("bp"));
  EXPECT_EQ(root.find_next("bp"), bps.child("bp"));

  const Node layout = root.child("layout");
  EXPECT_EQ(listing(layout.children()), "window:2 title:3=Main script:4=x<1");
  EXPECT_EQ(layout.first_child().name(), "window");
  EXPECT_EQ(listing(root.child("watches").children("watch")), "watch:3=a watch:3=b->c watch:3=d");
  EXPECT_EQ(listing(root.children()), "breakpoints:2 watches:2 layout:2");
  EXPECT_EQ(listing(root.attributes()), "program:1=bin/orders pid:1=4711");
  EXPECT_EQ(listing(bps.child("bp").attributes()), "file:1=orders.c line:1=88");
  // This bp has two attributes and no children: children() leaves the attributes out, and
  // attributes() stops short of the children.
  EXPECT_TRUE(bps.child("bp").children().empty());
  EXPECT_TRUE(layout.child("title").children().empty());
  EXPECT_TRUE(layout.child("title").attributes().empty());
  EXPECT_TRUE(bps.children("nothing").empty());

  // The entries of the single-byte interface stay reachable.
  EXPECT_EQ(root.child("watches").data("watch"), "a");
  EXPECT_EQ(root.child("watches").data_all("watch"), (std::vector<std::string_view>{"a", "b->c", "d"}));

  // Views into the texts stay valid while the tree lives, whatever is read after.
  const std::string_view first = root.attribute("program").text();
  // If reads shared one buffer, these would overwrite the bytes that the first view points to.
  for (int i = 0; i < 100; ++i) (void)layout.child("window").attribute("name").text();
  EXPECT_EQ(first, "bin/orders");
}

// One attribute is rewritten for each text and read back through the same node as int, uint32_t
// and double. A text must be a number as a whole and fit the type asked for, or the caller's
// default comes back.
TEST_F(CppInterface, TypedReadsTakeWholeNumbersOrGiveTheDefault) {
  const Node v = tree_.root().attribute("pid");
  struct Case {
    const char* text;
    int as_int;
    uint32_t as_u32;
    double as_double;
  };
  // The defaults differ from every number the texts below stand for, so a refused read cannot pass
  // for a converted one.
  constexpr int kI = -999;
  constexpr uint32_t kU = 999;
  constexpr double kD = -0.5;
  // Blanks around a number are skipped, blanks inside it are not. Hex counts for the integer reads
  // only. 0XffFFffFF is 4294967295, too large for int but the largest uint32_t; 2147483648 is one
  // past the largest int. "-3" gives the unsigned default instead of wrapping round, and 1e999 is
  // beyond the range of double.
  for (const Case& c : {
           Case{"42", 42, 42, 42},
           Case{" \t17\r\n", 17, 17, 17},
           Case{"+8", 8, 8, 8},
           Case{"-3", -3, kU, -3},
           Case{"0x1F", 31, 31, kD},
           Case{"0XffFFffFF", kI, 0xFFFFFFFFu, kD},
           Case{"2147483648", kI, 2147483648u, 2147483648.0},
           Case{"2.5", kI, kU, 2.5},
           Case{"-1e3", kI, kU, -1000},
           Case{"12abc", kI, kU, kD},
           Case{"1 2", kI, kU, kD},
           Case{"", kI, kU, kD},
           Case{"+-1", kI, kU, kD},
           Case{"0x-1", kI, kU, kD},
           Case{"0x", kI, kU, kD},
           Case{"1e999", kI, kU, kD},
       }) {
    SCOPED_TRACE(c.text);
    // Stops at a failed write, as the reads below would otherwise judge the text of the case
    // before.
    ASSERT_TRUE(v.set_value(c.text));
    EXPECT_EQ(v.as_int(kI), c.as_int);
    EXPECT_EQ(v.as_int<uint32_t>(kU), c.as_u32);
    EXPECT_EQ(v.as_double(kD), c.as_double);
  }
  EXPECT_EQ(tree_.root().as_int(5), 5);  // an element has no text
  EXPECT_EQ(Node().as_double(1.5), 1.5);
  EXPECT_EQ(tree_.root().child("watches").child("watch").as_int(-1), -1);
}

TEST_F(CppInterface, ChangesReplaceAndRemoveWhatWasRead) {
  const Node root = tree_.root();
  const Node bps = root.child("breakpoints");
  const Node watches = root.child("watches");
  const Node layout = root.child("layout");

  EXPECT_TRUE(bps.child("bp").attribute("line").set_value("90"));
  // The third watch is changed before the second is removed below: positions are counted afresh on
  // each lookup, so afterwards this node is number 2.
  EXPECT_TRUE(watches.child("watch", 3).set_value("errno"));
  EXPECT_TRUE(layout.child("script").set_value("y>2"));
  EXPECT_FALSE(bps.set_value("an element holds no text"));
  EXPECT_FALSE(Node().set_value("x"));

  // Attributes: no second one of a name; set_attribute replaces or adds.
  const Node bp = bps.add_child("bp");
  ASSERT_TRUE(bp);
  EXPECT_TRUE(bp.add_attribute("file", "eval.c"));
  // The refused call leaves the first value in place, as the listing with eval.c shows. The two
  // set_attribute calls end in a single line attribute holding 302, not 301 beside it.
  EXPECT_FALSE(bp.add_attribute("file", "again.c"));
  const Node added = bp.set_attribute("line", "301");
  EXPECT_EQ(added, bp.attribute("line"));
  EXPECT_TRUE(bp.set_attribute("line", "302"));
  EXPECT_EQ(listing(bp.attributes()), "file:1=eval.c line:1=302");

  // One node at a time, wherever it stands: middle, first, the only one.
  EXPECT_TRUE(watches.child("watch", 2).remove());
  EXPECT_TRUE(root.attribute("program").remove());
  EXPECT_TRUE(layout.child("window").remove());
  EXPECT_TRUE(bps.child("bp", 2).attribute("condition").remove());
  EXPECT_FALSE(root.remove());  // the root stays
  EXPECT_EQ(listing(watches.children()), "watch:3=a watch:3=errno");
  EXPECT_EQ(listing(root.attributes()), "pid:1=4711");

  // Removing the node a walk stands on, the walk goes on after it.
  int removed = 0;
  // remove() adds 1 for each node taken out. The walk reaches both "a" and "errno" although each
  // removal takes away the node it stands on.
  for (Node w : watches.children("watch")) removed += w.remove();
  EXPECT_EQ(removed, 2);
  EXPECT_TRUE(watches.children().empty());

  ASSERT_EQ(tree_.save(path_), 0u);
  const std::string saved = qmtest::read_file(path_);
  // Looks for fragments rather than the whole file. They cover changed, added and removed
  // attributes, an emptied element, a title nobody touched and a script that is still written as a
  // CDATA section.
  for (const char* line : {"<state pid=\"4711\">", "<bp file=\"orders.c\" line=\"90\"/>",
                           "<bp file=\"stock.c\" line=\"17\"/>", "<bp file=\"eval.c\" line=\"302\"/>",
                           "<watches></watches>", "<title>Main</title>", "<![CDATA[y>2]]>"})
    EXPECT_NE(saved.find(line), std::string::npos) << line << " in\n" << saved;
  EXPECT_EQ(saved.find("window"), std::string::npos) << saved;
}

// The inner block ends the built tree before the file is read back, so the second half sees just
// what save() wrote.
TEST_F(CppInterface, BuildsATreeFromNothing) {
  {
    auto tree = quillmar::Tree::create();
    ASSERT_TRUE(tree);
    Node root = tree.make_root("state");
    ASSERT_EQ(root.offset(), 1u);
    root.add_child("watch", "x < 1");
    Node bps = root.add_child("breakpoints");
    bps.add_child("bp").add_attribute("file", "main.c");
    // insert_child() puts the node ahead of the children already there, which is why "first" leads
    // the listing below although watch was added earlier.
    root.insert_child("first", "ahead");
    root.add_child("script", "if (a) stop;", NodeType::cdata);
    bps.add_child("bp");
    bps.add_child("tail");
    EXPECT_EQ(bps.remove_run("bp").name(), "tail");  // the run of both bp goes; the follower comes back
    ASSERT_EQ(tree.save(path_), 0u);
  }
  auto back = quillmar::Tree::load(path_);
  ASSERT_TRUE(back);
  // "x < 1" comes back unchanged after being written as markup, and script is still type 4, so its
  // CDATA kind went through the file as well.
  EXPECT_EQ(listing(back.root().children()),
            "first:3=ahead watch:3=x < 1 breakpoints:2 script:4=if (a) stop;");
  EXPECT_EQ(listing(back.root().child("breakpoints").children()), "tail:2");
}

// Calls on a false node give false nodes, empty texts or empty ranges, so a chain of lookups can
// be tested once at its end.
TEST_F(CppInterface, AFalseNodeOrAnUnusableNameGivesNothing) {
  const Node none = tree_.root().child("no-such-element");
  EXPECT_FALSE(none);
  EXPECT_EQ(none.type(), NodeType::none);
  EXPECT_EQ(none.name(), "");
  EXPECT_EQ(none.text(), "");
  EXPECT_FALSE(none.attribute("x"));
  EXPECT_FALSE(none.child("bp"));
  EXPECT_FALSE(none.find_next("bp"));
  EXPECT_FALSE(none.add_child("x"));
  EXPECT_FALSE(none.remove());
  EXPECT_TRUE(none.children().empty());
  EXPECT_TRUE(none.attributes().empty());
  EXPECT_TRUE(none.data_all("watch").empty());

  // A name holding a NUL would reach the entries cut short: it names nothing.
  const std::string cut("breakpoints\0x", 13);
  EXPECT_FALSE(tree_.root().child(cut));
  EXPECT_FALSE(tree_.root().find_next(cut));
  EXPECT_FALSE(tree_.root().add_child(cut));
  EXPECT_FALSE(tree_.root().add_attribute(std::string("pid\0", 4), "1"));
}

TEST_F(CppInterface, FailuresComeInWords) {
  const std::string missing = dir_.path("missing.xml");
  auto tree = quillmar::Tree::load(missing);
  EXPECT_FALSE(tree);
  EXPECT_EQ(tree.report().result(), quillmar::LoadResult::cannot_open);
  EXPECT_EQ(tree.report().status(), QUILLMAR_ERR_FILE_OPEN);
  // rfind() from position 0 tests for a prefix. What follows it is the system's wording, compared
  // in full only outside Windows.
  EXPECT_EQ(tree.error().rfind("cannot open " + missing + ": ", 0), 0u);
#if !defined(_WIN32)
  EXPECT_EQ(tree.report().system_error(), static_cast<uint32_t>(ENOENT));
  EXPECT_EQ(tree.error(), "cannot open " + missing + ": " + std::strerror(ENOENT));
#endif
  EXPECT_EQ(tree_.error(), "");
  // An empty name, one of 265 bytes, just past the limit of 264, and one with a NUL inside.
  // Loading and saving both refuse all three.
  for (const std::string& bad : {std::string(), std::string(265, 'a'), std::string("state.xml\0x", 11)}) {
    EXPECT_FALSE(quillmar::Tree::load(bad));
    EXPECT_EQ(quillmar::Tree::load(bad).report().result(), quillmar::LoadResult::refused);
    EXPECT_NE(quillmar::Tree::load(bad).error().find("a file name has 1 to 264 bytes"), std::string::npos);
    EXPECT_EQ(tree_.save(bad), QUILLMAR_ERR_FILE_NAME);
  }

  // A folder cannot be created as a file: the words are the library's.
  const uint32_t status = tree_.save(dir_.dir());
  EXPECT_EQ(status, QUILLMAR_ERR_FILE_CREATE);
  // save() returns just a status; save_error() makes the sentence from that status and the file
  // name.
  EXPECT_EQ(quillmar::save_error(status, dir_.dir()), "cannot create " + dir_.dir() + ": it is a folder");
  struct Case {
    uint32_t status;
    const char* words;
  };
  // Status 0 gives no words. A status without a sentence of its own is shown in decimal: 0x2A
  // becomes 42.
  for (const Case& c : {Case{0, ""}, Case{QUILLMAR_ERR_FILE_WRITE, "cannot write out.xml"},
                        Case{QUILLMAR_ERR_FILE_CLOSE, "cannot finish writing out.xml"},
                        Case{QUILLMAR_ERR_EMPTY_TREE, "cannot save out.xml: the tree has no root element"},
                        Case{0x2A, "cannot save out.xml: a file routine gave status 42"}})
    EXPECT_EQ(quillmar::save_error(c.status, "out.xml"), c.words);
}

// What a load did is reachable from its tree, failed or not.
TEST_F(CppInterface, TheLoadReportOfEachTree) {
  EXPECT_TRUE(tree_.report().loaded());
  // Its one note: a save in the library's layout moves the section of
  // <script> to a line of its own; a preserving save keeps it.
  ASSERT_EQ(tree_.report().note_count(), 1u);
  EXPECT_EQ(tree_.report().notes()[0].kind, quillmar::NoteKind::cdata_moved);
  EXPECT_TRUE(tree_.preserves());
  const std::string noted = dir_.path("noted.xml");
  qmtest::write_file(noted, "<r>\n  <!-- kept? -->\n  <a>x &nbsp; y</a>\n</r>\n");
  auto tree = quillmar::Tree::load(noted);
  ASSERT_TRUE(tree);
  const quillmar::LoadReport& report = tree.report();
  EXPECT_EQ(report.result(), quillmar::LoadResult::loaded);
  EXPECT_EQ(report.message(), "");
  EXPECT_TRUE(report.lost_anything());
  ASSERT_EQ(report.note_count(), 2u);
  ASSERT_EQ(report.notes().size(), 2u);
  EXPECT_EQ(report.notes()[0].kind, quillmar::NoteKind::comment);
  EXPECT_EQ(report.notes()[0].place.line, 2u);
  EXPECT_EQ(report.notes()[0].place.column, 3u);
  EXPECT_EQ(report.notes()[0].place.offset, 6u);
  EXPECT_EQ(report.notes()[0].detail, "<!-- kept? -->");
  EXPECT_EQ(report.notes()[0].message, "comment dropped: <!-- kept? -->");
  EXPECT_EQ(report.notes()[1].kind, quillmar::NoteKind::reference);
  EXPECT_EQ(report.notes()[1].message, "unknown reference kept as written: &nbsp;");
  // A later load leaves a tree's report as it was.
  quillmar::Tree again = quillmar::Tree::load(path_);
  // The load just made has one note of its own, so a report shared between trees would show 1
  // here.
  EXPECT_EQ(tree.report().note_count(), 2u);

  const std::string rootless = dir_.path("rootless.xml");
  qmtest::write_file(rootless, "<?xml version=\"1.0\"?>\n\n  oops");
  auto failed = quillmar::Tree::load(rootless);
  EXPECT_FALSE(failed);
  EXPECT_EQ(failed.report().result(), quillmar::LoadResult::no_root);
  EXPECT_EQ(failed.report().found(), quillmar::Found::text);
  EXPECT_EQ(failed.report().where().line, 3u);
  EXPECT_EQ(failed.report().where().column, 3u);
  EXPECT_EQ(failed.error(), "cannot load " + rootless + ": no root element: text at line 3, column 3: oops");
}

TEST_F(CppInterface, TreesCloseThemselvesAndMovesKeepTheirNodes) {
  // The fixture's own tree is open already, so the counts are compared with this start and not
  // with zero.
  const uint32_t before = qm::trees_open();
  Node root;
  quillmar::Tree kept;
  {
    auto tree = quillmar::Tree::load(path_);
    root = tree.root();
    kept = std::move(tree);
    EXPECT_FALSE(tree);  // NOLINT: the moved-from tree is empty
    // Moving hands the open tree over without opening or closing one. The block then ends the
    // moved-from object, which must not close the tree that kept now owns.
    EXPECT_EQ(qm::trees_open(), before + 1);
  }
  EXPECT_EQ(root.attribute("program").text(), "bin/orders");  // still the tree `kept` owns
  // One tree closes and one opens, so the count stays at before + 1. From here on root belongs to
  // a closed tree and is not read again.
  kept = quillmar::Tree::create();                              // closes the loaded tree
  EXPECT_EQ(qm::trees_open(), before + 1);
  EXPECT_EQ(kept.close(), 0u);
  // A second close finds nothing to close and says so by its status; the count below shows that no
  // other tree was closed instead.
  EXPECT_EQ(kept.close(), QUILLMAR_ERR_NO_TREE);
  EXPECT_EQ(qm::trees_open(), before);
}

}  // namespace
