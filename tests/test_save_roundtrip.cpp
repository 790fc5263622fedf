// Load, save, load, save: the two saves are the same file, and values
// holding markup characters come back as they were.
#include <gtest/gtest.h>

#include <string>

#include "frame/context.h"
#include "frame/tree_registers.h"
#include "platform/charset.h"
#include "support.h"
#include "test_save_support.h"

namespace {

using namespace qmtest;

const std::string kData = QUILLMAR_TEST_DATA;

// Loads `path` with the platform's routines and saves it to `out`; returns
// the saved file ("" when the load failed).
std::string load_and_save(const std::string& path, const std::string& out) {
  // Selects the platform's file routines, since the choice outlives a single call and a test that
  // ran a recording host in the same process works with 'y'.
  QUILLMAR('n');
  uint16_t heap;
  const uint32_t tree = XMLLOAD(path.c_str(), &heap);
  EXPECT_NE(tree, 0u) << path;
  // Handle 0 means the load failed. Returning here keeps the save and the close from running on
  // it, and the "" reaches the caller, whose comparison then has nothing to match.
  if (tree == 0) return "";
  EXPECT_EQ(XMLSAVE(out.c_str(), tree), 0u);
  XMLCLOSETREE(tree);
  return qmtest::read_file(out);
}

TEST(SaveRoundTrip, LoadSaveLoadSaveGivesTheSameFile) {
  qmtest::TempDir dir;
  for (const char* name : {"save_roundtrip.xml", "save_roundtrip_utf8.xml", "../../examples/state.xml"}) {
    SCOPED_TRACE(name);
    const std::string first = load_and_save(kData + "/" + name, dir.path("1.xml"));
    // The second pass loads what the first one wrote, so two outputs are compared and never the
    // source file. The source may therefore be laid out differently from what the writer produces.
    const std::string second = load_and_save(dir.path("1.xml"), dir.path("2.xml"));
    // Two failed loads would both give "" and count as equal, so the comparison below needs this
    // check to mean anything.
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, second);
  }
}

TEST(SaveRoundTrip, TheBundledSessionSavesAsExpected) {
  qmtest::TempDir dir;
  // The literal is compared byte for byte: four spaces per level, CR LF after each line, and a
  // CDATA section on a line of its own inside its element. When editing it, mind that a \x escape
  // takes in each hex digit that follows, so the character after one must not be 0-9 or a-f.
  EXPECT_EQ(load_and_save(kData + "/save_roundtrip.xml", dir.path("1.xml")),
            "<?xml version=\"1.0\" ?>\r\n"
            "<session version=\"3\" name=\"a &amp; b &lt;c&gt; &quot;d&quot;\">\r\n"
            "    <breakpoints>\r\n"
            "        <bp file=\"main.c\" line=\"42\" enabled=\"y\"/>\r\n"
            "        <bp file=\"util.c\" line=\"7\" condition=\"i &gt; 3 &amp;&amp; j &lt; 2\"/>\r\n"
            "    </breakpoints>\r\n"
            "    <watch>count &lt; limit &amp;&amp; flag</watch>\r\n"
            "    <watch>ptr-&gt;next</watch>\r\n"
            "    <script>\r\n"
            "        <![CDATA[if (a < b && c > d) { print(\"x\"); }]]>\r\n"
            "    </script>\r\n"
            "    <empty/>\r\n"
            "    <layout>\r\n"
            "        <window x=\"0\" y=\"0\"/>\r\n"
            "        <window x=\"640\" y=\"0\"/>\r\n"
            "    </layout>\r\n"
            "    <note>caf\xE9 \x80</note>\r\n"
            "</session>\r\n");
}

