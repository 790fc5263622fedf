// The general entities of a document's internal subset: expanded in data
// and values, entities in entities too; external, unparsed, recursive and
// markup-holding ones kept as written and noted; expansions that pass
// their limits fail the load.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "quillmar.h"
#include "test_load_host.h"

namespace {

using qmtest::LoadHost;
using qmtest::load_with;

struct EntityCase {
  const char* what;
  std::string doc;
  uint32_t flags;
  std::string records;
  std::string note;  // the first note's message, "" for none
};

const std::string kSubset =
    "<!DOCTYPE r [\n"
    "  <!ENTITY co \"Example &amp; Sons\">\n"
    "  <!ENTITY year '2027'>\n"
    "  <!ENTITY line \"&co; &#169; &year;\">\n"
    "  <!ENTITY tab \"a&#9;b\">\n"
    "  <!ENTITY year \"1999\">\n"
    "  <!ENTITY ext SYSTEM \"ext.xml\">\n"
    "  <!ENTITY tag \"<b>bold</b>\">\n"
    "  <!ENTITY loop \"x&loop;\">\n"
    "]>\n";

const EntityCase kCases[] = {
    {"in data", kSubset + "<r>&year;</r>", 0, "1 r D '2027' -1|next 12", ""},
    {"nested, with character references, in a UTF-8 tree", kSubset + "<r>&line;</r>", QUILLMAR_UTF8_TREE,
     "1 r D 'Example & Sons \xC2\xA9 2027' -1|next 12", ""},
    {"nested, in a single-byte tree", kSubset + "<r>&line;</r>", 0, "1 r D 'Example & Sons \xA9 2027' -1|next 12",
     ""},
    {"in a value, beside text", kSubset + "<r a=\"(&co;)\"/>", 0, "1 r E 12 -1|12 a A '(Example & Sons)' 0|next 23",
     ""},
    {"a TAB: four spaces in data, one TAB in a value", kSubset + "<r v=\"&tab;\"><d>&tab;</d></r>", 0,
     "1 r E 12 -1|12 v A 'a\tb' 23|23 d D 'a    b' 0|next 34", ""},
    {"the first declaration binds", kSubset + "<r>&year;</r>", 0, "1 r D '2027' -1|next 12", ""},
    {"an external one, not read", kSubset + "<r>&ext;</r>", 0, "1 r D '&ext;' -1|next 12",
     "unknown reference kept as written: &ext;"},
    {"one holding markup", kSubset + "<r>&tag;</r>", 0, "1 r D '&tag;' -1|next 12",
     "unknown reference kept as written: &tag;"},
    {"a recursive one", kSubset + "<r>&loop;</r>", 0, "1 r D '&loop;' -1|next 12",
     "unknown reference kept as written: &loop;"},
    {"an undeclared one", kSubset + "<r>&nbsp;</r>", 0, "1 r D '&nbsp;' -1|next 12",
     "unknown reference kept as written: &nbsp;"},
};

class Entities : public testing::TestWithParam<EntityCase> {};

TEST_P(Entities, AreExpandedWhereTheyMayBe) {
  const EntityCase& c = GetParam();
  LoadHost host;
  const uint32_t tree = load_with(host, c.doc, c.flags);
  ASSERT_NE(tree, 0u);
  EXPECT_EQ(LoadHost::records(tree), c.records);
  XMLCLOSETREE(tree);
  char text[200] = "";
  quillmar_report r;
  ASSERT_EQ(quillmar_load_report(&r), 0u);
  // The DOCTYPE itself is noted first when there is one.
  const uint32_t index = c.doc.rfind("<!DOCTYPE", 0) == 0 ? 2 : 1;
  quillmar_load_message(index, text, sizeof text);
  EXPECT_EQ(std::string(text), c.note);
}

INSTANTIATE_TEST_SUITE_P(Documents, Entities, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<EntityCase>& param) {
                           return qmtest::case_name(param.param.what);
                         });

