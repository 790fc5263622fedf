// Well-formedness: a strict load reports the document's first XML error
// with its kind and place, and refuses the document; the lenient load
// checks what precedes the root alone, and builds the dialect's tree.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "quillmar.h"
#include "test_load_host.h"

namespace {

using qmtest::LoadHost;
using qmtest::load_with;

// Fetches what the latest load left behind, so it has to be called before another load replaces
// it. The copy it returns stays valid after further loads, and callers compare its fields at
// leisure.
quillmar_xml_error last_error() {
  quillmar_xml_error e;
  // The fill is neither zero nor a plausible count, so a field the library fails to write shows up
  // as garbage. With a zeroed struct, a forgotten kind or checked would pass for "no error".
  std::memset(&e, 0xAB, sizeof e);
  const uint32_t kind = quillmar_load_error(&e);
  // The kind is delivered twice, as the return value and in the struct, and the two must agree for
  // every load these tests make.
  EXPECT_EQ(kind, e.kind);
  return e;
}

// A row is a broken document with the kind and place of its first error. A strict load must refuse
// it; whether a lenient load builds a tree from it is not recorded, but found out by the test.
struct Malformed {
  const char* what;
  // A std::string, so that the row with a byte 0 can give its length of 10.
  std::string doc;
  uint32_t kind, line, column;
};

// The place is where the offending piece starts, not where the checker noticed it: the second x of
// the duplicated attribute at column 16, the '&' of a reference that lacks its ';' at column 4. An
// error of absence stands one past the last byte, so "<a><b>x</b>", 11 bytes long, reports column
// 12. An error in the text of an entity is placed at the reference in the document, not in the
// declaration: with e declared as "x</a>", the '&' of "&e;" is at column 38. A row with two errors
// expects the earlier one.
const Malformed kMalformed[] = {
    {"a value without quotes", "<a x=1 y=\"2\"/><b>keep</b>", QUILLMAR_XML_UNQUOTED_VALUE, 1, 6},
    {"a mismatched end tag", "<a>\n  <b>x</c>\n</a>", QUILLMAR_XML_END_TAG_MISMATCH, 2, 7},
    {"a missing end tag", "<a><b>x</b>", QUILLMAR_XML_MISSING_END_TAG, 1, 12},
    {"a missing end tag in a later line", "<a>\n<b/>\n", QUILLMAR_XML_MISSING_END_TAG, 3, 1},
    {"a duplicated attribute", "<a x=\"1\" y=\"2\" x=\"3\"/>", QUILLMAR_XML_DUPLICATE_ATTRIBUTE, 1, 16},
    {"'<' in a value", "<a x=\"1<2\"/>", QUILLMAR_XML_LT_IN_VALUE, 1, 8},
    {"'--' in a comment", "<a><!-- a -- b --></a>", QUILLMAR_XML_DOUBLE_DASH, 1, 11},
    {"a comment ending in '--->'", "<a><!-- a ---></a>", QUILLMAR_XML_DOUBLE_DASH, 1, 11},
    {"an undeclared entity", "<a>&nbsp;</a>", QUILLMAR_XML_UNDECLARED_ENTITY, 1, 4},
    {"an undeclared entity in a value", "<a x=\"&copy;\"/>", QUILLMAR_XML_UNDECLARED_ENTITY, 1, 7},
    {"a control character", "<a>x\x01y</a>", QUILLMAR_XML_FORBIDDEN_CHARACTER, 1, 5},
    {"U+FFFE", "<a>x\xEF\xBF\xBEy</a>", QUILLMAR_XML_FORBIDDEN_CHARACTER, 1, 5},
    {"a byte 0", std::string("<a>x\0y</a>", 10), QUILLMAR_XML_FORBIDDEN_CHARACTER, 1, 5},
    {"bytes that are not UTF-8", "<a>caf\xE9</a>", QUILLMAR_XML_NOT_UTF8, 1, 7},
    {"a surrogate in UTF-8", "<a>\xED\xA0\x80</a>", QUILLMAR_XML_NOT_UTF8, 1, 4},
    {"text after the root", "<a/>\nmore", QUILLMAR_XML_AFTER_ROOT, 2, 1},
    {"an end tag after the root", "<a></a></a>", QUILLMAR_XML_AFTER_ROOT, 1, 8},
    {"a second root", "<a/>\n<b/>", QUILLMAR_XML_SECOND_ROOT, 2, 1},
    {"text before the root", "hello <a/>", QUILLMAR_XML_BEFORE_ROOT, 1, 1},
    {"no root", "<?xml version=\"1.0\"?>\n<!-- only -->\n", QUILLMAR_XML_NO_ROOT, 3, 1},
    {"'<' with no name", "<a>1 < 2</a>", QUILLMAR_XML_NAME_EXPECTED, 1, 6},
    {"a start tag not closed", "<a><b x=\"1\"<c/></b></a>", QUILLMAR_XML_BAD_TAG, 1, 12},
    {"'/' without '>'", "<a/ >", QUILLMAR_XML_BAD_TAG, 1, 4},
    {"an end tag with more in it", "<a></a x>", QUILLMAR_XML_BAD_TAG, 1, 8},
    {"an attribute without '='", "<a x \"1\"/>", QUILLMAR_XML_EQUALS_EXPECTED, 1, 6},
    {"attributes without space between", "<a x=\"1\"y=\"2\"/>", QUILLMAR_XML_SPACE_EXPECTED, 1, 9},
    {"a bare '&'", "<a>fish & chips</a>", QUILLMAR_XML_BAD_REFERENCE, 1, 9},
    {"a reference without ';'", "<a>&amp and</a>", QUILLMAR_XML_BAD_REFERENCE, 1, 4},
    {"a reference to character 1", "<a>&#1;</a>", QUILLMAR_XML_BAD_CHARACTER_REFERENCE, 1, 4},
    {"a reference past U+10FFFF", "<a x=\"&#x110000;\"/>", QUILLMAR_XML_BAD_CHARACTER_REFERENCE, 1, 7},
    {"']]>' in text", "<a>x]]>y</a>", QUILLMAR_XML_CDATA_END_IN_TEXT, 1, 5},
    {"a declaration without version", "<?xml encoding=\"UTF-8\"?><a/>", QUILLMAR_XML_BAD_DECLARATION, 1, 7},
    {"a declaration with standalone=maybe", "<?xml version=\"1.0\" standalone=\"maybe\"?><a/>",
     QUILLMAR_XML_BAD_DECLARATION, 1, 20},
    {"a declaration after the start", "\n<?xml version=\"1.0\"?><a/>", QUILLMAR_XML_MISPLACED_DECLARATION, 2, 1},
    {"a declaration inside the root", "<a><?xml version=\"1.0\"?></a>", QUILLMAR_XML_MISPLACED_DECLARATION, 1, 4},
    {"a DOCTYPE without a name", "<!DOCTYPE [ ]><a/>", QUILLMAR_XML_NAME_EXPECTED, 1, 11},
    {"junk in the internal subset", "<!DOCTYPE a [\n  junk\n]><a/>", QUILLMAR_XML_BAD_DOCTYPE, 2, 3},
    {"a second DOCTYPE", "<!DOCTYPE a><!DOCTYPE a><a/>", QUILLMAR_XML_MISPLACED_DOCTYPE, 1, 13},
    {"a DOCTYPE inside the root", "<a><!DOCTYPE a></a>", QUILLMAR_XML_MISPLACED_DOCTYPE, 1, 4},
    {"the end inside a comment", "<a><!-- open", QUILLMAR_XML_UNFINISHED, 1, 13},
    {"the end inside a start tag", "<a><b x=\"1", QUILLMAR_XML_UNFINISHED, 1, 11},
    {"the end inside a CDATA section", "<a><![CDATA[x]]", QUILLMAR_XML_UNFINISHED, 1, 16},
    {"an entity that refers to itself", "<!DOCTYPE a [<!ENTITY e \"x&f;\"><!ENTITY f \"&e;\">]><a>&e;</a>",
     QUILLMAR_XML_RECURSIVE_ENTITY, 1, 54},
    {"an entity with '<' in a value", "<!DOCTYPE a [<!ENTITY e \"<b/>\">]><a x=\"&e;\"/>", QUILLMAR_XML_ENTITY_IN_VALUE,
     1, 40},
    {"an external entity in a value", "<!DOCTYPE a [<!ENTITY e SYSTEM \"e.txt\">]><a x=\"&e;\"/>",
     QUILLMAR_XML_ENTITY_IN_VALUE, 1, 48},
    {"an unparsed entity in text",
     "<!DOCTYPE a [<!NOTATION n SYSTEM \"n\"><!ENTITY e SYSTEM \"e.png\" NDATA n>]><a>&e;</a>",
     QUILLMAR_XML_UNPARSED_ENTITY, 1, 77},
    {"'<!' of nothing", "<a><!x></a>", QUILLMAR_XML_BAD_MARKUP, 1, 4},
    {"a CDATA section outside the root", "<![CDATA[x]]><a/>", QUILLMAR_XML_BEFORE_ROOT, 1, 1},
    {"an instruction named XML", "<a><?XML x?></a>", QUILLMAR_XML_RESERVED_TARGET, 1, 4},
    {"an instruction without space after its target", "<a><?pi\"x\"?></a>", QUILLMAR_XML_BAD_INSTRUCTION, 1, 8},
    {"'<' in an attribute's default value", "<!DOCTYPE a [\n<!ATTLIST a x CDATA \"<>\">]><a/>",
     QUILLMAR_XML_LT_IN_VALUE, 2, 22},
    {"a parameter entity in an entity's value", "<!DOCTYPE a [<!ENTITY % p \"x\"><!ENTITY e \"%p;\">]><a/>",
     QUILLMAR_XML_BAD_DOCTYPE, 1, 43},
    {"a name that starts with a digit", "<1a/>", QUILLMAR_XML_NAME_EXPECTED, 1, 1},
    {"an instruction's target that starts with '-'", "<a><?-x y?></a>", QUILLMAR_XML_NAME_EXPECTED, 1, 6},
    {"an instruction's target followed by '?' but no '>'", "<a><?x?y?></a>", QUILLMAR_XML_BAD_INSTRUCTION, 1, 8},
    {"an entity whose text closes what it did not open", "<!DOCTYPE a [<!ENTITY e \"x</a>\">]><a>&e;</a>",
     QUILLMAR_XML_BAD_TAG, 1, 38},
    {"an entity whose text leaves an element open", "<!DOCTYPE a [<!ENTITY e \"<b>x\">]><a>&e;</b></a>",
     QUILLMAR_XML_MISSING_END_TAG, 1, 37},
    {"an entity whose text holds a bare '&'", "<!DOCTYPE a [<!ENTITY e \"x&#38;y\">]><a>&e;</a>",
     QUILLMAR_XML_BAD_REFERENCE, 1, 40},
    {"an entity's entity whose text holds ']]>'",
     "<!DOCTYPE a [<!ENTITY f \"]]>\"><!ENTITY e \"x&f;\">]><a>&e;</a>", QUILLMAR_XML_CDATA_END_IN_TEXT, 1, 54},
    {"an end tag's name that starts with a digit", "<a></1a>", QUILLMAR_XML_NAME_EXPECTED, 1, 6},
    {"the first error counts, not the second", "<a x=1>\n<b></c>", QUILLMAR_XML_UNQUOTED_VALUE, 1, 6},
};

class MalformedDocuments : public testing::TestWithParam<Malformed> {};

// Loads the document twice, leniently and then strictly. The first load only shows whether the
// dialect can make a tree of it; the checks on kind and place belong to the second.
TEST_P(MalformedDocuments, AreReportedWhereTheyBreakAndRefusedWhenStrict) {
  const Malformed& c = GetParam();
  LoadHost host;
  const uint32_t lenient = load_with(host, c.doc);
  // Closed at once. From here on the variable is only a flag that tells whether there was a tree,
  // and must not be used as a handle.
  if (lenient != 0) XMLCLOSETREE(lenient);

  EXPECT_EQ(load_with(host, c.doc, QUILLMAR_STRICT), 0u);
  // Taken straight after the strict load; nothing in between may load, or the error would be that
  // of another document.
  const quillmar_xml_error e = last_error();
  EXPECT_EQ(e.kind, c.kind) << e.message;
  // A value of 1 says that the checker came to a verdict, which is what gives kind and place their
  // meaning.
  EXPECT_EQ(e.checked, 1u);
  EXPECT_EQ(e.line, c.line) << e.message;
  EXPECT_EQ(e.column, c.column) << e.message;
  // Both lengths leave out the terminating zero, and strlen also shows that the strings hold no
  // zero before their end.
  EXPECT_EQ(e.message_length, std::strlen(e.message));
  EXPECT_EQ(e.quote_length, std::strlen(e.quote));
  quillmar_report r;
  ASSERT_EQ(quillmar_load_report(&r), 0u);
  // Some rows, such as "hello <a/>", give no tree in a lenient load either, so the report may name
  // a reason other than the broken XML. Only where the lenient load succeeded is strictness alone
  // the cause, and there the result must be the malformed one.
  if (lenient != 0) {
    EXPECT_EQ(r.result, static_cast<uint32_t>(QUILLMAR_LOAD_MALFORMED));
    char text[300];
    quillmar_load_message(0, text, sizeof text);
    // Searched for and not compared, because the full message also names the file and the place.
    // One exact message is compared in a test further down.
    EXPECT_NE(std::strstr(text, e.message), nullptr) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Documents, MalformedDocuments, testing::ValuesIn(kMalformed),
                         [](const testing::TestParamInfo<Malformed>& param) {
                           // gtest takes only letters, digits and underscores in a test name and
                           // does not accept duplicates, so what case_name makes of a row's
                           // description must differ from row to row.
                           return qmtest::case_name(param.param.what);
                         });

// Documents XML allows that a checker may mistake for broken ones.
const char* const kWellFormed[] = {
    "<a/>",
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<a/>\n",
    "<?xml version='1.0'?><!-- c --><?pi x?>\n<a b='\"' c=\"'\" d = \"&lt;&#60;&#x3C;\"/><!-- after --> \n",
    "<a><![CDATA[ ]] ]> <x> & ]]></a>",
    "<a>x]y]]z ]>]</a>",
    "<a><!----><!-- - --><?p ?" "?><?p?></a>",
    "<r:a xmlns:r=\"u\" r:x=\"1\"><_b.-1/><\xC3\xA9t\xC3\xA9 \xC3\xA0=\"\xE2\x82\xAC\"/></r:a>",
    "<!DOCTYPE a SYSTEM \"a.dtd\"><a>&nbsp;</a>",
    "<!DOCTYPE a [<!ENTITY % p SYSTEM \"p.ent\"> %p; ]><a>&undeclared;</a>",
    "<!DOCTYPE a [\n<!ELEMENT a (#PCDATA)>\n<!ATTLIST a x CDATA \">\">\n<!ENTITY e \"&#60;b/&#62;\">\n]><a>&e;</a>",
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xE9</a>",
    "<a>\t\r\n\xF0\x9F\x98\x80</a   >",
};

// The counterpart of the table of broken documents: a strict load must accept these. Several sit
// next to a broken twin. "&nbsp;" without a declaration is an error in a plain document, but not
// in one that names an external subset or uses an external parameter entity, where the declaration
// could stand in a part the checker does not read.
TEST(WellFormedDocuments, HaveNoError) {
  LoadHost host;
  for (const char* doc : kWellFormed) {
    const uint32_t tree = load_with(host, doc, QUILLMAR_STRICT);
    const quillmar_xml_error e = last_error();
    // The message and place are streamed, so a false alarm shows at once what the checker objected
    // to and where.
    EXPECT_EQ(e.kind, 0u) << doc << "\n" << e.message << " at " << e.line << ":" << e.column;
    EXPECT_EQ(e.checked, 1u) << doc;
    EXPECT_NE(tree, 0u) << doc;
    if (tree != 0) XMLCLOSETREE(tree);
  }
}

// The lenient load builds the dialect's tree whatever the checker says.
TEST(WellFormedness, TheLenientTreeIsTheDialectsAndTheStrictReportSaysWhereItBroke) {
  LoadHost host;
  const std::string doc = "<a x=1 y=\"2\"/><b>keep</b>";
  const uint32_t tree = load_with(host, doc);
  // Fatal, because the records of tree 0 cannot be listed below.
  ASSERT_NE(tree, 0u);
  // The dialect reads on to the next double quote: <b> ends up in a value.
  EXPECT_EQ(LoadHost::records(tree), "1 a E 12 -1|12 x A ' y=' 23|23 2 A '<b>keep</b>' 0|next 34");
  XMLCLOSETREE(tree);
  quillmar_xml_error e = last_error();
  // Kind 0 alone does not mean well-formed. Together with checked 0 it says that no error was
  // found in the part that was looked at, here the part before the root.
  EXPECT_EQ(e.kind, 0u);
  EXPECT_EQ(e.checked, 0u);  // past the root's start only when asked

  EXPECT_EQ(load_with(host, doc, QUILLMAR_STRICT), 0u);
  e = last_error();
  EXPECT_STREQ(e.message, "attribute value without quotes");
  // The quote starts at the offending byte, the 1 after "x=", and in a document this short runs to
  // its end.
  EXPECT_STREQ(e.quote, "1 y=\"2\"/><b>keep</b>");
  // The offset counts bytes from 0 while the column counts from 1: "<a x=" is 5 bytes long, so the
  // value is at offset 5 and column 6.
  EXPECT_EQ(e.offset, 5u);
  EXPECT_EQ(e.offset_high, 0u);
  char text[300];
  quillmar_load_message(0, text, sizeof text);
  EXPECT_STREQ(text,
               "cannot load doc.xml: it is not well-formed XML: line 1, column 6: attribute value without quotes");

  // An error before the root is found by every load.
  const uint32_t t2 = load_with(host, "<?xml version=\"1.0\" standalone=\"maybe\"?><a/>");
  // The bad declaration is recorded but does not stop the lenient load, so a caller can get a tree
  // and an error from the same call.
  EXPECT_NE(t2, 0u);
  EXPECT_EQ(last_error().kind, static_cast<uint32_t>(QUILLMAR_XML_BAD_DECLARATION));
  if (t2 != 0) XMLCLOSETREE(t2);
}

// Errors that stand far into a document, across the 4096-byte blocks a
// host's routines are asked for: the place counts every line before it.
TEST(WellFormedness, PlacesCountAcrossBlocks) {
  LoadHost host;
  std::string body;
  for (int i = 0; i < 2000; ++i) body += "<e i=\"" + std::to_string(i) + "\">caf\xC3\xA9</e>\n";
  const std::string doc = "<r>\n" + body + "<e x=\"1\" x=\"2\"/></r>";
  EXPECT_EQ(load_with(host, doc, QUILLMAR_STRICT), 0u);
  const quillmar_xml_error e = last_error();
  EXPECT_EQ(e.kind, static_cast<uint32_t>(QUILLMAR_XML_DUPLICATE_ATTRIBUTE));
  EXPECT_EQ(e.line, 2002u);
  EXPECT_EQ(e.column, 10u);
  // Compared with the position in the string, so the two-byte characters in the body must be
  // counted as two here.
  EXPECT_EQ(e.offset, doc.find("x=\"2\""));

  // A character split between two blocks is read whole.
  std::string split = "<r>" + std::string(4096 - 3 - 1, 'a') + "\xC3\xA9</r>";
  // The opening tag and 4092 letters fill 4095 bytes, so the first byte of the two-byte character
  // is the last of one block and its second byte the first of the next. A checker that judged
  // blocks one by one would report bytes that are not UTF-8.
  const uint32_t t2 = load_with(host, split, QUILLMAR_STRICT);
  EXPECT_NE(t2, 0u);
  EXPECT_EQ(last_error().kind, 0u);
  if (t2 != 0) XMLCLOSETREE(t2);
}

// The second root starts at byte 10013, in the third block, while the first root is complete after
// four bytes. A check that stopped with the block in which the root ended would accept this
// document.
TEST(WellFormedness, ContentAfterTheRootIsReadToTheEndOfTheFile) {
  LoadHost host;
  const std::string doc = "<r/>\n<!--" + std::string(10000, 'c') + "-->\n<second/>";
  EXPECT_EQ(load_with(host, doc, QUILLMAR_STRICT), 0u);
  const quillmar_xml_error e = last_error();
  EXPECT_EQ(e.kind, static_cast<uint32_t>(QUILLMAR_XML_SECOND_ROOT));
  EXPECT_EQ(e.line, 3u);
}

// Past the root a lenient load need not read on; a strict one must, and a
// read that fails there fails the strict load, which could not check all.
TEST(WellFormedness, AReadThatFailsPastTheRootFailsOnlyTheStrictLoad) {
  LoadHost host;
  host.fail_read(3);  // the size query, the first block, then the second
  const std::string doc = "<r/>\n<!--" + std::string(10000, 'c') + "-->\n";
  // Succeeds on the same host because the root ends within the first block and the failing read is
  // not needed.
  const uint32_t tree = load_with(host, doc);
  EXPECT_NE(tree, 0u);
  if (tree != 0) XMLCLOSETREE(tree);
  EXPECT_EQ(load_with(host, doc, QUILLMAR_STRICT), 0u);
  quillmar_report r;
  ASSERT_EQ(quillmar_load_report(&r), 0u);
  // The failure is reported as one of reading, not as malformed XML: the part that could be read
  // had no error in it.
  EXPECT_EQ(r.result, static_cast<uint32_t>(QUILLMAR_LOAD_READ));
  // Nothing can be said of the unread rest, so the load must not claim to have checked the
  // document.
  EXPECT_EQ(last_error().checked, 0u);
}

// An error is left behind first, by an end tag </a> that meets the open <b>, and the next load
// fails before it has any bytes to check. Its error must read as empty, so a load has to clear the
// old one even when it never gets to the checker.
TEST(WellFormedness, AFailedOrRefusedLoadLeavesNoErrorOfAnEarlierOne) {
  LoadHost host;
  EXPECT_EQ(load_with(host, "<a><b></a>", QUILLMAR_STRICT), 0u);
  // A null pointer is allowed and asks for the kind alone.
  EXPECT_EQ(quillmar_load_error(nullptr), static_cast<uint32_t>(QUILLMAR_XML_END_TAG_MISMATCH));
  host.forget_calls();
  host.fail_open();
  EXPECT_EQ(load_with(host, "<a/>", QUILLMAR_STRICT), 0u);
  const quillmar_xml_error e = last_error();
  EXPECT_EQ(e.kind, 0u);
  EXPECT_EQ(e.checked, 0u);
}

}  // namespace
