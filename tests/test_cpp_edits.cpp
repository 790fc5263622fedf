// The C++ layer's structural edits, memory in and out, and path selection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quillmar.hpp"

namespace {

using quillmar::Node;
using quillmar::NodeType;
using quillmar::Path;
using quillmar::Tree;

// The cases below lean on this shape: three bp, of which the second and third share main.c, so a
// position among siblings differs from one among the matches of a filter; windows only below
// layout, not directly in state; and a title in the first window but not in the second.
const char* const kState =
    "<state program=\"bin/orders\"><breakpoints>"
    "<bp file=\"orders.c\" line=\"88\"/><bp file=\"main.c\" line=\"131\"/><bp file=\"main.c\" line=\"17\"/>"
    "</breakpoints><watches><watch>total</watch><watch>errno</watch></watches>"
    "<layout><window name=\"source\"><title>Source</title></window><window name=\"stack\"/></layout></state>";

// The document without its declaration, LF line ends, one space a level.
std::string shown(const Tree& tree) {
  // Cuts after the first line feed, where the declaration ends. Should the text hold none, as when
  // to_string gives an empty one, npos + 1 wraps to 0 and the text comes back whole.
  const std::string text = tree.to_string(QUILLMAR_SAVE_LF | QUILLMAR_SAVE_INDENT(1));
  return text.substr(text.find('\n') + 1);
}

// Renders a selection as one line, so a single comparison checks which nodes were found and in
// what order. The third bp gives "bp:17" and its line attribute "line=17". The expected
// "watch=errno" further down shows that <watch>errno</watch> loads as a node whose type is not
// element, its text held by the node itself; an empty <window/> stays a bare "window".
std::string names_of(const std::vector<Node>& nodes) {
  std::string out;
  for (const Node& n : nodes) {
    if (!out.empty()) out += ' ';
    out += n.name();
    if (n.type() != NodeType::element) out += "=" + std::string(n.text());
    if (const Node line = n.attribute("line")) out += ":" + std::string(line.text());
  }
  return out;
}

TEST(CppEdits, ParseAndToStringRoundTrip) {
  Tree tree = Tree::parse(kState);
  ASSERT_TRUE(tree) << tree.error();
  EXPECT_EQ(tree.root().name(), "state");
  // Compared with the first output rather than with kState, since writing adds a declaration and
  // CRLF line ends that the source lacks.
  const Tree again = Tree::parse(tree.to_string());
  ASSERT_TRUE(again);
  EXPECT_EQ(again.to_string(), tree.to_string());
  // 45 characters are the 39 of the declaration, the two of CRLF and the first four of the root's
  // tag.
  EXPECT_EQ(tree.to_string().substr(0, 45), "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<sta");
  const Tree bad = Tree::parse("just text");
  EXPECT_FALSE(bad);
  EXPECT_EQ(bad.report().result(), quillmar::LoadResult::no_root);
  uint32_t status = 0;
  EXPECT_EQ(bad.to_string(0, &status), "");
  EXPECT_EQ(status, QUILLMAR_ERR_NO_TREE);
  // The status still holds the code of the call before; the two expected codes differ, so this one
  // must come from the refused flag.
  EXPECT_EQ(tree.to_string(0x8, &status), "");
  EXPECT_EQ(status, QUILLMAR_ERR_FLAGS);
}

TEST(CppEdits, AddChildAppendsToTheNodesOwnChildren) {
  Tree tree = Tree::parse(kState);
  const Node state = tree.root();
  // A window stands deeper, in layout: the new one is still state's own last child.
  const Node window = state.add_child("window");
  ASSERT_TRUE(window);
  // The windows in layout come earlier in document order, so a search that went below state's own
  // children would return the one named source instead.
  EXPECT_EQ(state.child("window"), window);
  EXPECT_EQ(names_of(state.select("*")), "breakpoints watches layout window");
  const Node first = state.insert_child("note", "hi");
  EXPECT_EQ(names_of(state.select("*")), "note=hi breakpoints watches layout window");
  EXPECT_TRUE(first.insert_after("gap"));
  EXPECT_TRUE(window.insert_before("w", "x", NodeType::cdata));
  // The element gap has no text and shows as a bare name, while the CDATA node shows its text as
  // "w=x".
  EXPECT_EQ(names_of(state.select("*")), "note=hi gap breakpoints watches layout w=x window");
  EXPECT_TRUE(state.add_attribute("pid", "4711"));
  EXPECT_FALSE(state.add_attribute("pid", "1"));  // one attribute of a name
  EXPECT_TRUE(state.attribute("program").insert_before("version", "2", NodeType::attribute));
  EXPECT_EQ(names_of(state.select("@*")), "version=2 program=bin/orders pid=4711");
  EXPECT_FALSE(first.insert_after("late", "1", NodeType::attribute));  // no attribute among children
  EXPECT_FALSE(Node().add_child("x"));
}

TEST(CppEdits, RenameMoveAndCopy) {
  Tree tree = Tree::parse(kState);
  Tree other = Tree::parse("<other/>");
  const Node state = tree.root(), bps = state.child("breakpoints"), watches = state.child("watches");
  EXPECT_TRUE(watches.child("watch", 2).rename("expression"));
  // The "bp:88" expected after the next edit also shows that the refused rename left line in
  // place.
  EXPECT_FALSE(bps.child("bp").attribute("line").rename("file"));  // its element has a file already
  // The second argument is the sibling to land before: 88 131 17 becomes 17 88 131. Without it, as
  // with watches below, the node goes last in its new parent.
  EXPECT_TRUE(bps.child("bp", 3).move(bps, bps.child("bp")));
  EXPECT_EQ(names_of(bps.select("bp")), "bp:17 bp:88 bp:131");
  EXPECT_TRUE(watches.move(state.child("layout")));
  // Relies on the move just above: only now is watches inside layout, which makes it a target that
  // would close a loop.
  EXPECT_FALSE(state.child("layout").move(state.select_one("layout/watches")));  // below itself
  EXPECT_FALSE(state.move(bps));                                                // the root
  const Node copied = bps.copy(other.root());
  ASSERT_TRUE(copied);
  // Writes to the copy alone; the two selections that follow, 1 in one tree and still 17 in the
  // other, show that the copy shares no text with its source.
  EXPECT_TRUE(copied.child("bp").attribute("line").set_value("1"));
  EXPECT_EQ(names_of(other.select("//bp")), "bp:1 bp:88 bp:131");
  EXPECT_EQ(names_of(tree.select("//bp")), "bp:17 bp:88 bp:131");
  EXPECT_FALSE(bps.move(other.root()));  // a move stays within its tree
  // The whole tree is compared last, so a refused move that had changed anything on its way would
  // show here.
  EXPECT_EQ(shown(tree),
            "<state program=\"bin/orders\">\n <breakpoints>\n  <bp file=\"main.c\" line=\"17\"/>\n"
            "  <bp file=\"orders.c\" line=\"88\"/>\n  <bp file=\"main.c\" line=\"131\"/>\n </breakpoints>\n"
            " <layout>\n  <window name=\"source\">\n   <title>Source</title>\n  </window>\n"
            "  <window name=\"stack\"/>\n  <watches>\n   <watch>total</watch>\n   <expression>errno</expression>\n"
            "  </watches>\n </layout>\n</state>\n");
}

TEST(CppEdits, TextsReadBeforeAnEditStayValid) {
  Tree tree = Tree::parse("<a k=\"longer than the next\"><d>text</d></a>");
  const Node k = tree.root().attribute("k");
  const std::string_view before = k.text();
  ASSERT_TRUE(k.set_value("short"));  // in the old text's place
  EXPECT_EQ(k.text(), "short");
  // Writing the new text straight over the viewed bytes would make this read "shortr than the
  // next".
  EXPECT_EQ(before, "longer than the next");
  const std::string_view data = tree.root().child("d").text();
  EXPECT_EQ(tree.compact(), 0u);
  EXPECT_EQ(data, "text");
  EXPECT_EQ(tree.root().child("d").text(), "text");
  EXPECT_EQ(k.text(), "short");
}

TEST(CppEdits, PathsSelectWhatXPathWould) {
  const Tree tree = Tree::parse(kState);
  struct Case {
    const char* path;
    const char* selected;
  };
  for (const Case& c : {
           Case{"/state/breakpoints/bp", "bp:88 bp:131 bp:17"},
           Case{"/state/breakpoints/bp[2]", "bp:131"},
           Case{"/state/breakpoints/bp[2]/@line", "line=131"},
           Case{"//bp[@file='main.c']", "bp:131 bp:17"},
           Case{"//bp[@file=\"main.c\"][2]", "bp:17"},
           Case{"//bp[last()]", "bp:17"},
           Case{"//bp[@file='main.c'][last()]/@line", "line=17"},
           Case{"/state/*", "breakpoints watches layout"},
           Case{"/state/*[last()]", "layout"},
           Case{"//watch[.='errno']", "watch=errno"},
           Case{"//watch[text()='total']", "watch=total"},
           Case{"//window[title='Source']/@name", "name=source"},
           Case{"//window[@name]", "window window"},
           Case{"//*[@line='88']", "bp:88"},
           Case{"//state", "state"},
           Case{"/state//title", "title=Source"},
           Case{"//@file", "file=orders.c file=main.c file=main.c"},
           Case{"/state/@*", "program=bin/orders"},
           Case{"breakpoints/bp[1]", "bp:88"},  // from the node select is called on
           Case{"/other", ""},
           Case{"//bp[4]", ""},
           Case{"//bp[@file='none']", ""},
       }) {
    EXPECT_EQ(names_of(tree.select(c.path)), c.selected) << c.path;
  }
  EXPECT_EQ(names_of(tree.root().child("layout").select("window[2]")), "window");
  EXPECT_EQ(names_of(tree.root().child("layout").select("//bp[1]")), "bp:88");  // absolute from anywhere
}

// Each reason is matched as a fragment, so the rest of a message may be reworded freely, but it
// must also quote the path as given, in single quotes.
TEST(CppEdits, PathsOfOtherFormsAreRefusedWithAReason) {
  struct Case {
    const char* path;
    const char* why;
  };
  for (const Case& c : {
           Case{"", "a step's name is missing"},
           Case{"/", "a step's name is missing"},
           Case{"/a/", "a step's name is missing"},
           Case{"/a[", "a predicate is"},
           Case{"/a[1", "a [ without its ]"},
           Case{"/a[0]", "a position counts from 1"},
           Case{"/a[@k='v]", "a quote without its end"},
           Case{"/a[@k=v]", "a value is quoted"},
           Case{"/a[b]", "a predicate is"},
           Case{"/a/@k/b", "only the last step can be @name"},
           Case{"/a/@k[1]", "an attribute step takes no predicate"},
           Case{"/a|/b", "a step follows / or //"},
           Case{"/a/..", "a step is a name, * or @name"},
       }) {
    const Path p = Path::parse(c.path);
    EXPECT_FALSE(p) << c.path;
    EXPECT_NE(p.error().find(c.why), std::string::npos) << c.path << ": " << p.error();
    EXPECT_NE(p.error().find(std::string("'") + c.path + "'"), std::string::npos) << p.error();
  }
  // Through select a malformed path looks the same as one without matches; Path::parse is the way
  // to get the reason.
  EXPECT_TRUE(Tree::parse(kState).select("/a[").empty());
}

}  // namespace
