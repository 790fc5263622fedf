// Documents in encodings other than UTF-8 and the single-byte sets: read
// through a converter into UTF-8 (and from there into Windows-1252 in a
// single-byte tree), UTF-16 by its byte order mark or its first bytes, and
// a declaration that only counts as the document's first bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "loader/input_decoder.h"
#include "quillmar.h"
#include "store/tree.h"
#include "support.h"
#include "test_load_host.h"

namespace {

using qmtest::LoadHost;

// The records of `document` ("" for no tree), and the tree's UTF-8 flag.
std::string records_of(LoadHost& host, const std::string& document, uint32_t flags, uint8_t* utf8 = nullptr) {
  host.document = document;
  uint16_t heap;
  const uint32_t tree = quillmar_load("doc.xml", &heap, flags);
  if (tree == 0) return "";
  if (utf8 != nullptr) *utf8 = qm::tree_of(tree)->utf8;
  std::string records = LoadHost::records(tree);
  XMLCLOSETREE(tree);
  return records;
}

std::string message(uint32_t index) {
  char text[600];
  quillmar_load_message(index, text, sizeof text);
  return text;
}

// The kinds of the last load's notes, in order.
std::string note_kinds() {
  std::string kinds;
  quillmar_note n;
  for (uint32_t i = 1; quillmar_load_note(i, &n) != 0; ++i) kinds += std::to_string(n.kind) + " ";
  return kinds;
}

std::string declared(const char* encoding, const std::string& text) {
  return std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>\n<r a=\"" + text + "\">" + text + "</r>";
}

std::string records_with(const std::string& text) { return "1 r D '" + text + "' -1|12 a A '" + text + "' 0|next 23"; }

TEST(LoadEncodings, EachDeclaredEncodingIsReadIntoUtf8AndIntoTheSingleByteSet) {
  struct Case {
    const char* encoding;
    std::string bytes;   // the text in that encoding
    std::string utf8;    // as a UTF-8 tree holds it
    std::string single;  // as a single-byte tree does
  };
  const Case cases[] = {
      {"Shift_JIS", "\x93\xfa\x96\x7b\x8c\xea", "日本語", "???"},
      {"Big5", "\xa4\xa4\xa4\xe5\xa6\x72", "中文字", "???"},
      {"EUC-KR", "\xc7\xd1\xb1\xb9\xbe\xee", "한국어", "???"},
      {"KOI8-R", "\xf6\xa3\xcc\xd4\xd9\xca", "Жёлтый", "??????"},
      {"windows-1251", "\xcf\xf0\xe8\xe2\xe5\xf2", "Привет", "??????"},
      {"ISO-8859-2", "\xa3\xf3\x64\xbc", "Łódź", "?\xf3" "d?"},
  };
  LoadHost host;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    const std::string doc = declared(c.encoding, c.bytes);
    EXPECT_EQ(records_of(host, doc, QUILLMAR_UTF8_TREE), records_with(c.utf8));
    EXPECT_EQ(note_kinds(), "");
    uint8_t utf8 = 0;
    EXPECT_EQ(records_of(host, doc, 0, &utf8), records_with(c.single));
    EXPECT_EQ(utf8, 1);  // saved as UTF-8
    EXPECT_EQ(note_kinds(), "7 7 ");  // each text with a character the set lacks
  }
}

