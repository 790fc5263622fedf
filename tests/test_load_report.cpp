// The load report: why a load gave no tree, and the notes of one that did,
// each with its place in the document and its detail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/faults.h"
#include "platform/heap_spares.h"
#include "quillmar.h"
#include "support.h"
#include "test_load_host.h"

namespace {

using qmtest::LoadHost;

// Checks what a load says about itself: the notes on what a tree does not hold as written, and the
// result, status and message of a load that failed. Documents in memory go through load() and a
// LoadHost, while file names and system errors are tried with direct calls. Tests then read the
// report, its notes and its messages back. These describe the latest load and are replaced by the
// next one, so they are read before loading again. Message 0 speaks of the load itself, and notes
// count from 1.
quillmar_report last_report() {
  quillmar_report r;
  // Filled with 0xAB first, so that a field the call leaves unwritten reads as 0xABABABAB and not
  // as a zero that happens to match.
  std::memset(&r, 0xAB, sizeof r);
  EXPECT_EQ(quillmar_load_report(&r), 0u);
  return r;
}

std::string message(uint32_t index) {
  char text[600];
  const uint32_t length = quillmar_load_message(index, text, sizeof text);
  // The call returns the length of the whole message even when it cuts the text, so this also
  // fails for a message of 600 bytes or more, which the buffer could not hold.
  EXPECT_EQ(length, std::strlen(text));
  return text;
}

// Loads a document served from memory, into a UTF-8 tree when asked.
uint32_t load(LoadHost& host, const std::string& doc, uint32_t flags = 0) {
  host.document = doc;
  // Left unset, since nothing here reads it; the tests that care about the heap number call the
  // library directly.
  uint16_t heap;
  return quillmar_load("doc.xml", &heap, flags);
}

struct NoteCase {
  const char* what;
  std::string doc;
  uint32_t flags;
  uint32_t kind, line, column, offset;
  std::string detail;
  uint32_t notes;  // in all
};

const std::string kUtf8Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";  // 39 bytes
const std::string kLongName(130, 'n');
std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}
const std::string kLongAcutes = repeated("\xc3\xa9", 50);  // 100 bytes

