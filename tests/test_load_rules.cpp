// The document dialect: documents in, records and texts out.
#include <gtest/gtest.h>

#include <string>

#include "test_load_host.h"

namespace {

using qmtest::LoadHost;

struct Case {
  const char* what;
  std::string document;
  std::string records;  // LoadHost::records of the tree, or "" for no tree
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class LoadRules : public ::testing::TestWithParam<Case> {};

TEST_P(LoadRules, BuildsTheRecordsItsRulesGive) {
  const Case& c = GetParam();
  LoadHost host;
  const uint32_t tree = host.load(c.document);
  EXPECT_EQ(tree != 0 ? host.records(tree) : std::string(), c.records) << c.what;
  if (tree != 0) XMLCLOSETREE(tree);
}

const std::string kE128(128, 'e');

const Case kCases[] = {
    // Records: attributes first, each pointing at the next record appended;
    // then child elements, each pointing at its next sibling; 0 ends a chain.
    {"the record layout", R"(<r><a x="1" y="2"/><b>text</b><c/></r>)",
     "1 r E 12 -1|12 a E 23 45|23 x A '1' 34|34 y A '2' 0|45 b D 'text' 56|56 c E 0 0|next 67"},
    {"an attribute chains on to the first child", R"(<r x="1"><a/></r>)",
     "1 r E 12 -1|12 x A '1' 23|23 a E 0 0|next 34"},
    {"a chain of attributes alone ends on the last", R"(<r><a x="1"></a><b/></r>)",
     "1 r E 12 -1|12 a E 23 34|23 x A '1' 0|34 b E 0 0|next 45"},
    {"an empty element", "<a></a>", "1 a E 0 -1|next 12"},
    {"a self-closed element", "<a/>", "1 a E 0 -1|next 12"},
    {"data hides the attributes before it", R"(<r><a y="2">text</a></r>)",
     "1 r E 12 -1|12 a D 'text' 0|23 y A '2' 0|next 34"},
    {"after a child the parent is in its start tag: tail is an attribute", "<r><a>x</a>tail</r>",
     "1 r E 12 -1|12 a D 'x' 0|23 tail A '>' 34|next 34"},
    {"the '>' of an end tag read as the parent's returns it to content", "<r><a><b/></a>tail</r>",
     "1 r D 'tail' -1|12 a E 23 0|23 b E 0 0|next 34"},
    {"end tags are not matched", "<r></q>", "1 r E 0 -1|next 12"},
    {"a leading quote of data is a token and dropped", R"(<a>"x"</a>)", "1 a D 'x\"' -1|next 12"},
    {"leading '=' and '>' are dropped too", "<a>=>x</a>", "1 a D 'x' -1|next 12"},
    {"a '/' in content is data", "<a>/x</a>", "1 a D '/x' -1|next 12"},
    {"nothing after the root is read", "<r/><s/>", "1 r E 0 -1|next 12"},
    {"the end of input inside a nested element", "<r><a>", "1 r E 12 -1|12 a E 0 0|next 23"},
    {"the end of input inside character data", "<r><a>te", "1 r E 12 -1|12 a D 'te' 0|next 23"},
    {"the end of input inside a value", R"(<r v="ab)", "1 r E 12 -1|12 v A 'ab' 0|next 23"},
    {"the end of input inside a CDATA section", "<r><![CDATA[xy", "1 r C 'xy' -1|next 12"},

    // Character data and values.
    {"the four entities", "<a>x &lt; y &amp; z &gt; &quot;</a>", "1 a D 'x < y & z > \"' -1|next 12"},
    {"other references give ';'", "<a>&apos;&#65;&nbsp;&;</a>", "1 a D ';;;;' -1|next 12"},
    {"a decoded '<' or '\"' ends nothing", R"(<a v="&quot;&lt;">&lt;b&gt;</a>)",
     "1 a D '<b>' -1|12 v A '\"<' 0|next 23"},
    {"white space before '<' is kept, before data skipped", "<a>\r\n  text \r\n </a>",
     "1 a D 'text \r\n ' -1|next 12"},
    {"TAB: four spaces in data and CDATA, kept in values", "<r><a t=\"1\t2\">p\tq</a><c><![CDATA[m\tn]]></c></r>",
     "1 r E 12 -1|12 a D 'p    q' 34|23 t A '1\t2' 0|34 c C 'm    n' 0|next 45"},
    {"'<' and '>' are ordinary in values, CR and LF kept", "<a v=\"<b>\r\n\"/>", "1 a E 12 -1|12 v A '<b>\r\n' 0|next 23"},
    {"single quotes do not delimit a value", R"(<r x='1' y="2"/>)",
     "1 r E 12 -1|12 x A '1' y=' 23|23 2 A '' 0|next 34"},
    {"a reference without ';' within 23 characters is stored as read",
     "<a>a&bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb</a>", "1 a D 'a&bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb' -1|next 12"},
    {"a 23-character reference is still looked up", "<a>&bbbbbbbbbbbbbbbbbbbbbbb;x</a>", "1 a D ';x' -1|next 12"},
    {"a reference cut by the end of input", "<a>x&am", "1 a D 'x&am' -1|next 12"},
    {"a reference stored as read keeps a value's TAB", "<r v=\"&\tx", "1 r E 12 -1|12 v A '&\tx' 0|next 23"},
    {"a reference stored as read turns data's TAB to spaces", "<r>&\tx", "1 r D '&    x' -1|next 12"},
    {"a reference takes the characters after it, a closing quote too",
     R"(<r v="&x"/><a/>)", "1 r E 12 -1|12 v A '&x\"/><a/>' 0|next 23"},
    {"CDATA keeps ']' and markup", "<r><a><![CDATA[a]b]]></a><b><![CDATA[<x> & y]]></b><c><![CDATA[]]></c></r>",
     "1 r E 12 -1|12 a C 'a]b' 23|23 b C '<x> & y' 34|34 c C '' 0|next 45"},
    {"a comment splits data: the later piece is the value", "<a>te<!-- c -->xt</a>", "1 a D 'xt' -1|next 12"},
    {"comments anywhere leave no trace", "<!-- a --><r><!-- b --><a/><!-- c --></r><!-- d -->",
     "1 r E 12 -1|12 a E 0 0|next 23"},
    {"a comment ends at the first '--' and the character after it", "<a><!-- x -- y -->z</a>",
     "1 a D 'y -->z' -1|next 12"},
    {"a processing instruction is skipped to its '?'", "<?pi x?><r><?go now?>text</r>", "1 r D 'text' -1|next 12"},
    {"a '?' right after the target joins it: the skip runs to the next '?'", "<r><?pi?><a/>?>text</r>",
     "1 r D 'text' -1|next 12"},
    {"a document type declaration is content", "<r><!DOCTYPE x></r>", "1 r D 'DOCTYPE x>' -1|next 12"},

    // Names and the lexer.
    {"CR, LF and the space before an attribute are skipped", "<a\r\n b=\"1\"/>", "1 a E 12 -1|12 b A '1' 0|next 23"},
    {"a LF inside a name is dropped", "<ab\ncd/>", "1 abcd E 0 -1|next 12"},
    {"a TAB does not end a name", "<a\tb=\"1\"/>", "1 ab E 12 -1|12 1 A '' 0|next 23"},
    {"a name of 128 bytes is kept whole", "<r><" + kE128 + "/></r>", "1 r E 12 -1|12 " + kE128 + " E 0 0|next 23"},
    {"a name of 130 bytes: its last two are read on", "<r><" + kE128 + "ee/></r>",
     "1 r E 12 -1|12 " + kE128 + " E 23 0|23 ee A 'r>' 0|next 34"},
    {"a byte 0 where a token is read ends the document", std::string("<r><a/>\0<b/></r>", 16),
     "1 r E 12 -1|12 a E 0 0|next 23"},
    {"a byte 0 in data is data", std::string("<a>x\0y</a>", 10), std::string("1 a D 'x\0y' -1|next 12", 22)},
    {"bytes 3, 5 and 6 are data, in names too", "<a\5b>\3\5\6</a\3>", "1 a\5b D '\3\5\6' -1|next 12"},
    {"a '<' as the last byte is the end of input", "<r><a/><", "1 r E 12 -1|12 a E 0 0|next 23"},
    {"a '<' inside a name ends it and starts markup", "<a<b/></a>", "1 a E 12 -1|12 b E 0 0|next 23"},

    {"data and children do not mix: a child after data is unreachable", "<a>text<b/></a>",
     "1 a D 'text' -1|12 b E 0 0|next 23"},
    {"the first character after '<' is taken as it stands", "< a/>", "1  a E 0 -1|next 12"},
    {"a reference without ';' takes an end tag with it", "<r><a>AT&T</a><b/></r>",
     "1 r E 12 -1|12 a D 'AT&T</a><b/></r>' 0|next 23"},

    // No tree.
    {"an empty document", "", ""},
    {"text before the root", "hello<r/>", ""},
    {"a document type declaration before the root", "<!DOCTYPE r><r/>", ""},
    {"a byte order mark", "\xEF\xBB\xBF<r/>", ""},
    {"a lone '<'", "<", ""},
    {"an unfinished declaration", R"(<?xml version="1.0)", ""},
    {"a declaration only", R"(<?xml version="1.0"?>)", ""},
};

INSTANTIATE_TEST_SUITE_P(Documents, LoadRules, ::testing::ValuesIn(kCases));

}  // namespace