TEST(LoadEncodings, Utf16ByItsByteOrderMarkOrItsFirstBytes) {
  // "<r a=\"é\">x😀</r>" in each byte order, a unit at a time.
  const auto utf16 = [](bool big, bool mark, const std::string& prefix) {
    const uint16_t units[] = {'<', 'r', ' ', 'a', '=', '"', 0xE9, '"', '>', 'x', 0xD83D, 0xDE00, '<', '/', 'r', '>'};
    std::string bytes;
    if (mark) bytes += big ? "\xfe\xff" : "\xff\xfe";
    const auto put = [&](uint16_t u) {
      const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
      bytes += big ? std::string{hi, lo} : std::string{lo, hi};
    };
    for (const char ch : prefix) put(static_cast<uint8_t>(ch));
    for (const uint16_t u : units) put(u);
    return bytes;
  };
  const std::string want = "1 r D 'x\xF0\x9F\x98\x80' -1|12 a A '\xC3\xA9' 0|next 23";
  LoadHost host;
  for (const bool big : {false, true}) {
    for (const bool mark : {true, false}) {
      for (const std::string& prefix : {std::string(), std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n")}) {
        SCOPED_TRACE(std::string(big ? "BE" : "LE") + (mark ? " with its mark" : " without") + prefix);
        if (!mark && prefix.empty()) continue;  // "<r" alone: found by its first bytes too, below
        EXPECT_EQ(records_of(host, utf16(big, mark, prefix), QUILLMAR_UTF8_TREE), want);
        EXPECT_EQ(note_kinds(), "");
      }
    }
    // Without mark or declaration, "<" and a letter, a unit each.
    EXPECT_EQ(records_of(host, utf16(big, false, ""), QUILLMAR_UTF8_TREE), want);
  }
  // A single-byte tree: é is kept, the emoji is '?'.
  EXPECT_EQ(records_of(host, utf16(false, true, ""), 0), "1 r D 'x?' -1|12 a A '\xE9' 0|next 23");
  // A half of a pair alone, and an odd byte at the end: U+FFFD.
  EXPECT_EQ(records_of(host, std::string("\xff\xfe<\0r\0>\0\x3d\xd8x\0<\0/\0r\0>\0\x01", 21), QUILLMAR_UTF8_TREE),
            "1 r D '\xEF\xBF\xBDx' -1|next 12");
}

// Long documents put every character in turn across the end of a block (of
// the host's 4096 bytes and of the conversion's own) and read the same.
TEST(LoadEncodings, CharactersCutByTheEndOfABlockReadWhole) {
  struct Character {
    std::string bytes, utf8;
  };
  struct Case {
    const char* what;
    std::string start;
    bool wide;  // ASCII is a unit of two bytes, little-endian
    std::vector<Character> characters;
  };
  const Case cases[] = {
      {"Shift_JIS", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>", false,
       {{"\x93\xfa", "日"}, {"\x96\x7b", "本"}, {"\x8c\xea", "語"}, {"a", "a"}}},
      {"UTF-16", "\xff\xfe", true,
       {{std::string("\x3d\xd8\x00\xde", 4), "😀"}, {"\xe5\x65", "日"}, {std::string("a\0", 2), "a"}}},
  };
  LoadHost host;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto ascii = [&](const std::string& text) {
      if (!c.wide) return text;
      std::string out;
      for (const char ch : text) out += std::string{ch, '\0'};
      return out;
    };
    std::string doc = c.start + ascii("<r>");
    std::string want = "1 r E 12 -1|";
    uint32_t at = 12;
    for (size_t i = 0; doc.size() < 70000; ++i) {
      std::string bytes, text;
      for (size_t k = 0; k <= i % 3; ++k) {
        const Character& ch = c.characters[(i + k) % c.characters.size()];
        bytes += ch.bytes;
        text += ch.utf8;
      }
      doc += ascii("<a>") + bytes + ascii("</a>");
      want += std::to_string(at) + " a D '" + text + "' " + std::to_string(at + 11) + "|";
      at += 11;
    }
    doc += ascii("</r>");
    want.replace(want.rfind(' ') + 1, std::string::npos, "0|next " + std::to_string(at));
    EXPECT_EQ(records_of(host, doc, QUILLMAR_UTF8_TREE), want);
    EXPECT_EQ(note_kinds(), "");
  }
}

TEST(LoadEncodings, ADeclaredEncodingTheBytesBelie) {
  LoadHost host;
  // UTF-8 saved under an old declaration: read as UTF-8, and noted.
  EXPECT_EQ(records_of(host, declared("windows-1251", "Привет"), QUILLMAR_UTF8_TREE), records_with("Привет"));
  EXPECT_EQ(note_kinds(), "8 ");
  EXPECT_EQ(message(1), "encoding read as another: \"windows-1251\" read as UTF-8");
  // Bytes that are neither: each that starts no character is U+FFFD, noted.
  EXPECT_EQ(records_of(host, declared("Shift_JIS", "\x93\xfa\x81 "), QUILLMAR_UTF8_TREE),
            records_with("日\xEF\xBF\xBD "));
  EXPECT_EQ(message(1), "encoding read as another: \"Shift_JIS\" read as itself, with bytes that are no character of "
                        "it as U+FFFD");
  // A byte order mark overrules the declaration.
  EXPECT_EQ(records_of(host, "\xEF\xBB\xBF" + declared("Shift_JIS", "日"), QUILLMAR_UTF8_TREE), records_with("日"));
  EXPECT_EQ(message(1), "encoding read as another: \"Shift_JIS\" read as UTF-8, as the byte order mark says");
}