// A strict load refuses what XML forbids of entities, and takes the rest.
TEST(EntitiesStrictly, ExternalOnesInDataAreWellFormedAndUndeclaredOnesWithoutASubsetAreNot) {
  LoadHost host;
  uint32_t tree = load_with(host, kSubset + "<r>&ext; &line;</r>", QUILLMAR_STRICT);
  EXPECT_NE(tree, 0u);
  if (tree != 0) XMLCLOSETREE(tree);
  EXPECT_EQ(load_with(host, kSubset + "<r>&loop;</r>", QUILLMAR_STRICT), 0u);
  EXPECT_EQ(quillmar_load_error(nullptr), static_cast<uint32_t>(QUILLMAR_XML_RECURSIVE_ENTITY));
  // With an external subset, an entity may be declared there.
  tree = load_with(host, "<!DOCTYPE r SYSTEM \"r.dtd\"><r>&nbsp;</r>", QUILLMAR_STRICT);
  EXPECT_NE(tree, 0u);
  if (tree != 0) XMLCLOSETREE(tree);
  // ... unless the document says it stands alone.
  EXPECT_EQ(load_with(host, "<?xml version=\"1.0\" standalone=\"yes\"?><!DOCTYPE r SYSTEM \"r.dtd\"><r>&nbsp;</r>",
                 QUILLMAR_STRICT),
            0u);
  EXPECT_EQ(quillmar_load_error(nullptr), static_cast<uint32_t>(QUILLMAR_XML_UNDECLARED_ENTITY));
}

// Documents whose entities expand without end: each load fails for its
// limit, having stored no more than the limit allows.
TEST(EntityLimits, TheBombsAreRefused) {
  std::string laughs = "<!DOCTYPE r [\n<!ENTITY l0 \"lol\">\n";
  for (int i = 1; i <= 9; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "\">\n";
  }
  laughs += "]>\n<r>&l9;</r>";
  std::string quadratic = "<!DOCTYPE r [<!ENTITY big \"" + std::string(50000, 'x') + "\">]>\n<r>";
  for (int i = 0; i < 50000; ++i) quadratic += "&big;";
  quadratic += "</r>";
  std::string empty_laughs = "<!DOCTYPE r [<!ENTITY e0 \"\">";
  for (int i = 1; i <= 30; ++i)
    empty_laughs += "<!ENTITY e" + std::to_string(i) + " \"&e" + std::to_string(i - 1) + ";&e" +
                    std::to_string(i - 1) + ";\">";
  empty_laughs += "]><r a=\"&e30;\"/>";
  std::string deep = "<!DOCTYPE r [<!ENTITY d0 \"x\">";
  for (int i = 1; i <= 60; ++i)
    deep += "<!ENTITY d" + std::to_string(i) + " \"&d" + std::to_string(i - 1) + ";\">";
  deep += "]><r>&d60;</r>";

  LoadHost host;
  for (const std::string* doc : {&laughs, &quadratic, &empty_laughs, &deep}) {
    EXPECT_EQ(load_with(host, *doc, QUILLMAR_UTF8_TREE), 0u);
    quillmar_report r;
    ASSERT_EQ(quillmar_load_report(&r), 0u);
    EXPECT_EQ(r.result, static_cast<uint32_t>(QUILLMAR_LOAD_ENTITY_LIMIT));
    // Where the expansion was stopped: at a reference in the root.
    EXPECT_GT(r.offset, doc->find("<r"));
    EXPECT_LT(r.offset, doc->size());
    char text[300];
    quillmar_load_message(0, text, sizeof text);
    EXPECT_NE(std::strstr(text, "its entities expand past a limit"), nullptr) << text;
  }
  // Within the limits the same shapes load: ten laughs of a thousand.
  std::string small = "<!DOCTYPE r [<!ENTITY l0 \"lol\"><!ENTITY l1 \"&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;\">";
  small += "<!ENTITY l2 \"&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;\">]><r>&l2;</r>";
  const uint32_t tree = load_with(host, small, QUILLMAR_STRICT);
  ASSERT_NE(tree, 0u);
  quillmar_node n;
  ASSERT_EQ(quillmar_node_info(tree, 1, &n), 0u);
  EXPECT_EQ(n.value_length, 300u);
  XMLCLOSETREE(tree);
}

}  // namespace