TEST(SaveRoundTrip, AUtf8DocumentKeepsItsCdataAsItWas) {
  qmtest::TempDir dir;
  EXPECT_EQ(load_and_save(kData + "/save_roundtrip_utf8.xml", dir.path("1.xml")),
            "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
            "<r\xC3\xA9gion nom=\"\xC3\xA9t\xC3\xA9\">\r\n"
            "    <texte>caf\xC3\xA9 \xE2\x82\xAC</texte>\r\n"
            "    <brut>\r\n"
            "        <![CDATA[d\xC3\xA9j\xC3\xA0 <vu>]]>\r\n"
            "    </brut>\r\n"
            "</r\xC3\xA9gion>\r\n");
}

// A file that declares UTF-8 is UTF-8 throughout, and loads back to a tree
// that saves as the same file: CDATA of a single-byte tree marked UTF-8 is
// converted, and bytes of a section that start no UTF-8 sequence are
// written as the single-byte characters they are.
TEST(SaveRoundTrip, ASavedUtf8DocumentIsUtf8ThroughoutAndSavesAgainTheSame) {
  qmtest::TempDir dir;
  const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  struct Case {
    const char* what;
    std::string doc;
    bool set_utf8;
    std::string written;  // a line the first save writes
  };
  const Case cases[] = {
      {"a single-byte document marked UTF-8", "<r><c><![CDATA[caf\xE9]]></c><d>\xE9</d></r>", true,
       "<![CDATA[caf\xC3\xA9]]>"},
      {"a section cut short, not UTF-8", utf8 + "<z><![CDATA[\xCBq]", false, "<z>\xC3\x8Bq]</z>"},
      {"a section not UTF-8", utf8 + "<z><![CDATA[\xCBq \xE4\xB8]]></z>", false, "<![CDATA[\xC3\x8Bq \xC3\xA4\xC2\xB8]]>"},
      {"a UTF-8 section", utf8 + "<z><![CDATA[d\xC3\xA9j\xC3\xA0]]></z>", false, "<![CDATA[d\xC3\xA9j\xC3\xA0]]>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qmtest::write_file(dir.path("0.xml"), c.doc);
    QUILLMAR('n');
    uint16_t heap;
    const uint32_t tree = XMLLOAD(dir.path("0.xml").c_str(), &heap);
    ASSERT_NE(tree, 0u);
    if (c.set_utf8) {
      EXPECT_EQ(XMLSETUTF8(tree), 0u);
    }
    ASSERT_EQ(XMLSAVE(dir.path("1.xml").c_str(), tree), 0u);
    XMLCLOSETREE(tree);
    const std::string first = qmtest::read_file(dir.path("1.xml"));
    EXPECT_NE(first.find(c.written), std::string::npos) << first;
    EXPECT_TRUE(qm::utf8_valid(reinterpret_cast<const uint8_t*>(first.data()), first.size())) << first;
    const std::string second = load_and_save(dir.path("1.xml"), dir.path("2.xml"));
    EXPECT_EQ(second, first);
  }
}

// The texts of a loaded tree in record order, as "type name=text" lines.
std::string texts_of(uint32_t tree) {
  std::string out;
  // The loop below reads the tree, its names and its texts through the shared context, so the tree
  // has to be the current one first.
  EXPECT_TRUE(qm::select_tree(tree));
  // Record offsets start at 1, and next_node is where the next record would go, so it bounds the
  // walk. The order is that of the records in the heap, not of the links between them.
  for (uint32_t at = 1; at < qm::ctx().tree->next_node; at += qm::kRecordSize) {
    qm::NodeRecord r;
    qm::read_node(at, r);
    // Puts the name into the context's single name buffer, which the next fetch reuses. The line
    // below copies it out by length, not up to a NUL.
    qm::names_fetch(r.name_slot);
    out += std::to_string(r.type) + " " + std::string(reinterpret_cast<const char*>(qm::ctx().name_buf), qm::ctx().name_len);
    // An element's value is the offset of its first chained record, not of a text entry, so it
    // must not go to text_bytes.
    if (r.type != QUILLMAR_ELEMENT) {
      uint32_t length;
      const uint8_t* text = qm::text_bytes(r.value, &length);
      out += "=" + std::string(reinterpret_cast<const char*>(text), length);
    }
    out += "\n";
  }
  return out;
}

TEST(SaveRoundTrip, MarkupCharactersInValuesSurvive) {
  qmtest::TempDir dir;
  QUILLMAR('n');
  const uint32_t built = new_tree();
  // The text of d already contains "&amp;" and must come back as those five characters, which
  // shows that the ampersand is escaped once and unescaped once. Of the CDATA nodes, k and m stay
  // type 4, because the brackets in "]a]b" neither touch nor end the text, while c and n return as
  // type 3.
  build(E("r", {A("q", "say \"<hi>\" & go"), D("d", "a<b>c&d\"e&amp;"), D("e", "\"x\" >y <!-- z -->"),
                C("c", "x ]]> y"), C("k", "<&>\""), C("m", "]a]b"), C("n", "a]")}));
  const std::string path = dir.path("v.xml");
  ASSERT_EQ(XMLSAVE(path.c_str(), built), 0u);
  XMLCLOSETREE(built);
  uint16_t heap;
  const uint32_t tree = XMLLOAD(path.c_str(), &heap);
  ASSERT_NE(tree, 0u);
  // A CDATA text holding ]] or ending in ] comes back as character data.
  EXPECT_EQ(texts_of(tree),
            "2 r\n1 q=say \"<hi>\" & go\n3 d=a<b>c&d\"e&amp;\n3 e=\"x\" >y <!-- z -->\n3 c=x ]]> y\n4 k=<&>\"\n"
            "4 m=]a]b\n3 n=a]\n");
  XMLCLOSETREE(tree);
}

// A tree built with the editing entries, an attribute added after the
// element's children among them, saves and loads back.
TEST(SaveRoundTrip, ATreeBuiltWithTheEditingEntries) {
  qmtest::TempDir dir;
  QUILLMAR('n');
  uint16_t heap;
  const uint32_t tree = XMLCREATE(&heap);
  // Parent 0 places the element at the top of the tree. As the first record it gets offset 1,
  // which is also its node number in the calls below.
  const uint32_t root = XMLINSCHILDELMNT(tree, 0, QUILLMAR_ELEMENT, 0, "state", nullptr);
  ASSERT_EQ(root, 1u);
  const uint32_t bp = XMLADDCHILDELMNT(tree, root, QUILLMAR_ELEMENT, 0, "bp", nullptr);
  // The number before the name is the byte length of the text, without the terminating NUL: 9 for
  // "a < b & c".
  ASSERT_NE(XMLADDCHILDELMNT(tree, root, QUILLMAR_DATA, 9, "watch", "a < b & c"), 0u);
  ASSERT_NE(XMLADDCHILDELMNT(tree, root, QUILLMAR_CDATA, 5, "raw", "x]]>y"), 0u);
  ASSERT_NE(XMLADDATTRIBUTE(tree, bp, 2, "line", "42"), 0u);
  ASSERT_NE(XMLADDATTRIBUTE(tree, root, 1, "v", "2"), 0u);  // after the children
  // Although v was added last, it belongs in the root's start tag. The raw node was added as
  // CDATA, but "]]>" would end such a section early, so it is written as escaped character data on
  // one line.
  const std::string expected =
      "<?xml version=\"1.0\" ?>\r\n"
      "<state v=\"2\">\r\n"
      "    <bp line=\"42\"/>\r\n"
      "    <watch>a &lt; b &amp; c</watch>\r\n"
      "    <raw>x]]&gt;y</raw>\r\n"
      "</state>\r\n";
  const std::string path = dir.path("built.xml");
  ASSERT_EQ(XMLSAVE(path.c_str(), tree), 0u);
  XMLCLOSETREE(tree);
  EXPECT_EQ(qmtest::read_file(path), expected);
  EXPECT_EQ(load_and_save(path, dir.path("again.xml")), expected);
}

}  // namespace