TEST(LoadReport, EachKindOfNoteWithItsPlaceAndDetail) {
  const NoteCase cases[] = {
      {"a comment before the root", "<?xml version=\"1.0\"?>\n<!-- saved -->\n<r/>", 0, QUILLMAR_NOTE_COMMENT, 2, 1,
       22, "<!-- saved -->", 1},
      {"a comment in data", "<r><a>x<!-- c -->y</a></r>", 0, QUILLMAR_NOTE_COMMENT, 1, 8, 7, "<!-- c -->", 1},
      {"a comment over two lines", "<r>\n  <!-- one\n\t two -->\n</r>", 0, QUILLMAR_NOTE_COMMENT, 2, 3, 6,
       "<!-- one two -->", 1},
      {"an instruction", "<?pi data?>\n<r/>", 0, QUILLMAR_NOTE_INSTRUCTION, 1, 1, 0, "<?pi data?>", 1},
      {"an instruction in data", "<r><a>x<?pi y?>z</a></r>", 0, QUILLMAR_NOTE_INSTRUCTION, 1, 8, 7, "<?pi y?>", 1},
      {"a DOCTYPE", "<!DOCTYPE r SYSTEM \"r.dtd\">\n<r/>", 0, QUILLMAR_NOTE_DOCTYPE, 1, 1, 0,
       "<!DOCTYPE r SYSTEM \"r.dtd\">", 1},
      {"a reference in a value", "<r a=\"x&nbsp;\"/>", 0, QUILLMAR_NOTE_REFERENCE, 1, 8, 7, "&nbsp;", 1},
      {"a reference in data", "<r>\n a &copy; b</r>", 0, QUILLMAR_NOTE_REFERENCE, 2, 4, 7, "&copy;", 1},
      // The rest of the name is read as what follows it: here a value that
      // runs to the end of the file.
      {"a name cut", "<r><" + kLongName + "/></r>", 0, QUILLMAR_NOTE_NAME_CUT, 1, 5, 4, std::string(76, 'n') + "...",
       2},
      {"a reference to a character the set lacks", "<r>&#x4E2D;</r>", 0, QUILLMAR_NOTE_REPLACED, 1, 4, 3,
       "U+4E2D stored as ?", 1},
      // Columns count characters in a UTF-8 document: e-acute is one.
      {"a UTF-8 character the set lacks", kUtf8Declaration + "<r>\xc3\xa9\xe4\xb8\xad</r>", 0,
       QUILLMAR_NOTE_REPLACED, 2, 5, 44, "U+4E2D stored as ?", 1},
      {"two in a name, one note", kUtf8Declaration + "<r \xe4\xb8\xad\xe6\x96\x87=\"1\"/>", 0,
       QUILLMAR_NOTE_REPLACED, 2, 4, 42, "U+4E2D stored as _ in a name", 1},
      {"an encoding in a single-byte tree", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>", 0,
       QUILLMAR_NOTE_ENCODING, 1, 31, 30, "\"UTF-16\" read as windows-1252", 1},
      {"an encoding in a UTF-8 tree", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>", QUILLMAR_UTF8_TREE,
       QUILLMAR_NOTE_ENCODING, 1, 31, 30, "\"UTF-16\" read as UTF-8", 1},
      // The byte order mark is no character of the first line.
      {"an encoding a byte order mark overrules", "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"latin1\"?><r/>",
       QUILLMAR_UTF8_TREE, QUILLMAR_NOTE_ENCODING, 1, 31, 33, "\"latin1\" read as UTF-8, as the byte order mark says", 1},
      {"a second root", "<r/>\n<s/>", 0, QUILLMAR_NOTE_AFTER_ROOT, 2, 1, 5, "<s/>", 1},
      {"text after the root", "<r/> tail \n", 0, QUILLMAR_NOTE_AFTER_ROOT, 1, 6, 5, "tail", 1},
      {"a document cut short", "<r>\n<a>", 0, QUILLMAR_NOTE_CUT_SHORT, 2, 4, 7, "the file ends inside <a>", 1},
      {"a byte 0 where a tag starts", std::string("<r><a>\0<b/></a></r>", 19), 0, QUILLMAR_NOTE_CUT_SHORT, 1, 7, 6,
       "a byte 0 ends it inside <a>", 1},
      {"a stray end tag", "<r><a></b></r>", 0, QUILLMAR_NOTE_END_TAG, 1, 7, 6, "</b> closes <a>", 1},
      {"an attribute named twice", "<r>\n <a x=\"1\" y='2'\n   x='3'/></r>", 0, QUILLMAR_NOTE_DUPLICATE_ATTRIBUTE, 3, 4, 23,
       "x", 1},
      // A load that keeps the file also names what a save in the library's
      // layout changes of its white space and sections.
      {"an element of white space only", "<r>\n <a> \n </a></r>", QUILLMAR_KEEP_SOURCE, QUILLMAR_NOTE_WHITE_SPACE, 2,
       5, 8, "all <a> holds, written empty", 1},
      {"white space before a text", "<r><a k='1'>\n  x</a></r>", QUILLMAR_KEEP_SOURCE, QUILLMAR_NOTE_WHITE_SPACE, 1,
       13, 12, "before the text of <a>", 1},
      {"a TAB in a text", "<r><a>x\ty</a></r>", QUILLMAR_KEEP_SOURCE, QUILLMAR_NOTE_TAB, 1, 8, 7,
       "in the text of <a>", 1},
      {"a section right after its tag", kUtf8Declaration + "<r><\xc3\xa9><![CDATA[x]]></\xc3\xa9></r>",
       QUILLMAR_KEEP_SOURCE, QUILLMAR_NOTE_CDATA_MOVED, 2, 7, 46, "in <\xc3\xa9>", 1},
      {"an attribute named twice in a data element", "<r a=\"1\"><d k=\"1\" k=\"2\">t</d></r>", 0,
       QUILLMAR_NOTE_DUPLICATE_ATTRIBUTE, 1, 19, 18, "k", 1},
      {"text after a child", "<r><a/>tail </r>", 0, QUILLMAR_NOTE_MIXED_TEXT, 1, 8, 7, "tail", 1},
      {"a child after text", "<r>text<b/></r>", 0, QUILLMAR_NOTE_MIXED_TEXT, 1, 8, 7,
       "<b/> after the element's text", 1},
      {"a section after a child", "<r><a/><![CDATA[x]]></r>", 0, QUILLMAR_NOTE_MIXED_TEXT, 1, 8, 7, "<![CDATA[x]]>",
       1},
      // Characters in hex: a byte that starts no UTF-8 sequence, one beyond
      // the 16 bits.  Details cut short end with "..." between characters,
      // before what follows the quote.
      {"a byte no UTF-8 sequence starts, in a name", kUtf8Declaration + "<r \xff=\"1\"/>", 0,
       QUILLMAR_NOTE_REPLACED, 2, 4, 42, "byte 0xFF stored as _ in a name", 1},
      {"a character beyond 16 bits", "<r>&#x1F600;</r>", 0, QUILLMAR_NOTE_REPLACED, 1, 4, 3, "U+01F600 stored as ?",
       1},
      {"a long encoding name", "<?xml version=\"1.0\" encoding=\"" + std::string(45, 'e') + "\"?><r/>", 0,
       QUILLMAR_NOTE_ENCODING, 1, 31, 30, "\"" + std::string(40, 'e') + "...\" read as windows-1252", 1},
      {"a long comment of two-byte characters", kUtf8Declaration + "<r><!-- " + kLongAcutes + " --></r>",
       QUILLMAR_UTF8_TREE, QUILLMAR_NOTE_COMMENT, 2, 4, 42, "<!-- " + kLongAcutes.substr(0, 70) + "...", 1},
      {"a long stray end tag", "<r><a></" + std::string(40, 'b') + "></r>", 0, QUILLMAR_NOTE_END_TAG, 1, 7, 6,
       "</" + std::string(34, 'b') + "... closes <a>", 1},
      {"a long child after text", "<r>text<" + std::string(60, 'b') + "/></r>", 0, QUILLMAR_NOTE_MIXED_TEXT, 1, 8, 7,
       "<" + std::string(38, 'b') + "... after the element's text", 1},
  };
  LoadHost host;
  for (const NoteCase& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t tree = load(host, c.doc, c.flags);
    ASSERT_NE(tree, 0u);
    const quillmar_report r = last_report();
    EXPECT_EQ(r.result, QUILLMAR_LOAD_OK);
    EXPECT_EQ(r.tree, tree);
    EXPECT_EQ(r.notes, c.notes);
    EXPECT_EQ(r.notes_kept, c.notes);
    quillmar_note n;
    ASSERT_EQ(quillmar_load_note(1, &n), c.kind);
    EXPECT_EQ(n.kind, c.kind);
    EXPECT_EQ(n.line, c.line);
    EXPECT_EQ(n.column, c.column);
    EXPECT_EQ(n.offset, c.offset);
    EXPECT_EQ(n.offset_high, 0u);
    EXPECT_EQ(std::string(n.detail), c.detail);
    EXPECT_EQ(n.detail_length, c.detail.size());
    EXPECT_EQ(message(1).substr(message(1).size() - c.detail.size()), c.detail);
    XMLCLOSETREE(tree);
  }
}

