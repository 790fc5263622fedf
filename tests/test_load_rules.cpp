// The document dialect: documents in, records and texts out.
#include <gtest/gtest.h>

#include <string>

#include "test_load_host.h"

namespace {

using qmtest::LoadHost;

// A row holds a document and the tree it must give, written out as text. The number that opens a
// record's part is its place: the first record stands at 1 and the others follow 11 apart, so the
// closing "next" is 1 plus 11 times the number of records. The first row has six records, at 1,
// 12, 23, 34, 45 and 56, and ends in "next 67".
struct Case {
  // Serves as the failure message and as gtest's printed form of the row, so it should tell the
  // row from its neighbours.
  const char* what;
  // A std::string and not a char pointer, because some documents hold a byte 0. Such a row must
  // pass its length by hand: "<r><a/>\0<b/></r>" is 16 bytes, and without the 16 the string would
  // end after "<a/>". Rows whose expected text holds a byte 0 need the same.
  std::string document;
  // A part reads: place, name, kind letter, content, next. For kind E the content is the place of
  // the first attribute or, without attributes, of the first child, 0 if there is neither; for D,
  // C and A it is the quoted text. The root's next is -1.
  std::string records;  // LoadHost::records of the tree, or "" for no tree
};

// gtest finds this by argument-dependent lookup when it prints a parameter, so it must stay in the
// namespace of Case. Without it a failing row would be shown as a dump of the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

// Holds nothing: a row's host and tree are locals of the test body, so rows share no state through
// the fixture.
class LoadRules : public ::testing::TestWithParam<Case> {};

// Runs once for a row. Both outcomes, a tree and no tree, go through one comparison, so a new row
// needs nothing but its entry in the table.
TEST_P(LoadRules, BuildsTheRecordsItsRulesGive) {
  const Case& c = GetParam();
  LoadHost host;
  const uint32_t tree = host.load(c.document);
  // Tree 0 means the load built nothing, and it is turned into "" here instead of being handed to
  // records. A refused document where records were expected therefore fails with the expected text
  // in the message, and a row that expects "" fails as soon as a tree yields any text.
  EXPECT_EQ(tree != 0 ? host.records(tree) : std::string(), c.records) << c.what;
  // Reached after a mismatch too, since the check above is an EXPECT; an ASSERT there would return
  // early and leave the tree open.
  if (tree != 0) XMLCLOSETREE(tree);
}

// Must stand above kCases: objects of one source file are initialized in the order they are
// written, and rows of the table build their strings from this one. At 128 bytes it is the longest
// name kept whole; with "ee" added, the record gets the 128 and the two left over become the name
// of an attribute.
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
    {"text after a child element is skipped", "<r><a>x</a>tail</r>", "1 r E 12 -1|12 a D 'x' 0|next 23"},
    {"text after a child with children of its own is skipped too", "<r><a><b/></a>tail</r>",
     "1 r E 12 -1|12 a E 23 0|23 b E 0 0|next 34"},
    {"a child after text stays out of reach, and the siblings after its parent are read",
     "<r><p>The <em>x</em> tool</p><p>next</p></r>",
     "1 r E 12 -1|12 p D 'The ' 34|23 em D 'x' 0|34 p D 'next' 0|next 45"},
    {"a '/' or a CDATA section after a child is skipped text", "<r><a/>/x<![CDATA[y]]><b/></r>",
     "1 r E 12 -1|12 a E 0 23|23 b E 0 0|next 34"},
    {"end tags are not matched", "<r></q>", "1 r E 0 -1|next 12"},
    {"a leading quote of data is data", R"(<a>"x"</a>)", "1 a D '\"x\"' -1|next 12"},
    {"leading '=' and '>' are data too", "<a>=>x</a>", "1 a D '=>x' -1|next 12"},
    {"a '/' in content is data", "<a>/x</a>", "1 a D '/x' -1|next 12"},
    {"nothing after the root is read", "<r/><s/>", "1 r E 0 -1|next 12"},
    {"the end of input inside a nested element", "<r><a>", "1 r E 12 -1|12 a E 0 0|next 23"},
    {"the end of input inside character data", "<r><a>te", "1 r E 12 -1|12 a D 'te' 0|next 23"},
    {"the end of input inside a value", R"(<r v="ab)", "1 r E 12 -1|12 v A 'ab' 0|next 23"},
    {"the end of input inside a CDATA section", "<r><![CDATA[xy", "1 r C 'xy' -1|next 12"},
    {"a CDATA section ends at ']]>', the ']' before it its text", "<r><a><![CDATA[x]]y]]]></a><b><![CDATA[]]]]></b></r>",
     "1 r E 12 -1|12 a C 'x]]y]' 23|23 b C ']]' 0|next 34"},

