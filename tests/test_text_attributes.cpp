// The attributes of elements that hold text: kept by a load beside the
// records it always made, found and added by the entries, written by a save.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/text_attributes.h"
#include "support.h"
#include "test_load_host.h"

namespace {

using qmtest::LoadHost;

const char kDocument[] =
    "<r><entry key=\"x\" n=\"2\">value</entry><raw a=\"1\"><![CDATA[c]]></raw><plain>p</plain>"
    "<p k=\"v\">The <em>x</em> tool</p></r>";

std::string text(uint16_t heap, uint32_t at) { return at == 0 ? "<none>" : qmtest::heap_text(heap, at); }

TEST(TextAttributes, ALoadLaysOutTheRecordsAsBeforeAndLinksTheAttributes) {
  LoadHost host;
  uint16_t heap;
  const uint32_t tree = host.load(kDocument, &heap);
  ASSERT_NE(tree, 0u);
  EXPECT_EQ(LoadHost::records(tree),
            "1 r E 12 -1|12 entry D 'value' 45|23 key A 'x' 34|34 n A '2' 0|45 raw C 'c' 67|56 a A '1' 0|"
            "67 plain D 'p' 78|78 p D 'The ' 0|89 k A 'v' 0|100 em D 'x' 0|next 111");
  EXPECT_EQ(text(heap, XMLGETATTRIB(tree, 12, "key")), "x");
  EXPECT_EQ(text(heap, XMLGETATTRIB(tree, 12, "n")), "2");
  EXPECT_EQ(text(heap, XMLGETATTRIB(tree, 45, "a")), "1");
  EXPECT_EQ(XMLGETATTRIB(tree, 67, "a"), 0u);    // no attributes
  EXPECT_EQ(XMLGETATTRIB(tree, 12, "a"), 0u);    // another element's
  EXPECT_EQ(text(heap, XMLGETATTRIB(tree, 78, "k")), "v");
  EXPECT_EQ(XMLGETATTRIB(tree, 78, "em"), 0u);   // the child out of reach is no attribute
  // ... and no node of the attributes' chain: it ends on k.
  quillmar_node info;
  ASSERT_EQ(quillmar_node_info(tree, 89, &info), 0u);
  EXPECT_EQ(info.next, 0u);
  EXPECT_EQ(quillmar_remove(tree, 100), QUILLMAR_ERR_NO_NODE);
  ASSERT_EQ(quillmar_remove(tree, 89), 0u);
  ASSERT_EQ(quillmar_node_info(tree, 78, &info), 0u);
  EXPECT_EQ(info.attributes, 0u);
  // The parent's chain is as it was: the attributes are not children.
  EXPECT_EQ(text(heap, XMLGETELTDATA(tree, 1, "entry")), "value");
  EXPECT_EQ(XMLGETELTDATA(tree, 1, "key"), 0u);
  XMLCLOSETREE(tree);
}

TEST(TextAttributes, AddedAttributesGoBehindTheOthersOrStartTheLink) {
  LoadHost host;
  uint16_t heap;
  const uint32_t tree = host.load(kDocument, &heap);
  ASSERT_NE(tree, 0u);
  const uint32_t first = XMLADDATTRIBUTE(tree, 67, 1, "q", "9");  // a DATA element without any
  ASSERT_EQ(first, 111u);
  const uint32_t second = XMLADDATTRIBUTE(tree, 67, 1, "s", "8");
  ASSERT_EQ(second, 122u);
  EXPECT_EQ(XMLADDATTRIBUTE(tree, 12, 3, "m", "new"), 133u);
  EXPECT_EQ(XMLADDATTRIBUTE(tree, 45, 1, "b", "2"), 144u);  // CDATA
  EXPECT_EQ(text(heap, XMLGETATTRIB(tree, 67, "q")), "9");
  EXPECT_EQ(text(heap, XMLGETATTRIB(tree, 67, "s")), "8");
  EXPECT_EQ(text(heap, XMLGETATTRIB(tree, 12, "m")), "new");
  EXPECT_EQ(text(heap, XMLGETATTRIB(tree, 12, "key")), "x");
  EXPECT_EQ(text(heap, XMLGETATTRIB(tree, 45, "b")), "2");
  EXPECT_EQ(XMLADDATTRIBUTE(tree, 23, 1, "z", "1"), 0u);  // an attribute takes none
  XMLCLOSETREE(tree);
}

TEST(TextAttributes, ASaveWritesThemInTheStartTagAndTheRoundTripKeepsThem) {
  qmtest::TempDir dir;
  qmtest::write_file(dir.path("in.xml"), kDocument);
  QUILLMAR('n');
  uint16_t heap;
  uint32_t tree = XMLLOAD(dir.path("in.xml").c_str(), &heap);
  ASSERT_NE(tree, 0u);
  XMLADDATTRIBUTE(tree, 67, 4, "note", "a<\"b");
  ASSERT_EQ(XMLSAVE(dir.path("1.xml").c_str(), tree), 0u);
  XMLCLOSETREE(tree);
  const std::string first = qmtest::read_file(dir.path("1.xml"));
  EXPECT_EQ(first,
            "<?xml version=\"1.0\" ?>\r\n<r>\r\n    <entry key=\"x\" n=\"2\">value</entry>\r\n    <raw a=\"1\">\r\n"
            "        <![CDATA[c]]>\r\n    </raw>\r\n    <plain note=\"a&lt;&quot;b\">p</plain>\r\n"
            "    <p k=\"v\">The </p>\r\n</r>\r\n");
  tree = XMLLOAD(dir.path("1.xml").c_str(), &heap);
  ASSERT_NE(tree, 0u);
  ASSERT_EQ(XMLSAVE(dir.path("2.xml").c_str(), tree), 0u);
  XMLCLOSETREE(tree);
  EXPECT_EQ(qmtest::read_file(dir.path("2.xml")), first);
}

}  // namespace

namespace {

// The lookup a save makes, which goes on from where the last one ended,
// answers as the plain one does in any order of lookups: forwards as a
// save walks a loaded tree, backwards, by jumps, and for elements linked
// later by edits.
TEST(TextAttributes, LookupsFromAHintAnswerAsThePlainOneInAnyOrder) {
  uint16_t heap;
  const uint32_t t = XMLCREATE(&heap);
  qm::Tree& tree = *qm::tree_of(t);
  for (uint32_t e = 12; e < 12 + 11 * 400; e += 11 * (1 + e % 3)) ASSERT_TRUE(qm::set_text_attributes(tree, e, e + 11));
  ASSERT_TRUE(qm::set_text_attributes(tree, 12, 0));            // a link dropped
  ASSERT_TRUE(qm::set_text_attributes(tree, 1, 999));  // an older element linked later
  std::vector<uint32_t> order;
  for (uint32_t e = 1; e < 12 + 11 * 420; e += 11) order.push_back(e);
  std::vector<uint32_t> backwards(order.rbegin(), order.rend());
  std::vector<uint32_t> jumps;
  for (size_t i = 0; i < order.size(); ++i) jumps.push_back(order[(i * 37) % order.size()]);
  for (const std::vector<uint32_t>* lookups : {&order, &backwards, &jumps}) {
    size_t hint = 0;
    for (uint32_t e : *lookups) ASSERT_EQ(qm::text_attributes(tree, e, &hint), qm::text_attributes(tree, e)) << e;
  }
  XMLCLOSETREE(t);
}

}  // namespace