// The counterpart of the test above: decoded references, CDATA, characters the single-byte set
// has, a name of exactly 128 bytes and white space after the root are no losses.
TEST(LoadReport, WhatATreeKeepsGivesNoNote) {
  // The literal is split after \x9f because a hex escape takes every hex digit that follows:
  // joined, the 'e' would become part of it.
  const std::string docs[] = {
      "<r a=\"1\"><b>x &amp; &#65;</b><c><![CDATA[<y>]]></c></r>\r\n",
      kUtf8Declaration + "<r n=\"Gr\xc3\xbc\xc3\x9f" "e\">\xc3\xa9</r>",
      "<r><" + std::string(128, 'n') + "/></r>",
      "<state><window name=\"a\"/></state>\n\n   \t\n",
  };
  LoadHost host;
  for (const std::string& doc : docs) {
    SCOPED_TRACE(doc);
    const uint32_t tree = load(host, doc);
    ASSERT_NE(tree, 0u);
    EXPECT_EQ(last_report().notes, 0u);
    quillmar_note n;
    EXPECT_EQ(quillmar_load_note(1, &n), 0u);
    // A load that succeeded has no message of its own, so index 0 gives an empty text of length 0.
    EXPECT_EQ(message(0), "");
    XMLCLOSETREE(tree);
  }
}