    // Character data and values.
    {"the four entities", "<a>x &lt; y &amp; z &gt; &quot;</a>", "1 a D 'x < y & z > \"' -1|next 12"},
    {"&apos; and numeric references decode, other references are kept as written",
     "<a>&apos;&#65;&#x42;&#xe9;&#233;&#x20AC;&#x4E2D;&nbsp;&;</a>", "1 a D ''AB\xE9\xE9\x80?&nbsp;&;' -1|next 12"},
    {"references to TAB, LF and CR give those bytes, in values too", "<a v=\"&#9;&#10;\">&#9;&#10;&#13;</a>",
     "1 a D '\t\n\r' -1|12 v A '\t\n' 0|next 23"},
    {"invalid numeric references are kept as written",
     "<a>&#0;&#x110000;&#xD800;&#1;&#;&#x;&#12a;&#X41;&#xFFFE;&#99999999;</a>",
     "1 a D '&#0;&#x110000;&#xD800;&#1;&#;&#x;&#12a;&#X41;&#xFFFE;&#99999999;' -1|next 12"},
    {"an '&' ended by a character no name holds is literal", "<r a=\"x & y\" b=\"&x\"><c>&<d>&&amp;&\t&'&></c></r>",
     "1 r E 12 -1|12 a A 'x & y' 23|23 b A '&x' 34|34 c D '&' 0|45 d D '&&&    &'&>' 0|next 56"},
    {"a decoded '<' or '\"' ends nothing", R"(<a v="&quot;&lt;">&lt;b&gt;</a>)",
     "1 a D '<b>' -1|12 v A '\"<' 0|next 23"},
    {"white space before '<' is kept, before data skipped", "<a>\r\n  text \r\n </a>",
     "1 a D 'text \r\n ' -1|next 12"},
    {"TAB: four spaces in data and CDATA, kept in values", "<r><a t=\"1\t2\">p\tq</a><c><![CDATA[m\tn]]></c></r>",
     "1 r E 12 -1|12 a D 'p    q' 34|23 t A '1\t2' 0|34 c C 'm    n' 0|next 45"},
    {"'<' and '>' are ordinary in values, CR and LF kept", "<a v=\"<b>\r\n\"/>", "1 a E 12 -1|12 v A '<b>\r\n' 0|next 23"},
    {"single quotes delimit a value, and each quote holds the other", R"(<r x='1' y = "2" q='say "hi"' s="it's"/>)",
     "1 r E 12 -1|12 x A '1' 23|23 y A '2' 34|34 q A 'say \"hi\"' 45|45 s A 'it's' 0|next 56"},
    {"a value opened by no quote runs to the next '\"'", R"(<r x=1 y="2"/>)",
     "1 r E 12 -1|12 x A ' y=' 23|23 2 A '' 0|next 34"},
    {"a reference without ';' within 23 characters is stored as read",
     "<a>a&bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb</a>", "1 a D 'a&bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb' -1|next 12"},
    {"a 23-character reference is still looked up", "<a>&bbbbbbbbbbbbbbbbbbbbbbb;x</a>",
     "1 a D '&bbbbbbbbbbbbbbbbbbbbbbb;x' -1|next 12"},
    {"a 23-character numeric reference decodes, a 24-character one is stored as read",
     "<r><a>&#0000000000000000000065;</a><b>&#00000000000000000000065;x</b></r>",
     "1 r E 12 -1|12 a D 'A' 23|23 b D '&#00000000000000000000065;x' 0|next 34"},
    {"a reference cut by the end of input", "<a>x&am", "1 a D 'x&am' -1|next 12"},
    {"a reference stored as read keeps a value's TAB", "<r v=\"&\tx", "1 r E 12 -1|12 v A '&\tx' 0|next 23"},
    {"a reference stored as read turns data's TAB to spaces", "<r>&\tx", "1 r D '&    x' -1|next 12"},
    {"a closing quote ends an unfinished reference and the value", R"(<r v="&x" w='&y'/>)",
     "1 r E 12 -1|12 v A '&x' 23|23 w A '&y' 0|next 34"},
    {"CDATA keeps ']' and markup", "<r><a><![CDATA[a]b]]></a><b><![CDATA[<x> & y]]></b><c><![CDATA[]]></c></r>",
     "1 r E 12 -1|12 a C 'a]b' 23|23 b C '<x> & y' 34|34 c C '' 0|next 45"},
    {"comments and instructions in data are dropped, its pieces joined", "<a>te <!-- c --> xt<?pi a?b?>!</a>",
     "1 a D 'te  xt!' -1|next 12"},
    {"a CDATA section in data joins it as read", "<r><a>x<![CDATA[<&y>]]>z</a><b><![CDATA[x]]>&lt;y</b></r>",
     "1 r E 12 -1|12 a D 'x<&y>z' 23|23 b D 'x<y' 0|next 34"},
    {"sections alone stay CDATA, blanks after the last dropped", "<r><a><![CDATA[x]]> <!-- c --><![CDATA[y]]>\r\n  </a></r>",
     "1 r E 12 -1|12 a C 'x y' 0|next 23"},
    {"comments anywhere leave no trace", "<!-- a --><r><!-- b --><a/><!-- c --></r><!-- d -->",
     "1 r E 12 -1|12 a E 0 0|next 23"},
    {"a comment ends at the first '--' and the character after it", "<a><!-- x -- y -->z</a>",
     "1 a D 'y -->z' -1|next 12"},
    {"a processing instruction is skipped to its '?'", "<?pi x?><r><?go now?>text</r>", "1 r D 'text' -1|next 12"},
    {"a processing instruction ends at '?>', right after its target too", "<r><?pi?><a/><?pi a?b?" "?>x</r>",
     "1 r E 12 -1|12 a E 0 0|next 23"},
    {"a document type declaration is content", "<r><!DOCTYPE x></r>", "1 r D 'DOCTYPE x>' -1|next 12"},

