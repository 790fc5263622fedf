// The layout of a saved document: one line per tag, four spaces a level,
// CR LF line ends, attributes in the start tag, escaping, CDATA sections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/context.h"
#include "frame/tree_registers.h"
#include "support.h"
#include "test_save_support.h"

namespace {

using namespace qmtest;

// Builds small trees from nested Node values, saves them through save_recorded and compares the
// recorded file byte for byte. The plain cases go through saved, which makes a tree, fills it,
// saves it and closes it again. Tests that need an unusual link, the UTF-8 flag or single lines of
// the file take those steps themselves. build is given no tree, so it must follow the new_tree
// call whose tree it is to fill.
std::string saved(const Node& root) {
  QUILLMAR('n');
  const uint32_t tree = new_tree();
  build(root);
  std::string file = save_recorded(tree);
  XMLCLOSETREE(tree);
  return file;
}

// A plain array: it can be added directly to a std::string such as a case's body, but must be
// wrapped in one before a literal is added, since two pointers do not add.
const char kDecl[] = "<?xml version=\"1.0\" ?>\r\n";

TEST(SaveLayout, TheTwelveLineExampleByteForByte) {
  // The twelve lines are the declaration, two for config, one each for path and opts, three for
  // raw and four for list. Attributes take no line of their own, and a CDATA section stands one
  // level deeper than the tags around it.
  const Node config = E("config", {A("id", "7"), D("path", "/tmp/x"), E("opts", {A("on", "1")}), C("raw", "a b"),
                                   E("list", {E("entry"), E("entry")})});
  EXPECT_EQ(saved(config),
            "<?xml version=\"1.0\" ?>\r\n"
            "<config id=\"7\">\r\n"
            "    <path>/tmp/x</path>\r\n"
            "    <opts on=\"1\"/>\r\n"
            "    <raw>\r\n"
            "        <![CDATA[a b]]>\r\n"
            "    </raw>\r\n"
            "    <list>\r\n"
            "        <entry/>\r\n"
            "        <entry/>\r\n"
            "    </list>\r\n"
            "</config>\r\n");
}

TEST(SaveLayout, TableOfShapes) {
  // With no_text the node's value is 0 instead of leading to a text of length zero. The two are
  // different inputs that must save alike.
  Node no_text_attr = A("a", "");
  no_text_attr.no_text = true;
  Node no_text_data = D("d", "");
  no_text_data.no_text = true;
  Node no_text_cdata = C("c", "");
  no_text_cdata.no_text = true;
  // 7 is none of the attribute, element, data and CDATA types, so this reaches the writer's
  // fallback.
  Node odd_type = D("t", "seven");
  odd_type.type = 7;
  struct Case {
    const char* what;
    Node root;
    std::string body;
  };
  // Attributes may stand anywhere in a chain: for a, k, b, m, c the start tag must hold a, b and c
  // before k is written, so the chain is searched to its end first. Only the first byte of data is
  // treated as leading white space: "\r\ny" gives "&#13;", then a bare LF.
  const Case cases[] = {
      {"empty element", E("r"), "<r/>\r\n"},
      {"attributes only", E("r", {A("a", "1"), A("b", "")}), "<r a=\"1\" b=\"\"/>\r\n"},
      {"empty data", E("r", {D("p", "")}), "<r>\r\n    <p></p>\r\n</r>\r\n"},
      {"data root", D("r", "x y"), "<r>x y</r>\r\n"},
      {"cdata root", C("r", ""), "<r>\r\n    <![CDATA[]]>\r\n</r>\r\n"},
      {"siblings after data keep the indentation", E("r", {D("a", "1"), E("b"), D("c", "2")}),
       "<r>\r\n    <a>1</a>\r\n    <b/>\r\n    <c>2</c>\r\n</r>\r\n"},
      {"attributes after children go into the start tag",
       E("r", {A("a", "1"), E("k", {D("x", "2")}), A("b", "3"), E("m"), A("c", "4")}),
       "<r a=\"1\" b=\"3\" c=\"4\">\r\n    <k>\r\n        <x>2</x>\r\n    </k>\r\n    <m/>\r\n</r>\r\n"},
      {"a chain that starts with a child", E("r", {E("k"), A("a", "1")}), "<r a=\"1\">\r\n    <k/>\r\n</r>\r\n"},
      {"values of 0 are empty texts", E("r", {no_text_attr, no_text_data, no_text_cdata}),
       "<r a=\"\">\r\n    <d></d>\r\n    <c>\r\n        <![CDATA[]]>\r\n    </c>\r\n</r>\r\n"},
      {"an unknown type is character data", E("r", {odd_type}), "<r>\r\n    <t>seven</t>\r\n</r>\r\n"},
      {"markup characters in data and values are escaped", E("r", {A("q", "a\"b<c>&d"), D("d", "x < y & z > \"w\"")}),
       "<r q=\"a&quot;b&lt;c&gt;&amp;d\">\r\n    <d>x &lt; y &amp; z &gt; &quot;w&quot;</d>\r\n</r>\r\n"},
      {"cdata ending in ] is escaped data", C("r", "<x> & \"y\" ]"), "<r>&lt;x&gt; &amp; &quot;y&quot; ]</r>\r\n"},
      {"cdata with markup", C("r", "<x> & y]z"), "<r>\r\n    <![CDATA[<x> & y]z]]>\r\n</r>\r\n"},
      {"cdata holding ]] is escaped data", C("r", "a]]>b"), "<r>a]]&gt;b</r>\r\n"},
      {"a value's TAB, LF and CR, and data's TAB and CR, are written as references (a reader keeps only those)",
       E("r", {A("a", "1\t2\n3\r4"), D("d", "x\ty\t\r\nz")}),
       "<r a=\"1&#9;2&#10;3&#13;4\">\r\n    <d>x&#9;y&#9;&#13;\nz</d>\r\n</r>\r\n"},
      {"an attribute named twice is written once, the first", E("r", {A("a", "1"), A("b", "2"), A("a", "3"), E("c")}),
       "<r a=\"1\" b=\"2\">\r\n    <c/>\r\n</r>\r\n"},
      {"white space that starts data is written as a reference", E("r", {D("a", " x"), D("b", "\r\ny"), D("c", "\nz")}),
       "<r>\r\n    <a>&#32;x</a>\r\n    <b>&#13;\ny</b>\r\n    <c>&#10;z</c>\r\n</r>\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(saved(c.root), kDecl + c.body);
  }
}

TEST(SaveLayout, RootEndsAtNextOfZeroOrAllOnes) {
  // The second argument of build becomes the root's next link. A writer that stopped only at 0
  // would take 0xFFFFFFFF for the position of another record.
  for (uint32_t next : {0u, 0xFFFFFFFFu}) {
    QUILLMAR('n');
    const uint32_t tree = new_tree();
    build(E("r", {E("a")}), next);
    EXPECT_EQ(save_recorded(tree), std::string(kDecl) + "<r>\r\n    <a/>\r\n</r>\r\n") << next;
    XMLCLOSETREE(tree);
  }
}

TEST(SaveLayout, AnElementWhoseChainLinkEndsAChainIsEmpty) {
  QUILLMAR('n');
  const uint32_t tree = new_tree();
  const uint32_t root = build(E("r", {E("a"), E("b")}));
  // Records are 11 bytes apart, so a lies at 1 + 11 = 12. It is read for its next link, which
  // relink has to be given again, or b would drop out of the chain.
  qm::NodeRecord a;
  qm::read_node(root + 11, a);
  relink(root + 11, 0xFFFFFFFF, a.next);  // a's value: the all-ones end mark
  EXPECT_EQ(save_recorded(tree), std::string(kDecl) + "<r>\r\n    <a/>\r\n    <b/>\r\n</r>\r\n");
  XMLCLOSETREE(tree);
}

TEST(SaveLayout, IndentationWrapsAtDepth64) {
  QUILLMAR('n');
  const uint32_t tree = new_tree();
  Node leaf = D("leaf", "x");
  // Wraps the leaf 65 times, which puts the e elements at depths 0 to 64 and the leaf at 65. That
  // makes one declaration, 65 start tags, the leaf's line and 65 end tags: 132 lines.
  for (int depth = 65; depth > 0; --depth) leaf = E("e", {leaf});
  build(leaf);
  const std::vector<std::string> lines = lines_of(save_recorded(tree));
  ASSERT_EQ(lines.size(), 1u + 65 + 1 + 65);
  EXPECT_EQ(lines[1], "<e>");
  EXPECT_EQ(lines[63 + 1], std::string(252, ' ') + "<e>");
  EXPECT_EQ(lines[64 + 1], "<e>");                              // depth 64: 256 mod 256
  EXPECT_EQ(lines[65 + 1], std::string(4, ' ') + "<leaf>x</leaf>");  // depth 65
  EXPECT_EQ(lines[65 + 2], "</e>");
  EXPECT_EQ(lines.back(), "</e>");
  XMLCLOSETREE(tree);
}

TEST(SaveLayout, Utf8TreesDeclareAndConvertWholeLines) {
  QUILLMAR('n');
  const uint32_t tree = new_tree();
  build(E("r\xE9", {A("a", "caf\xE9"), D("d", "\x80"), C("c", "raw \xC3\xA9"), C("k", "x]]>\xE9")}));
  // Setting the flag twice succeeds and changes nothing more: the E9 bytes below are still
  // converted once, to C3 A9, not a second time.
  EXPECT_EQ(XMLSETUTF8(tree), 0u);
  EXPECT_EQ(XMLSETUTF8(tree), 0u);
  // Names are converted too, in start and end tags alike. The single byte 80 becomes the three
  // bytes of the euro sign. The text of k holds "]]", so it is written as data, both escaped and
  // converted.
  EXPECT_EQ(save_recorded(tree),
            "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
            "<r\xC3\xA9 a=\"caf\xC3\xA9\">\r\n"
            "    <d>\xE2\x82\xAC</d>\r\n"
            "    <c>\r\n"
            "        <![CDATA[raw \xC3\xA9]]>\r\n"  // a section is written as stored where it is UTF-8
            "    </c>\r\n"
            "    <k>x]]&gt;\xC3\xA9</k>\r\n"  // a byte that is none is the single-byte character
            "</r\xC3\xA9>\r\n");
  XMLCLOSETREE(tree);
}

TEST(SaveLayout, WithoutTheFlagBytesAreWrittenAsStored) {
  // The flag alone decides: bytes above 7F do not bring about a conversion, nor an encoding in the
  // declaration.
  EXPECT_EQ(saved(E("r\xE9", {D("d", "\x80\xFF")})), std::string(kDecl) + "<r\xE9>\r\n    <d>\x80\xFF</d>\r\n</r\xE9>\r\n");
}

}  // namespace