// A quote cut short ends in "..." after every byte it took; only a cut
// inside a character backs off to its start, and bytes that begin none are
// kept as they are.  Each document first leaves a long detail behind.
TEST(LoadReport, ACutQuoteKeepsWholeCharactersAndNothingElseOfItsBuffer) {
  const std::string stale = "<?pi " + std::string(200, '\x80') + "?>";
  const std::string stale_detail = "<?pi " + std::string(71, '\x80') + "...";
  struct Case {
    std::string tail, detail;
  };
  const Case cases[] = {
      {"<r><?pi caf\xc3\xa9", "<?pi caf\xc3\xa9..."},
      {"<r><?pi \x80\xbf\x80", "<?pi \x80\xbf\x80..."},
      {"<r><?pi " + std::string(80, 'a') + "\xc3\xa9", "<?pi " + std::string(71, 'a') + "..."},
      {"<r><?pi " + std::string(70, 'a') + "\xc3\xa9", "<?pi " + std::string(70, 'a') + "..."},
      {"<r><?pi " + std::string(69, 'a') + "\xe4\xb8\xad", "<?pi " + std::string(69, 'a') + "..."},
      {"<r><?pi " + std::string(68, 'a') + "\xe4\xb8\xad", "<?pi " + std::string(68, 'a') + "\xe4\xb8\xad..."},
  };
  LoadHost host;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    const uint32_t tree = load(host, stale + c.tail);
    ASSERT_NE(tree, 0u);
    quillmar_note n;
    ASSERT_EQ(quillmar_load_note(1, &n), QUILLMAR_NOTE_INSTRUCTION);
    EXPECT_EQ(std::string(n.detail), stale_detail);
    ASSERT_EQ(quillmar_load_note(2, &n), QUILLMAR_NOTE_INSTRUCTION);
    EXPECT_EQ(std::string(n.detail), c.detail);
    XMLCLOSETREE(tree);
  }
}

// A document with newlines and a comment placed across the first block's
// end: line, column and offset of each, whichever block the comment began in.
TEST(LoadReport, PlacesAtTheFirstBlocksEnd) {
  LoadHost host;
  // The starts run from 8 bytes before 4096 to 4 bytes after it. The comment is 13 bytes long, so
  // from 4088 to 4095 it lies across that mark, and from 4096 on it lies wholly behind it.
  for (size_t at = 4088; at <= 4100; ++at) {
    SCOPED_TRACE(at);
    std::string doc = "<r>\n";
    while (doc.size() + 60 < at) doc += "  <x>" + std::string(40, 'y') + "</x>\n";
    const size_t line_start = doc.size();
    doc += std::string(at - doc.size(), ' ') + "<!-- here -->\n</r>";
    // Counts only up to the start of the comment's line, leaving out the newline behind the
    // comment.
    const uint32_t lines_before = static_cast<uint32_t>(std::count(doc.begin(), doc.begin() + line_start, '\n'));
    const uint32_t tree = load(host, doc);
    ASSERT_NE(tree, 0u);
    quillmar_note n;
    ASSERT_EQ(quillmar_load_note(1, &n), QUILLMAR_NOTE_COMMENT);
    EXPECT_EQ(n.offset, at);
    EXPECT_EQ(n.line, lines_before + 1);
    EXPECT_EQ(n.column, at - line_start + 1);
    EXPECT_STREQ(n.detail, "<!-- here -->");
    XMLCLOSETREE(tree);
  }
}

// Every note of a document, its offset counted from `origin`.
std::vector<std::string> notes_from(uint64_t origin) {
  std::vector<std::string> out;
  quillmar_note n;
  for (uint32_t i = 1; quillmar_load_note(i, &n) != 0; ++i) {
    const uint64_t offset = (uint64_t{n.offset_high} << 32 | n.offset) - origin;
    out.push_back(std::to_string(n.kind) + " " + std::to_string(n.line) + ":" + std::to_string(n.column) + " @" +
                  std::to_string(offset) + " " + std::string(n.detail, n.detail_length));
  }
  return out;
}