    // Names and the lexer.
    {"CR, LF and the space before an attribute are skipped", "<a\r\n b=\"1\"/>", "1 a E 12 -1|12 b A '1' 0|next 23"},
    {"CR, LF and TAB end a name", "<a\tb=\"1\"\nc\r=\"2\"><d\n/></a\r\n>",
     "1 a E 12 -1|12 b A '1' 23|23 c A '2' 34|34 d E 0 0|next 45"},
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
    {"an '&' without ';' before a '<' keeps the end tag", "<r><a>AT&T</a><b/></r>",
     "1 r E 12 -1|12 a D 'AT&T' 23|23 b E 0 0|next 34"},

    // No tree.
    {"an empty document", "", ""},
    {"text before the root", "hello<r/>", ""},
    {"a document type declaration before the root is skipped", "<!DOCTYPE r><r/>", "1 r E 0 -1|next 12"},
    {"its internal subset, with ']' and '>' in quotes, comments and instructions; its entity expanded",
     "<!DOCTYPE r PUBLIC \"-//x>\" 'y]' [<!ENTITY e \"a>b]\"> <!-- ] ' > --> <?pi ]>'?> ]><!-- x --><r>&e;</r>",
     "1 r D 'a>b]' -1|next 12"},
    {"an unfinished document type declaration", "<!DOCTYPE r [<r/>", ""},
    {"a byte order mark makes a UTF-8 document", "\xEF\xBB\xBF<r>\xC3\xA9</r>", "1 r D '\xE9' -1|next 12"},
    {"a lone '<'", "<", ""},
    {"an unfinished declaration", R"(<?xml version="1.0)", ""},
    {"a declaration only", R"(<?xml version="1.0"?>)", ""},
};

// No name generator is given, so gtest numbers the tests by their index in the table. A row
// inserted in the middle shifts the numbers after it, which matters to a filter that picks a test
// by number; the row's own text is what identifies it in a failure.
INSTANTIATE_TEST_SUITE_P(Documents, LoadRules, ::testing::ValuesIn(kCases));

}  // namespace