TEST(LoadEncodings, AnEncodingNothingConvertsFailsTheLoad) {
  LoadHost host;
  for (const uint32_t flags : {0u, QUILLMAR_UTF8_TREE}) {
    EXPECT_EQ(records_of(host, declared("x-no-such-set", "abc"), flags), "");
    quillmar_report r;
    ASSERT_EQ(quillmar_load_report(&r), 0u);
    EXPECT_EQ(r.result, QUILLMAR_LOAD_ENCODING);
    EXPECT_EQ(r.status, QUILLMAR_ERR_ENCODING);
    EXPECT_EQ(r.tree, 0u);
    EXPECT_EQ(message(0), "cannot load doc.xml: its encoding \"x-no-such-set\" is not one this machine converts");
  }
  char text[100];
  quillmar_status_text(QUILLMAR_ERR_ENCODING, nullptr, text, sizeof text);
  EXPECT_STREQ(text, "the document's encoding is not one this machine converts");
}

TEST(LoadEncodings, ADeclarationAfterTheStartIsAnInstructionThatChangesNothing) {
  LoadHost host;
  // Between the root's children: how the text before and after it reads,
  // and how the tree is saved, stay as the start said.
  const std::string doc = "<r><a>caf\xE9</a><?xml version=\"1.0\" encoding=\"utf-8\"?><b>\xE9</b></r>";
  uint8_t utf8 = 9;
  EXPECT_EQ(records_of(host, doc, 0, &utf8), "1 r E 12 -1|12 a D 'caf\xE9' 23|23 b D '\xE9' 0|next 34");
  EXPECT_EQ(utf8, 0);
  EXPECT_EQ(message(1), "processing instruction dropped: <?xml version=\"1.0\" encoding=\"utf-8\"?>");
  // After a comment, and a second one after the first.
  EXPECT_EQ(records_of(host, "<!-- c --><?xml version=\"1.0\" encoding=\"utf-8\"?><r>\xC3\xA9</r>", 0, &utf8),
            "1 r D '\xC3\xA9' -1|next 12");
  EXPECT_EQ(utf8, 0);
  EXPECT_EQ(records_of(host, "<?xml version=\"1.0\"?><?xml encoding=\"utf-8\"?><r>\xC3\xA9</r>", 0, &utf8),
            "1 r D '\xC3\xA9' -1|next 12");
  EXPECT_EQ(utf8, 0);
  EXPECT_EQ(note_kinds(), "3 ");
  // The first bytes, after white space too, are the declaration.
  EXPECT_EQ(records_of(host, "\r\n <?xml version=\"1.0\" encoding=\"utf-8\"?><r>\xC3\xA9</r>", 0, &utf8),
            "1 r D '\xE9' -1|next 12");
  EXPECT_EQ(utf8, 1);
}

TEST(LoadEncodings, TheStartOfADocumentSaysHowItIsRead) {
  using Bytes = qm::DocumentStart::Bytes;
  struct Case {
    std::string doc;
    Bytes bytes;
    bool declaration;
    const char* encoding;
  };
  const Case cases[] = {
      {"<r/>", Bytes::kAsciiBased, false, ""},
      {"<?xml version='1.0' encoding='Big5'?>", Bytes::kAsciiBased, true, "Big5"},
      {"  <?XML\tencoding = \"koi8-r\" ?>", Bytes::kAsciiBased, true, "koi8-r"},
      {"<?xml version=\"1.0\"?><?xml encoding=\"Big5\"?>", Bytes::kAsciiBased, true, ""},
      {"<?xml-stylesheet href='a'?>", Bytes::kAsciiBased, false, ""},
      {"<?xml encoding=Big5?>", Bytes::kAsciiBased, true, ""},
      {"\xEF\xBB\xBF<?xml encoding='latin1'?>", Bytes::kUtf8Mark, true, "latin1"},
      {std::string("\xFF\xFE<\0?\0x\0m\0l\0 \0", 14), Bytes::kUtf16Le, true, ""},
      {std::string("\0<\0r", 4), Bytes::kUtf16Be, false, ""},
      {"<!-- x --><?xml encoding='Big5'?>", Bytes::kAsciiBased, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    const qm::DocumentStart s = qm::look_at_document_start(reinterpret_cast<const uint8_t*>(c.doc.data()), c.doc.size());
    EXPECT_EQ(s.bytes, c.bytes);
    EXPECT_EQ(s.declaration, c.declaration);
    EXPECT_EQ(s.encoding, c.encoding);
  }
}

}  // namespace