// The same constructs behind more and more leading blanks, so that each of
// them straddles the end of a read somewhere, of the host's routines
// (4096 bytes) and of the platform's (256 KiB): every note keeps its line,
// column and detail, and its offset moves with the blanks.
TEST(LoadReport, ANoteDoesNotDependOnWhereReadsEnd) {
  const std::string bodies[] = {
      "<d>x &bogus; y</d>\n<e><!-- a comment --></e>\n<f><?pi data?></f>\n<g>t<h/></g></r>",
      "<c></" + std::string(90, 'b') + ">\n</c>",
      "<c></" + kLongName + ">\n</c>",
      "<a>\n<" + kLongName + "/>",
      "<a>\n<" + std::string(100, 'm') + "\xe9\xe9\xe9" + std::string(40, 'm') + "/>",
      "<a " + kLongName + "=\"1\"/>",
  };
  qmtest::TempDir dir;
  const std::string file = dir.path("doc.xml");
  for (const std::string& declaration : {std::string(), kUtf8Declaration})
  for (const std::string& body : bodies) {
    SCOPED_TRACE(declaration + body);
    auto document = [&](size_t blanks) { return declaration + "<r>" + std::string(blanks, ' ') + "\n" + body; };
    std::vector<std::string> want;
    {
      LoadHost host;
      const uint32_t first = load(host, document(0));
      ASSERT_NE(first, 0u);
      want = notes_from(0);
      XMLCLOSETREE(first);
      ASSERT_GE(want.size(), 2u);
      for (size_t blanks = 3800; blanks <= 4200; ++blanks) {
        const uint32_t tree = load(host, document(blanks));
        ASSERT_NE(tree, 0u);
        const std::vector<std::string> got = notes_from(blanks);
        XMLCLOSETREE(tree);
        ASSERT_EQ(got, want) << blanks << " blanks, the host's reads";
      }
    }
    QUILLMAR('n');
    for (size_t blanks = (256 << 10) - 300; blanks <= (256 << 10); blanks += 3) {
      qmtest::write_file(file, document(blanks));
      uint16_t heap;
      const uint32_t tree = quillmar_load(file.c_str(), &heap, 0);
      ASSERT_NE(tree, 0u);
      const std::vector<std::string> got = notes_from(blanks);
      XMLCLOSETREE(tree);
      ASSERT_EQ(got, want) << blanks << " blanks, the platform's reads";
    }
  }
}

// In a UTF-8 document lines span blocks: the column of a note is counted in
// characters from its line's start, however many blocks back that is.
TEST(LoadReport, ColumnsOfALongUtf8Line) {
  LoadHost host;
  std::string doc = kUtf8Declaration + "<r>";
  for (int i = 0; i < 3000; ++i) doc += "\xc3\xa9";  // 6000 bytes, 3000 characters
  doc += "&bogus;</r>";
  const uint32_t tree = load(host, doc, QUILLMAR_UTF8_TREE);
  ASSERT_NE(tree, 0u);
  quillmar_note n;
  ASSERT_EQ(quillmar_load_note(1, &n), QUILLMAR_NOTE_REFERENCE);
  EXPECT_EQ(n.line, 2u);
  // 3004 in characters; counted in bytes it would be 6004. The offset below does count bytes:
  // 6042.
  EXPECT_EQ(n.column, 3u + 3000u + 1u);
  EXPECT_EQ(n.offset, 39u + 3u + 6000u);
  EXPECT_STREQ(n.detail, "&bogus;");
  XMLCLOSETREE(tree);
}

// Texts converted with a loss past the notes kept are still counted, one
// note a text, and each is stored with its '?'s, wherever the buffer cuts.
TEST(LoadReport, CountsEveryTextConvertedWithALoss) {
  LoadHost host;
  std::string doc = kUtf8Declaration + "<r>";
  const int kChildren = 300;
  for (int i = 0; i < kChildren; ++i)
    doc += "<e n=\"" + std::to_string(i) + "\" a=\"\xd0\x9c\xd0\xbe\xd1\x81\">\xe6\x97\xa5&#x672C;</e>";
  const uint32_t tree = host.load(doc + "</r>");
  ASSERT_NE(tree, 0u);
  const quillmar_report r = last_report();
  EXPECT_EQ(r.notes, 2u * kChildren);
  EXPECT_EQ(r.notes_kept, static_cast<uint32_t>(QUILLMAR_NOTES_MAX));
  quillmar_note n;
  ASSERT_EQ(quillmar_load_note(QUILLMAR_NOTES_MAX, &n), QUILLMAR_NOTE_REPLACED);
  EXPECT_STREQ(n.detail, "U+65E5 stored as ?");  // the 50th child's text
  const std::string records = LoadHost::records(tree);
  // How many texts are `marks` question marks.
  const auto texts_of = [&records](size_t marks) {
    const std::string quoted = "'" + std::string(marks, '?') + "'";
    size_t count = 0;
    for (size_t at = records.find(quoted); at != std::string::npos; at = records.find(quoted, at + 1)) ++count;
    return count;
  };
  EXPECT_EQ(texts_of(3), static_cast<size_t>(kChildren));  // the values
  EXPECT_EQ(texts_of(2), static_cast<size_t>(kChildren));  // the data
  XMLCLOSETREE(tree);
}

