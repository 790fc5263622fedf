// Trees that hold UTF-8: quillmar_load and quillmar_create with
// QUILLMAR_UTF8_TREE keep a document's characters, whatever set they are
// from, and a save writes them back as they are.
#include <gtest/gtest.h>

#include <string>

#include "store/tree.h"
#include "support.h"
#include "test_load_host.h"

namespace {

using qmtest::LoadHost;

// The records of `document` loaded into a UTF-8 tree ("" for no tree).
std::string utf8_records(LoadHost& host, const std::string& document) {
  // The host answers the load with this string, so "doc.xml" needs no file on disk. The document
  // stays set in the host for later loads.
  host.document = document;
  uint16_t heap;
  const uint32_t tree = quillmar_load("doc.xml", &heap, QUILLMAR_UTF8_TREE);
  if (tree == 0) return "";
  EXPECT_TRUE(qm::tree_of(tree)->holds_utf8);
  // The records are taken as a string before the tree is closed, so the caller has nothing to
  // close and can compare two loads by comparing strings.
  std::string records = LoadHost::records(tree);
  XMLCLOSETREE(tree);
  return records;
}

TEST(Utf8Trees, FlagsZeroLoadAsXmlloadAndUnknownFlagsLoadNothing) {
  LoadHost host;
  // The value and the second name hold characters beyond any single-byte set, so a load that
  // wrongly made a UTF-8 tree would give different records.
  const std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r v=\"\xC3\xA9\xE4\xB8\xAD\"><\xD0\xB6/>x</r>";
  const uint32_t plain = host.load(doc);
  ASSERT_NE(plain, 0u);
  const std::string want = LoadHost::records(plain);
  XMLCLOSETREE(plain);
  uint16_t heap = 0;
  // No document is set again: this load reads the one host.load left in the host, so both trees
  // come from the same bytes.
  const uint32_t same = quillmar_load("doc.xml", &heap, 0);
  ASSERT_NE(same, 0u);
  EXPECT_EQ(LoadHost::records(same), want);
  EXPECT_FALSE(qm::tree_of(same)->holds_utf8);
  XMLCLOSETREE(same);
  const uint32_t open_before = qm::trees_open();
  // The last value joins the known flag with an unknown bit: one unknown bit is enough to refuse
  // the call, whatever else is set.
  for (uint32_t flags : {2u, 0x80000000u, QUILLMAR_UTF8_TREE | 4u}) {
    EXPECT_EQ(quillmar_load("doc.xml", &heap, flags), 0u);
    EXPECT_EQ(quillmar_create(&heap, flags), 0u);
  }
  // The refused calls must not leave a half-made tree open either.
  EXPECT_EQ(qm::trees_open(), open_before);
}

TEST(Utf8Trees, DocumentsOfEachEncodingLoadAsUtf8) {
  // In the records string each part is a node: its number, name and kind (E element, D data, C
  // CDATA, A attribute). An element then shows its first linked node and its next sibling, the
  // others their value and next node; 0 ends a chain and the root shows -1. Numbers go up by 11,
  // so "next 23" follows nodes 1 and 12.
  struct Case {
    const char* what;
    std::string document;
    std::string records;
  };
  // A byte that is not valid UTF-8 is read as windows-1252: \x80 becomes the euro sign, E2 82 AC,
  // and \xE9 becomes C3 A9. ISO-8859-1 input is treated the same way, which is why \x80 in its
  // CDATA also gives the euro sign. CDATA that follows data joins it in one D value.
  const Case cases[] = {
      {"UTF-8 stays as it is: names, values, data, CDATA and references",
       "<?xml version='1.0' encoding='utf-8'?><\xD1\x80 \xD0\xBA=\"\xD0\xB7\"><a>\xE4\xB8\xAD &#x4E2D;&#233;&#x1F600;</a>"
       "<c><![CDATA[\xD0\xB6]]></c></\xD1\x80>",
       "1 \xD1\x80 E 12 -1|12 \xD0\xBA A '\xD0\xB7' 23|23 a D '\xE4\xB8\xAD \xE4\xB8\xAD\xC3\xA9\xF0\x9F\x98\x80' 34|"
       "34 c C '\xD0\xB6' 0|next 45"},
      {"no declaration: UTF-8, and a byte that starts no sequence is its single-byte character",
       "<?xml version=\"1.0\" ?><r v=\"\xE9\">caf\xE9 \x80 \xC3\xA9<![CDATA[\xE9]]></r>",
       "1 r D 'caf\xC3\xA9 \xE2\x82\xAC \xC3\xA9\xC3\xA9' -1|12 v A '\xC3\xA9' 0|next 23"},
      {"a byte order mark", "\xEF\xBB\xBF<r>\xC3\xA9</r>", "1 r D '\xC3\xA9' -1|next 12"},
      {"ISO-8859-1, US-ASCII and windows-1252 are converted",
       "<?xml encoding=\"ISO-8859-1\"?><\xE9 a=\"\xE9\">\xE9&#x4E2D;<![CDATA[\x80]]></\xE9>",
       "1 \xC3\xA9 D '\xC3\xA9\xE4\xB8\xAD\xE2\x82\xAC' -1|12 a A '\xC3\xA9' 0|next 23"},
      {"windows-1252 by another name", "<?xml encoding=\"cp1252\"?><r>\x80</r>", "1 r D '\xE2\x82\xAC' -1|next 12"},
      {"a value that names no encoding is read as UTF-8", "<?xml encoding=\"KOI8 R\"?><r>\xD0\xB6\xE9</r>",
       "1 r D '\xD0\xB6\xC3\xA9' -1|next 12"},
  };
  LoadHost host;
  for (const Case& c : cases) EXPECT_EQ(utf8_records(host, c.document), c.records) << c.what;
}

TEST(Utf8Trees, ANameIsCutAt128BytesOnACharactersBoundary) {
  std::string zh64, zh65;  // two bytes each
  // 64 characters of two bytes fill the limit of 128 exactly, so this name stays whole; zh65 has
  // 130 bytes and loses its last character.
  for (int i = 0; i < 64; ++i) zh64 += "\xD0\xB6";
  zh65 = zh64 + "\xD0\xB6";
  const std::string a127(127, 'a');
  LoadHost host;
  EXPECT_EQ(utf8_records(host, "<r><" + zh64 + "/></r>"), "1 r E 12 -1|12 " + zh64 + " E 0 0|next 23");
  // The rest is read on as what follows, here an attribute.
  EXPECT_EQ(utf8_records(host, "<r><" + zh65 + "/></r>"),
            "1 r E 12 -1|12 " + zh64 + " E 23 0|23 \xD0\xB6 A 'r>' 0|next 34");
  // The name has 129 bytes and byte 128 is the first half of its last character. The cut therefore
  // falls at 127, and the whole character goes to the attribute that follows.
  EXPECT_EQ(utf8_records(host, "<r><" + a127 + "\xD0\xB6/></r>"),
            "1 r E 12 -1|12 " + a127 + " E 23 0|23 \xD0\xB6 A 'r>' 0|next 34");
  // A name that grows past 128 bytes as it is mended is cut too.
  EXPECT_EQ(utf8_records(host, "<r><" + std::string(100, '\xE9') + "/></r>"),
            "1 r E 12 -1|12 " + [] {
              // The 100 single bytes become 200 bytes in UTF-8, and 128 of those are 64
              // characters.
              std::string s;
              for (int i = 0; i < 64; ++i) s += "\xC3\xA9";
              return s;
            }() + " E 23 0|23 " + [] {
              // The other 36 of the 100 characters become the attribute's name.
              std::string s;
              for (int i = 0; i < 36; ++i) s += "\xC3\xA9";
              return s;
            }() + " A 'r>' 0|next 34");
}

TEST(Utf8Trees, ASaveWritesTheBytesAsTheyAreAndDeclaresUtf8) {
  qmtest::TempDir dir;
  const std::string doc = "<r \xD0\xBA=\"\xD0\xB7\"><a>\xE4\xB8\xAD</a><c><![CDATA[\xD0\xB6]]></c></r>";
  qmtest::write_file(dir.path("in.xml"), doc);
  QUILLMAR('n');
  uint16_t heap;
  uint32_t tree = quillmar_load(dir.path("in.xml").c_str(), &heap, QUILLMAR_UTF8_TREE);
  ASSERT_NE(tree, 0u);
  EXPECT_EQ(XMLSETUTF8(tree), 0u);  // a UTF-8 tree is saved as UTF-8 already
  ASSERT_EQ(XMLSAVE(dir.path("1.xml").c_str(), tree), 0u);
  XMLCLOSETREE(tree);
  const std::string saved = qmtest::read_file(dir.path("1.xml"));
  // The input had no XML declaration; the save adds one that names utf-8, and sets the CDATA on a
  // line of its own.
  EXPECT_EQ(saved,
            "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<r \xD0\xBA=\"\xD0\xB7\">\r\n    <a>\xE4\xB8\xAD</a>\r\n"
            "    <c>\r\n        <![CDATA[\xD0\xB6]]>\r\n    </c>\r\n</r>\r\n");
  // Loading the saved file and saving it again must give the same bytes. If the indentation or
  // line ends the save adds were kept as text, the second file would differ.
  tree = quillmar_load(dir.path("1.xml").c_str(), &heap, QUILLMAR_UTF8_TREE);
  ASSERT_NE(tree, 0u);
  ASSERT_EQ(XMLSAVE(dir.path("2.xml").c_str(), tree), 0u);
  XMLCLOSETREE(tree);
  EXPECT_EQ(qmtest::read_file(dir.path("2.xml")), saved);
}

TEST(Utf8Trees, ACreatedUtf8TreeKeepsWhatTheHostGives) {
  qmtest::TempDir dir;
  QUILLMAR('n');
  uint16_t heap = 0;
  const uint32_t tree = quillmar_create(&heap, QUILLMAR_UTF8_TREE);
  ASSERT_NE(tree, 0u);
  EXPECT_EQ(heap, qm::tree_of(tree)->text_heap);
  ASSERT_EQ(XMLINSCHILDELMNT(tree, 0, QUILLMAR_ELEMENT, 0, "\xD1\x80", nullptr), 1u);
  // The length counts bytes, not characters: 3 for this one character, and 2 for the one in the
  // data element below.
  XMLADDATTRIBUTE(tree, 1, 3, "v", "\xE4\xB8\xAD");
  XMLADDCHILDELMNT(tree, 1, QUILLMAR_DATA, 2, "d", "\xC3\xA9");
  ASSERT_EQ(XMLSAVE(dir.path("c.xml").c_str(), tree), 0u);
  XMLCLOSETREE(tree);
  EXPECT_EQ(qmtest::read_file(dir.path("c.xml")),
            "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<\xD1\x80 v=\"\xE4\xB8\xAD\">\r\n    <d>\xC3\xA9</d>\r\n</\xD1\x80>\r\n");
}

// What the single-byte writer wrote, without a declared encoding, loads
// into a UTF-8 tree without losing a character.
TEST(Utf8Trees, ASingleByteTreesSaveLoadsWhole) {
  qmtest::TempDir dir;
  QUILLMAR('n');
  uint16_t heap;
  const uint32_t built = XMLCREATE(&heap);
  XMLINSCHILDELMNT(built, 0, QUILLMAR_ELEMENT, 0, "r\xE9", nullptr);
  // No byte here forms a UTF-8 sequence with its neighbours, so the load converts each one alone.
  // \x9D and \x81 have no character in windows-1252 and become the code points of the same number,
  // C2 9D and C2 81.
  XMLADDCHILDELMNT(built, 1, QUILLMAR_DATA, 6, "d", "\x80 \xE9\xFF\x9D\x81");
  ASSERT_EQ(XMLSAVE(dir.path("s.xml").c_str(), built), 0u);
  XMLCLOSETREE(built);
  const uint32_t tree = quillmar_load(dir.path("s.xml").c_str(), &heap, QUILLMAR_UTF8_TREE);
  ASSERT_NE(tree, 0u);
  EXPECT_EQ(LoadHost::records(tree),
            "1 r\xC3\xA9 E 12 -1|12 d D '\xE2\x82\xAC \xC3\xA9\xC3\xBF\xC2\x9D\xC2\x81' 0|next 23");
  XMLCLOSETREE(tree);
}

// A UTF-8 tree reads line ends as XML does: CR LF and a lone CR are LF in
// data and CDATA, and in a value TAB, CR, LF (and CR LF) are a space each;
// references to them stay what they name.  A single-byte tree keeps them.
TEST(Utf8Trees, LineEndsReadAsXmlReadsThem) {
  struct Case {
    const char* what;
    std::string document;
    std::string utf8, single;
  };
  // In the value, CR LF, TAB, LF and CR each give one space, and the closing CR CR LF gives two: a
  // lone CR, then a pair. Characters written as references are exempt, so &#13;&#10; stays CR LF
  // even in a value. In the single-byte tree &#x4E2D; has no form and becomes '?'.
  const Case cases[] = {
      {"data", "<r>a\r\nb\rc\n\r\n</r>", "1 r D 'a\nb\nc\n\n' -1|next 12", "1 r D 'a\r\nb\rc\n\r\n' -1|next 12"},
      {"a value", "<r v=\"a\r\nb\tc\nd\re\r\r\n\"/>", "1 r E 12 -1|12 v A 'a b c d e  ' 0|next 23",
       "1 r E 12 -1|12 v A 'a\r\nb\tc\nd\re\r\r\n' 0|next 23"},
      {"references", "<r v='&#13;&#10;&#9;'>&#13;&#10;x&#13;</r>", "1 r D '\r\nx\r' -1|12 v A '\r\n\t' 0|next 23",
       "1 r D '\r\nx\r' -1|12 v A '\r\n\t' 0|next 23"},
      {"CDATA", "<r><![CDATA[x\r\ny]]\r]]></r>", "1 r C 'x\ny]]\n' -1|next 12", "1 r C 'x\r\ny]]\r' -1|next 12"},
      {"data around a comment, and a literal &", "<r>x &\r\n<!-- c -->y\r</r>", "1 r D 'x &\ny\n' -1|next 12",
       "1 r D 'x &\r\ny\r' -1|next 12"},
      {"a value after a literal &", "<r v=\"&\r\n&\t\"/>", "1 r E 12 -1|12 v A '& & ' 0|next 23",
       "1 r E 12 -1|12 v A '&\r\n&\t' 0|next 23"},
      {"references above ASCII beside line ends", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r v=\"&#xE9;\r\n\">&#x4E2D;\r\n&#233;</r>",
       "1 r D '\xE4\xB8\xAD\n\xC3\xA9' -1|12 v A '\xC3\xA9 ' 0|next 23", "1 r D '?\r\n\xE9' -1|12 v A '\xE9\r\n' 0|next 23"},
  };
  LoadHost host;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(utf8_records(host, c.document), c.utf8);
    // The same document goes into a single-byte tree, where line ends must come through unchanged.
    const uint32_t single = host.load(c.document);
    ASSERT_NE(single, 0u);
    EXPECT_EQ(LoadHost::records(single), c.single);
    XMLCLOSETREE(single);
    // A CR LF cut by the end of a 4096-byte block reads the same.
    const size_t cr = c.document.find('\r');
    // The references case has no raw CR, so there is nothing to place at a block's end.
    if (cr == std::string::npos) continue;
    // The spaces move the first CR to offset 4095, the last byte of the first block, so a LF
    // behind it opens the next one. In the data case the CR is at 4, which takes 4091 spaces.
    // Spaces before the document leave its records unchanged.
    const std::string shifted = std::string(4095 - cr, ' ') + c.document;
    EXPECT_EQ(utf8_records(host, shifted), c.utf8);
  }
}

}  // namespace