TEST(LoadReport, KeepsTheFirstHundredNotesAndCountsThemAll) {
  LoadHost host;
  std::string doc = "<r>\n";
  for (int i = 0; i < 250; ++i) doc += "<!-- " + std::to_string(i) + " -->\n";
  const uint32_t tree = load(host, doc + "</r>");
  ASSERT_NE(tree, 0u);
  const quillmar_report r = last_report();
  EXPECT_EQ(r.notes, 250u);
  EXPECT_EQ(r.notes_kept, static_cast<uint32_t>(QUILLMAR_NOTES_MAX));
  quillmar_note n;
  ASSERT_EQ(quillmar_load_note(QUILLMAR_NOTES_MAX, &n), QUILLMAR_NOTE_COMMENT);
  // The last note kept is still in document order: note N is on line N + 1 and holds the number N
  // - 1. The later comments are only counted.
  EXPECT_EQ(n.line, static_cast<uint32_t>(QUILLMAR_NOTES_MAX) + 1);
  EXPECT_STREQ(n.detail, ("<!-- " + std::to_string(QUILLMAR_NOTES_MAX - 1) + " -->").c_str());
  // A pattern to show that a refused index, past the end or 0, writes nothing to the kind.
  std::memset(&n, 0x5A, sizeof n);
  EXPECT_EQ(quillmar_load_note(QUILLMAR_NOTES_MAX + 1, &n), 0u);
  EXPECT_EQ(quillmar_load_note(0, &n), 0u);
  EXPECT_EQ(n.kind, 0x5A5A5A5Au);  // untouched
  EXPECT_EQ(quillmar_load_message(QUILLMAR_NOTES_MAX + 1, nullptr, 0), 0u);
  XMLCLOSETREE(tree);
  // The next load's report starts afresh.
  const uint32_t next = load(host, "<r/>");
  // The 250 notes of the load before must not be carried over, though its tree has been closed.
  EXPECT_EQ(last_report().notes, 0u);
  EXPECT_EQ(last_report().tree, next);
  XMLCLOSETREE(next);
}

// A document without a root element and what the report says was found in its place, with the
// position of that or of the end of the file.
struct RootCase {
  const char* what;
  std::string doc;
  uint32_t found, line, column, offset;
  std::string words;  // the message after "cannot load doc.xml: no root element: "
};

TEST(LoadReport, WhatStandsWhereTheRootShould) {
  const RootCase cases[] = {
      {"an empty file", "", QUILLMAR_FOUND_EMPTY, 1, 1, 0, "the file is empty"},
      {"white space", " \r\n\t\n", QUILLMAR_FOUND_BLANK, 3, 1, 5, "the file holds only white space"},
      {"a byte order mark alone", "\xef\xbb\xbf", QUILLMAR_FOUND_BLANK, 1, 1, 3, "the file holds only white space"},
      {"a prologue", "<?xml version=\"1.0\"?>\n<!-- nothing -->\n", QUILLMAR_FOUND_PROLOGUE, 3, 1, 39,
       "the file ends after its prologue (declaration, comments, processing instructions), at line 3, column 1"},
      {"text", "\n  hello <r/>", QUILLMAR_FOUND_TEXT, 2, 3, 3, "text at line 2, column 3: hello"},
      {"an end tag", "\n  </r>", QUILLMAR_FOUND_END_TAG, 2, 3, 3, "an end tag at line 2, column 3: </r>"},
      {"a CDATA section", "<![CDATA[x]]><r/>", QUILLMAR_FOUND_CDATA, 1, 1, 0,
       "a CDATA section at line 1, column 1: <![CDATA[x]]>"},
      // Places in a converted document: lines and characters as read, offsets in its UTF-8 form.
      {"text in UTF-16", std::string("\xff\xfe\n\0 \0h\0\xe9\0<\0r\0/\0>\0", 18), QUILLMAR_FOUND_TEXT, 2, 2, 2,
       "text at line 2, column 2: h\xc3\xa9"},
      {"a byte 0", std::string("\n\0<r/>", 6), QUILLMAR_FOUND_NUL, 2, 1, 1,
       "a byte 0 at line 2, column 1 ends the document"},
  };
  LoadHost host;
  for (const RootCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(load(host, c.doc), 0u);
    const quillmar_report r = last_report();
    EXPECT_EQ(r.result, QUILLMAR_LOAD_NO_ROOT);
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.found, c.found);
    EXPECT_EQ(r.line, c.line);
    EXPECT_EQ(r.column, c.column);
    EXPECT_EQ(r.offset, c.offset);
    EXPECT_EQ(r.tree, 0u);
    EXPECT_EQ(r.notes, 0u);  // the prologue's comments are no notes of a tree
    EXPECT_EQ(message(0), "cannot load doc.xml: no root element: " + c.words);
  }
}

TEST(LoadReport, WhyALoadThroughTheHostsRoutinesFailed) {
  LoadHost host;
  host.fail_open();
  EXPECT_EQ(load(host, "<r/>"), 0u);
  quillmar_report r = last_report();
  EXPECT_EQ(r.result, QUILLMAR_LOAD_OPEN);
  EXPECT_EQ(r.status, 2u);
  EXPECT_EQ(r.system_error, 0u);
  EXPECT_EQ(message(0), "cannot open doc.xml: the host's open-bs-file gave status 2");
  host.fail_none();
  for (uint32_t nth : {1u, 3u}) {  // the size query; the second block
    SCOPED_TRACE(nth);
    host.fail_read(nth);
    EXPECT_EQ(load(host, "<r>" + std::string(5000, 'x') + "</r>"), 0u);
    r = last_report();
    EXPECT_EQ(r.result, QUILLMAR_LOAD_READ);
    EXPECT_EQ(r.status, 5u);
    EXPECT_EQ(message(0), "cannot read doc.xml: the host's read-bs-file gave status 5");
  }
}

TEST(LoadReport, WhenMemoryOrALimitRunsOut) {
  LoadHost host;
  const std::string doc = "<r a=\"" + std::string(10000, 'v') + "\"/>";
  qm::free_spare_blocks();  // a block an earlier load left would spare the heap its growth
  qm::fault_arm(qm::Fault::kHeapGrow, 1);
  EXPECT_EQ(load(host, doc), 0u);
  qm::fault_disarm_all();
  quillmar_report r = last_report();
  EXPECT_EQ(r.result, QUILLMAR_LOAD_NO_MEMORY);
  EXPECT_EQ(r.status, QUILLMAR_ERR_NO_MEMORY);
  EXPECT_EQ(message(0), "cannot load doc.xml: out of memory");

  qm::fault_arm(qm::Fault::kHeapBound, 1);  // as if the heap had grown to 2^32 - 1 bytes
  EXPECT_EQ(load(host, doc), 0u);
  qm::fault_disarm_all();
  r = last_report();
  EXPECT_EQ(r.result, QUILLMAR_LOAD_HEAP_LIMIT);
  EXPECT_EQ(r.status, QUILLMAR_ERR_HEAP);
  EXPECT_EQ(message(0), "cannot load doc.xml: the tree would pass 2^32 - 1 bytes of text or of records");

  std::string names = "<r";
  for (int i = 0; i < 65535; ++i) names += " a" + std::to_string(i) + "=\"\"";
  EXPECT_EQ(load(host, names + "/>"), 0u);  // r and 65535 more names
  r = last_report();
  EXPECT_EQ(r.result, QUILLMAR_LOAD_NAME_LIMIT);
  EXPECT_EQ(r.status, QUILLMAR_ERR_NAME_TABLE);
  EXPECT_EQ(message(0), "cannot load doc.xml: it has more than 65535 different names");
  EXPECT_EQ(qm::trees_open(), 0u);
}

TEST(LoadReport, RefusedFlagsAndFileNames) {
  // A marker: both refused calls below have to leave the caller's heap number at 7.
  uint16_t heap = 7;
  EXPECT_EQ(quillmar_load("doc.xml", &heap, 0x6), 0u);
  quillmar_report r = last_report();
  EXPECT_EQ(r.result, QUILLMAR_LOAD_REFUSED);
  EXPECT_EQ(r.status, QUILLMAR_ERR_FLAGS);
  EXPECT_EQ(message(0), "cannot load doc.xml: unknown flags 0x6");
  const std::string field(265, 'x');  // no NUL and no padding space in the 265 bytes
  QUILLMAR('n');
  EXPECT_EQ(XMLLOAD(field.c_str(), &heap), 0u);
  r = last_report();
  EXPECT_EQ(r.result, QUILLMAR_LOAD_REFUSED);
  EXPECT_EQ(r.status, QUILLMAR_ERR_FILE_NAME);
  // The message names no file, since without an end the field holds no name to quote.
  EXPECT_EQ(message(0), "cannot load: the file name has no NUL within its 265 bytes");
  EXPECT_EQ(heap, 7);
}

// The platform's routines say why, in the system's words.
TEST(LoadReport, WhyTheSystemRefusedTheFile) {
  qmtest::TempDir dir;
  QUILLMAR('n');
  const std::string missing = dir.path("missing.xml");
  EXPECT_EQ(XMLLOAD(missing.c_str(), nullptr), 0u);
  quillmar_report r = last_report();
  EXPECT_EQ(r.result, QUILLMAR_LOAD_OPEN);
  // The status is the library's own code; the system's error number is kept apart in system_error.
  EXPECT_EQ(r.status, QUILLMAR_ERR_FILE_OPEN);
#if defined(_WIN32)
  EXPECT_EQ(r.system_error, 2u);  // ERROR_FILE_NOT_FOUND
  // The system's text depends on its language, so only the start is compared, and that something
  // follows it. rfind with position 0 tests for a prefix.
  EXPECT_EQ(message(0).rfind("cannot open " + missing + ": ", 0), 0u);
  EXPECT_GT(message(0).size(), ("cannot open " + missing + ": ").size());
#else
  EXPECT_EQ(r.system_error, static_cast<uint32_t>(ENOENT));
  EXPECT_EQ(message(0), "cannot open " + missing + ": " + std::strerror(ENOENT));
#endif
  EXPECT_EQ(XMLLOAD(dir.dir().c_str(), nullptr), 0u);
  // A folder gets the library's own words in place of a system error text.
  EXPECT_EQ(message(0), "cannot open " + dir.dir() + ": it is a folder");
  // Trailing spaces of a COBOL field are no part of the name.
  std::string padded = missing;
  // Pads the path with spaces to the full 265 bytes of the field, so the folder's path must be
  // shorter than that. The message has to show the name without them.
  padded.resize(265, ' ');
  EXPECT_EQ(XMLLOAD(padded.c_str(), nullptr), 0u);
  EXPECT_EQ(message(0).rfind("cannot open " + missing + ": ", 0), 0u);
}

TEST(LoadReport, MessagesFitTheBufferTheyAreGiven) {
  LoadHost host;
  EXPECT_EQ(load(host, "hello"), 0u);
  const std::string whole = message(0);
  char small[8];
  std::memset(small, '#', sizeof small);
  // The result is the full length although only 7 characters and the NUL fit, here "cannot ". A
  // caller can tell from it that the text was cut.
  EXPECT_EQ(quillmar_load_message(0, small, 8), whole.size());
  EXPECT_STREQ(small, whole.substr(0, 7).c_str());
  // A null buffer of size 0 asks only for the length.
  EXPECT_EQ(quillmar_load_message(0, nullptr, 0), whole.size());
  small[0] = '#';
  EXPECT_EQ(quillmar_load_message(0, small, 0), whole.size());
  // With size 0 not even the closing NUL may be written.
  EXPECT_EQ(small[0], '#');
  EXPECT_EQ(quillmar_load_report(nullptr), QUILLMAR_ERR_LENGTH);
}

// A message cut to a host's buffer ends between characters.
TEST(LoadReport, MessagesAreCutBetweenCharacters) {
  LoadHost host;
  const uint32_t tree = load(host, kUtf8Declaration + "<r><!-- \xc3\xa9 --></r>", QUILLMAR_UTF8_TREE);
  ASSERT_NE(tree, 0u);
  const std::string whole = message(1);
  ASSERT_EQ(whole, "comment dropped: <!-- \xc3\xa9 -->");
  char text[24];  // room for 23 bytes: the cut would fall inside the e-acute
  EXPECT_EQ(quillmar_load_message(1, text, sizeof text), whole.size());
  EXPECT_STREQ(text, "comment dropped: <!-- ");
  XMLCLOSETREE(tree);
}

}  // namespace
