// Loads with QUILLMAR_KEEP_SOURCE and saves with QUILLMAR_SAVE_PRESERVE: what
// the host did not change comes back byte for byte, what it changed is
// written in the file's own style.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "memory_host.h"
#include "platform/faults.h"
#include "quillmar.h"
#include "store/records.h"
#include "store/tree.h"
#include "support.h"

namespace {

using Edit = std::function<void(uint32_t tree)>;

class PreservingSave : public ::testing::Test {
 protected:
  void SetUp() override { QUILLMAR('n'); }

  // The file saved after `edit` of `source` loaded with `flags` (and
  // QUILLMAR_KEEP_SOURCE).
  std::string saved(const std::string& source, const Edit& edit, uint32_t load_flags = 0,
                    uint32_t save_flags = QUILLMAR_SAVE_PRESERVE) {
    qmtest::write_file(dir_.path("in.xml"), source);
    uint16_t heap;
    const uint32_t tree = quillmar_load(dir_.path("in.xml").c_str(), &heap, QUILLMAR_KEEP_SOURCE | load_flags);
    EXPECT_NE(tree, 0u);
    if (tree == 0) return {};
    if (edit) edit(tree);
    EXPECT_EQ(quillmar_save(dir_.path("out.xml").c_str(), tree, save_flags), 0u);
    XMLCLOSETREE(tree);
    return qmtest::read_file(dir_.path("out.xml"));
  }

  qmtest::TempDir dir_;
};

// The node at a path of child names from the root (index 1 of each), or
// the attribute `@name` at its end.
uint32_t at(uint32_t tree, std::vector<std::string> path) {
  uint32_t node = 1;
  for (const std::string& step : path) {
    node = step[0] == '@' ? quillmar_find_attribute(tree, node, step.c_str() + 1)
                          : quillmar_find_child(tree, node, step.c_str(), 1);
    if (node == 0) return 0;
  }
  return node;
}

Edit set(std::vector<std::string> path, std::string value) {
  return [=](uint32_t t) {
    ASSERT_EQ(quillmar_set_value(t, at(t, path), static_cast<uint32_t>(value.size()), value.data()), 0u);
  };
}
Edit remove(std::vector<std::string> path) {
  return [=](uint32_t t) { ASSERT_EQ(quillmar_remove(t, at(t, path)), 0u); };
}
Edit add_element(std::vector<std::string> parent, std::string name, uint8_t type = QUILLMAR_ELEMENT,
                 std::string text = {}) {
  return [=](uint32_t t) {
    ASSERT_NE(XMLADDCHILDELMNT(t, at(t, parent), type, static_cast<uint32_t>(text.size()), name.c_str(), text.data()),
              0u);
  };
}
Edit insert_element(std::vector<std::string> parent, std::string name) {
  return [=](uint32_t t) { ASSERT_NE(XMLINSCHILDELMNT(t, at(t, parent), QUILLMAR_ELEMENT, 0, name.c_str(), nullptr), 0u); };
}
Edit add_attribute(std::vector<std::string> element, std::string name, std::string value) {
  return [=](uint32_t t) {
    ASSERT_NE(XMLADDATTRIBUTE(t, at(t, element), static_cast<uint32_t>(value.size()), name.c_str(), value.data()), 0u);
  };
}

TEST_F(PreservingSave, AnUneditedTreeIsWrittenByteForByte) {
  const std::string cases[] = {
      "\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8'?>\r\n<!DOCTYPE r [\r\n  <!ENTITY e SYSTEM \"e.xml\">\r\n]>\r\n"
      "<!-- kept -->\r\n<r\ta = 'q\"' >\r\n\t<a>  text &amp; &#10; &e; </a>\r\n\t<b><![CDATA[ <raw> ]]></b>\r\n"
      "\t<?pi data?>\r\n\t<c/>\r\n</r>\r\n<!-- after -->\r\n",
      "<r><p>The <em>x</em> tool</p>tail<s> <t/> </s></r>",
      "<r>\r  <a x=\"1\"/>\r</r>\r",
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r a=\"caf\xE9\">\xE9t\xE9</r>\n",
  };
  for (const std::string& source : cases) {
    SCOPED_TRACE(source);
    EXPECT_EQ(saved(source, nullptr), source);
    EXPECT_EQ(saved(source, nullptr, QUILLMAR_UTF8_TREE), source);
  }
}

// Past the first block the loader's loop notes where each tag it reads
// stands, and the spans come from it where it read the tag whole (a test
// build compares them with those the bytes give alone).  Every kind of
// tag, repeated well past the first block, comes back byte for byte, an
// edit near the end changes only its value, and a tag the bytes alone do
// not take (no white space before an attribute) keeps nothing there too.
TEST_F(PreservingSave, TagsPastTheFirstBlockAreKeptAsTheLoaderReadThem) {
  const std::string piece =
      "  <m n=\"1\" k='v' e=\"a &amp; b\" >\n    <p>text &#233; <![CDATA[ <raw> ]]> more</p>\n"
      "    <!-- note --><?pi x?>\n    <q a=\"1\"/><q\ta = 'x' /><s>  </s><t d=\"1\" e=\"2\"/>\n"
      "    <u><v w=\"\xC3\xA9\">\t</v></u>\n  </m>\n";
  std::string source = "<?xml version=\"1.0\"?>\n<r>\n";
  while (source.size() < 1500000) source += piece;
  const std::string last = source + "  <z last=\"old\"/>\n</r>\n";
  for (uint32_t flags : {0u, static_cast<uint32_t>(QUILLMAR_UTF8_TREE)}) {
    SCOPED_TRACE(flags);
    EXPECT_EQ(saved(last, nullptr, flags), last);
    std::string expected = last;
    expected.replace(expected.rfind("old"), 3, "new");
    EXPECT_EQ(saved(last, set({"z", "@last"}, "new"), flags), expected);
  }
  const std::string unspaced = source + "  <z a=\"1\"b=\"2\"/>\n</r>\n";
  qmtest::write_file(dir_.path("in.xml"), unspaced);
  uint16_t heap;
  const uint32_t tree = quillmar_load(dir_.path("in.xml").c_str(), &heap, QUILLMAR_KEEP_SOURCE);
  ASSERT_NE(tree, 0u);
  EXPECT_EQ(quillmar_preserves(tree), 0u);
  XMLCLOSETREE(tree);
}

struct Case {
  const char* what;
  std::string source;
  Edit edit;
  std::string expected;
  uint32_t load_flags = 0;
};

class PreservingEdits : public PreservingSave {
 protected:
  void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(saved(c.source, c.edit, c.load_flags), c.expected);
    }
  }
};

TEST_F(PreservingEdits, AChangedValueIsWrittenInItsOwnQuote) {
  const std::vector<Case> cases = {
      {"double quotes", "<r>\n  <a x=\"1\" y='2'/>\n</r>\n", set({"a", "@x"}, "say \"hi\" & <go>"),
       "<r>\n  <a x=\"say &quot;hi&quot; &amp; &lt;go&gt;\" y='2'/>\n</r>\n"},
      {"single quotes", "<r>\n  <a x=\"1\" y='2'/>\n</r>\n", set({"a", "@y"}, "it's"),
       "<r>\n  <a x=\"1\" y='it&apos;s'/>\n</r>\n"},
      {"a shorter value, written over the old one in the text heap", "<r a=\"long value\" b=\"2\">t</r>",
       [](uint32_t t) {
         quillmar_set_value(t, at(t, {"@a"}), 1, "x");
         quillmar_set_value(t, 1, 2, "tt");
       },
       "<r a=\"x\" b=\"2\">tt</r>"},
      {"white space a reader would fold", "<r a=\"1\"/>", set({"@a"}, "x\ty\nz\r"), "<r a=\"x&#9;y&#10;z&#13;\"/>"},
      {"data keeps its tags and neighbours", "<r>\n\t<d k=\"v\">old &amp; x</d> <!-- c -->\n</r>",
       set({"d"}, "new\tone"), "<r>\n\t<d k=\"v\">new&#9;one</d> <!-- c -->\n</r>"},
      {"data starting with white space", "<r><d>x</d></r>", set({"d"}, " y"), "<r><d>&#32;y</d></r>"},
      {"cdata stays a section", "<r><c><![CDATA[a]]></c></r>", set({"c"}, "<b>"), "<r><c><![CDATA[<b>]]></c></r>"},
      {"text beside children stays", "<r>\n  <a x=\"1\"/>\n  tail\n  <b/>more\n</r>", set({"a", "@x"}, "2"),
       "<r>\n  <a x=\"2\"/>\n  tail\n  <b/>more\n</r>"},
  };
  check(cases);
}

TEST_F(PreservingEdits, AnAddedNodeTakesTheFilesStyle) {
  const std::vector<Case> cases = {
      {"two spaces, LF, after the last child", "<r>\n  <a/>\n  <b/>\n</r>\n", add_element({}, "c"),
       "<r>\n  <a/>\n  <b/>\n  <c/>\n</r>\n"},
      {"TABs, CR LF", "<r>\r\n\t<a/>\r\n</r>\r\n", add_element({}, "c"), "<r>\r\n\t<a/>\r\n\t<c/>\r\n</r>\r\n"},
      {"lone CR", "<r>\r <a/>\r</r>\r", add_element({}, "c"), "<r>\r <a/>\r <c/>\r</r>\r"},
      {"no indentation", "<r>\n<a/>\n</r>\n", add_element({}, "c"), "<r>\n<a/>\n<c/>\n</r>\n"},
      {"first child", "<r>\n  <a/>\n</r>\n", insert_element({}, "c"), "<r>\n  <c/>\n  <a/>\n</r>\n"},
      {"among children of its name", "<r>\n  <a/>\n  <b/>\n</r>\n", add_element({}, "a"),
       "<r>\n  <a/>\n  <a/>\n  <b/>\n</r>\n"},
      {"into an empty element, indented a level more", "<r>\n  <a>\n    <x/>\n  </a>\n  <e/>\n</r>\n",
       add_element({"e"}, "c", QUILLMAR_DATA, "t"), "<r>\n  <a>\n    <x/>\n  </a>\n  <e>\n    <c>t</c>\n  </e>\n</r>\n"},
      {"into an element written open", "<r>\n\t<e></e>\n</r>\n", add_element({"e"}, "c"),
       "<r>\n\t<e>\n\t\t<c/>\n\t</e>\n</r>\n"},
      {"with children of its own", "<r>\n  <a/>\n</r>\n",
       [](uint32_t t) {
         const uint32_t c = XMLADDCHILDELMNT(t, 1, QUILLMAR_ELEMENT, 0, "c", nullptr);
         XMLADDATTRIBUTE(t, c, 1, "k", "v");
         XMLADDCHILDELMNT(t, c, QUILLMAR_DATA, 1, "d", "x");
       },
       "<r>\n  <a/>\n  <c k=\"v\">\n    <d>x</d>\n  </c>\n</r>\n"},
      {"on a line shared with others", "<r><a/><b/></r>", add_element({}, "c"), "<r><a/><b/><c/></r>"},
      {"after a sibling with a comment on its line", "<r>\n  <a/> <!-- a -->\n</r>", add_element({}, "c"),
       "<r>\n  <a/> <!-- a -->\n  <c/>\n</r>"},
      {"an attribute in the element's quote", "<r>\n  <a x='1'/>\n</r>", add_attribute({"a"}, "y", "2"),
       "<r>\n  <a x='1' y='2'/>\n</r>"},
      {"an attribute of an element with children", "<r a=\"1\">\n  <b/>\n</r>", add_attribute({}, "z", "2"),
       "<r a=\"1\" z=\"2\">\n  <b/>\n</r>"},
  };
  check(cases);
}

TEST_F(PreservingEdits, ARemovedNodeGoesWithItsLine) {
  const std::string three = "<r>\n  <!-- first -->\n  <a/>\n  <b x=\"1\">\n    <c/>\n  </b>\n  <d/>\n</r>\n";
  const std::vector<Case> cases = {
      {"first child", three, remove({"a"}), "<r>\n  <!-- first -->\n  <b x=\"1\">\n    <c/>\n  </b>\n  <d/>\n</r>\n"},
      {"middle child with what it holds", three, remove({"b"}), "<r>\n  <!-- first -->\n  <a/>\n  <d/>\n</r>\n"},
      {"last child", three, remove({"d"}), "<r>\n  <!-- first -->\n  <a/>\n  <b x=\"1\">\n    <c/>\n  </b>\n</r>\n"},
      {"only child: the parent is emptied", three, remove({"b", "c"}),
       "<r>\n  <!-- first -->\n  <a/>\n  <b x=\"1\">\n  </b>\n  <d/>\n</r>\n"},
      {"a node sharing its line", "<r><a/> <b/> <c/></r>", remove({"b"}), "<r><a/> <c/></r>"},
      {"a node beginning a line it shares", "<r>\n  <a/> <!-- a -->\n</r>", remove({"a"}), "<r>\n  <!-- a -->\n</r>"},
      {"an attribute", "<r>\n  <b x=\"1\" y=\"2\"/>\n</r>", remove({"b", "@x"}), "<r>\n  <b y=\"2\"/>\n</r>"},
      {"a data element's attribute", "<r><d k=\"1\">t</d></r>", remove({"d", "@k"}), "<r><d>t</d></r>"},
  };
  check(cases);
}

TEST_F(PreservingEdits, RenamedAndMovedNodes) {
  const std::string source = "<r>\n  <a x=\"1\">t</a>\n  <s>\n    <b/>\n  </s >\n  <e/>\n</r>\n";
  const auto rename = [](std::vector<std::string> path, const char* name) {
    return [=](uint32_t t) { ASSERT_EQ(quillmar_rename(t, at(t, path), name), 0u); };
  };
  const std::vector<Case> cases = {
      {"a data element renamed: both its tags", source, rename({"a"}, "c"),
       "<r>\n  <c x=\"1\">t</c>\n  <s>\n    <b/>\n  </s >\n  <e/>\n</r>\n"},
      {"an element renamed, its end tag's space kept", source, rename({"s"}, "q"),
       "<r>\n  <a x=\"1\">t</a>\n  <q>\n    <b/>\n  </q >\n  <e/>\n</r>\n"},
      {"an empty element renamed", source, rename({"e"}, "f"),
       "<r>\n  <a x=\"1\">t</a>\n  <s>\n    <b/>\n  </s >\n  <f/>\n</r>\n"},
      {"a node moved to the end is written there as an added one", source,
       [](uint32_t t) { ASSERT_EQ(quillmar_move(t, at(t, {"a"}), 1, 0), 0u); },
       "<r>\n  <s>\n    <b/>\n  </s >\n  <e/>\n  <a x=\"1\">t</a>\n</r>\n"},
  };
  check(cases);
}

TEST_F(PreservingEdits, TextsAreWrittenInTheFilesEncoding) {
  const std::string latin = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r a=\"caf\xE9\"/>\n";
  const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r a=\"caf\xC3\xA9\"/>\n";
  const std::vector<Case> cases = {
      {"a single-byte tree of a UTF-8 file", utf8, set({"@a"}, "\xE9t\xE9"),
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r a=\"\xC3\xA9t\xC3\xA9\"/>\n"},
      {"a UTF-8 tree of a UTF-8 file", utf8, set({"@a"}, "\xC3\xA9"),
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r a=\"\xC3\xA9\"/>\n", QUILLMAR_UTF8_TREE},
      {"a UTF-8 tree of a single-byte file", latin, set({"@a"}, "\xC3\xA9\xE2\x82\xAC\xC5\x82"),
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r a=\"\xE9\x80&#322;\"/>\n", QUILLMAR_UTF8_TREE},
      {"a single-byte tree of a single-byte file", latin, set({"@a"}, "\xE9"),
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r a=\"\xE9\"/>\n"},
  };
  check(cases);
}

TEST_F(PreservingSave, AnEditedFileReadsBackAsTheTree) {
  const std::string source = "<r>\n  <a x='1'>\n    <b>t</b>\n  </a>\n  <!-- c -->\n  <e/>\n</r>\n";
  const std::string out = saved(source, [](uint32_t t) {
    quillmar_set_value(t, at(t, {"a", "@x"}), 5, "'\"<&>");
    XMLADDCHILDELMNT(t, at(t, {"e"}), QUILLMAR_DATA, 3, "n", " \t\r");
    quillmar_remove(t, at(t, {"a", "b"}));
  });
  qmtest::write_file(dir_.path("again.xml"), out);
  uint16_t heap;
  const uint32_t tree = quillmar_load(dir_.path("again.xml").c_str(), &heap, 0);
  ASSERT_NE(tree, 0u);
  EXPECT_EQ(qmtest::heap_text(heap, XMLGETATTRIB(tree, at(tree, {"a"}), "x")), "'\"<&>");
  EXPECT_EQ(qmtest::heap_text(heap, XMLGETELTDATA(tree, at(tree, {"e"}), "n")), " \t\r");
  EXPECT_EQ(at(tree, {"a", "b"}), 0u);
  XMLCLOSETREE(tree);
}

TEST_F(PreservingSave, OtherTreesAreSavedAsXmlsaveWritesThem) {
  const std::string source = "<r>\n  <!-- c -->\n  <a x='1'/>\n</r>\n";
  const std::string plain = "<?xml version=\"1.0\" ?>\r\n<r>\r\n    <a x=\"1\"/>\r\n</r>\r\n";
  qmtest::write_file(dir_.path("in.xml"), source);
  uint16_t heap;
  uint32_t tree = XMLLOAD(dir_.path("in.xml").c_str(), &heap);
  ASSERT_EQ(quillmar_save(dir_.path("out.xml").c_str(), tree, QUILLMAR_SAVE_PRESERVE), 0u);
  EXPECT_EQ(qmtest::read_file(dir_.path("out.xml")), plain);
  XMLCLOSETREE(tree);
  // Kept, but saved without the flag; and a tree whose encoding the host changed.
  EXPECT_EQ(saved(source, nullptr, 0, 0), plain);
  EXPECT_EQ(saved(source, [](uint32_t t) { XMLSETUTF8(t); }),
            "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<r>\r\n    <a x=\"1\"/>\r\n</r>\r\n");
  // A file whose tags are not laid out as markup keeps no source.
  EXPECT_EQ(saved("<r><a x=1/></r>", nullptr), saved("<r><a x=1/></r>", nullptr, 0, 0));
  // Nor one whose declaration holds "?>" in quotes: the loader reads its
  // root after that, where the first "?>" would put another element.
  const std::string quoted = "<?xml v=\"?>\n<r x='1'/>\n\"?>\n<r x='2'/>\n";
  const Edit edit = set({"@x"}, "3");
  EXPECT_EQ(saved(quoted, edit), saved(quoted, edit, 0, 0));
  // Nor one whose input ends inside an element: the loader reads a NUL byte
  // before data as the end, and a child added after it would not be read.
  const std::string cut("<a>\r\n\t<c>\0x</c>\r\n</a>\r\n", 23);
  const Edit add = add_element({}, "q");
  EXPECT_EQ(saved(cut, add), saved(cut, add, 0, 0));
  // Nor, for its save, one that is not well-formed (an attribute named
  // twice): its tree is the dialect's reading, not what the markup shows.
  const std::string twice = "<r>\n  <a x='1' x='2'/>\n</r>\n";
  EXPECT_EQ(saved(twice, nullptr), saved(twice, nullptr, 0, 0));
}

// A document the load converts to UTF-8 is kept as nothing: the tree's
// offsets count the UTF-8 form, not the file's bytes.
TEST_F(PreservingSave, AConvertedDocumentKeepsNothing) {
  const std::string utf16le("\xFF\xFE<\0r\0 \0a\0=\0'\0""1\0'\0>\0\xE5\x65\x2C\x67<\0/\0r\0>\0", 26);
  const std::string utf16be("\xFE\xFF\0<\0r\0 \0a\0=\0'\0""1\0'\0>\x65\xE5\x67\x2C\0<\0/\0r\0>", 26);
  const std::string shift_jis = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<r a='1'>\x93\xFA\x96\x7B</r>\n";
  for (const std::string& source : {utf16le, utf16be, shift_jis}) {
    SCOPED_TRACE(source);
    for (const uint32_t load_flags : {0u, static_cast<uint32_t>(QUILLMAR_UTF8_TREE)}) {
      qmtest::write_file(dir_.path("in.xml"), source);
      uint16_t heap;
      const uint32_t tree = quillmar_load(dir_.path("in.xml").c_str(), &heap, QUILLMAR_KEEP_SOURCE | load_flags);
      ASSERT_NE(tree, 0u);
      EXPECT_EQ(quillmar_preserves(tree), 0u);
      XMLCLOSETREE(tree);
      // Edited or not, a preserving save writes what a plain one writes.
      EXPECT_EQ(saved(source, nullptr, load_flags), saved(source, nullptr, load_flags, 0));
      const Edit edit = set({"@a"}, "2");
      const std::string plain = saved(source, edit, load_flags, 0);
      EXPECT_EQ(saved(source, edit, load_flags), plain);
      EXPECT_NE(plain.find("a=\"2\""), std::string::npos) << plain;
    }
  }
}

// A UTF-8 tree reads line ends as XML does (CR LF as LF in data, TAB, CR
// and LF as spaces in values): a record left alone is still copied as the
// file has it, one edited is written anew.
TEST_F(PreservingEdits, LineEndsInsideTextsOfAUtf8Tree) {
  const std::string source = "<r>\r\n  <a x=\"1\r\n2\t3\">one\r\ntwo</a>\r\n  <b y='p\rq'>d\r\ne</b>\r\n</r>\r\n";
  const std::vector<Case> cases = {
      {"nothing edited", source, nullptr, source, QUILLMAR_UTF8_TREE},
      {"the data beside", source, set({"b"}, "new"),
       "<r>\r\n  <a x=\"1\r\n2\t3\">one\r\ntwo</a>\r\n  <b y='p\rq'>new</b>\r\n</r>\r\n", QUILLMAR_UTF8_TREE},
      {"the value beside", source, set({"b", "@y"}, "v"),
       "<r>\r\n  <a x=\"1\r\n2\t3\">one\r\ntwo</a>\r\n  <b y='v'>d\r\ne</b>\r\n</r>\r\n", QUILLMAR_UTF8_TREE},
      {"data with a line end, written as the tree holds it", source, set({"a"}, "x\ny"),
       "<r>\r\n  <a x=\"1\r\n2\t3\">x\ny</a>\r\n  <b y='p\rq'>d\r\ne</b>\r\n</r>\r\n", QUILLMAR_UTF8_TREE},
      {"a value with a line end", source, set({"a", "@x"}, "x\ny"),
       "<r>\r\n  <a x=\"x&#10;y\">one\r\ntwo</a>\r\n  <b y='p\rq'>d\r\ne</b>\r\n</r>\r\n", QUILLMAR_UTF8_TREE},
  };
  check(cases);
}

TEST_F(PreservingSave, PlainSavesTakeLineEndsAndIndentFromTheFlags) {
  const std::string source = "<r><a><b/></a></r>";
  EXPECT_EQ(saved(source, nullptr, 0, QUILLMAR_SAVE_LF), "<?xml version=\"1.0\" ?>\n<r>\n    <a>\n        <b/>\n    </a>\n</r>\n");
  EXPECT_EQ(saved(source, nullptr, 0, QUILLMAR_SAVE_LF | QUILLMAR_SAVE_INDENT(2)),
            "<?xml version=\"1.0\" ?>\n<r>\n  <a>\n    <b/>\n  </a>\n</r>\n");
  EXPECT_EQ(saved(source, nullptr, 0, QUILLMAR_SAVE_INDENT_TAB),
            "<?xml version=\"1.0\" ?>\r\n<r>\r\n\t<a>\r\n\t\t<b/>\r\n\t</a>\r\n</r>\r\n");
  EXPECT_EQ(saved(source, nullptr, 0, QUILLMAR_SAVE_INDENT(0)), "<?xml version=\"1.0\" ?>\r\n<r>\r\n<a>\r\n<b/>\r\n</a>\r\n</r>\r\n");
  qmtest::write_file(dir_.path("in.xml"), source);
  uint16_t heap;
  const uint32_t tree = XMLLOAD(dir_.path("in.xml").c_str(), &heap);
  EXPECT_EQ(quillmar_save(dir_.path("bad.xml").c_str(), tree, 0x8u), static_cast<uint32_t>(QUILLMAR_ERR_FLAGS));
  EXPECT_TRUE(qmtest::read_file(dir_.path("bad.xml")).empty());
  XMLCLOSETREE(tree);
}

// The host's routines are read 4096 bytes at a time: each block after the
// first goes straight into the kept buffer, tags cut between blocks.
TEST(PreservingHostFiles, ADocumentReadInSmallBlocksIsKeptWhole) {
  QUILLMAR('n');
  qmtest::MemoryHost host;
  std::string doc = "<?xml version=\"1.0\"?>\n<r>\n";
  for (int i = 0; i < 600; ++i) doc += "  <e n=\"" + std::to_string(i) + "\" m='x'>text &amp; " + std::to_string(i) + "</e>\n";
  doc += "</r>\n";
  ASSERT_GT(doc.size(), 5u * 4096);
  host.files["in.xml"] = doc;
  uint16_t heap;
  const uint32_t tree = quillmar_load("in.xml", &heap, QUILLMAR_KEEP_SOURCE);
  ASSERT_NE(tree, 0u);
  EXPECT_EQ(quillmar_preserves(tree), 1u);
  for (const qmtest::ReadCall& read : host.reads) EXPECT_LE(read.count, 4096u);
  ASSERT_EQ(quillmar_save("same.xml", tree, QUILLMAR_SAVE_PRESERVE), 0u);
  EXPECT_EQ(host.files["same.xml"], doc);
  const uint32_t e = quillmar_find_child(tree, 1, "e", 500);
  ASSERT_EQ(quillmar_set_value(tree, quillmar_find_attribute(tree, e, "n"), 3, "new"), 0u);
  ASSERT_EQ(quillmar_save("edited.xml", tree, QUILLMAR_SAVE_PRESERVE), 0u);
  std::string expected = doc;
  const size_t at = expected.find("n=\"499\"");
  ASSERT_NE(at, std::string::npos);
  expected.replace(at, 7, "n=\"new\"");
  EXPECT_EQ(host.files["edited.xml"], expected);
  XMLCLOSETREE(tree);
}

// A write over a loaded record keeps the record as loaded first; without
// the memory for it the tree keeps its file no more, and is saved whole in
// the library's layout, as it now is.
TEST_F(PreservingSave, AWriteThatFindsNoMemoryForTheLoadedRecordEndsTheKeeping) {
  const std::string source = "<r>\n\t<a x=\"1\"/>\n\t<b/>\n</r>\n";
  qmtest::write_file(dir_.path("in.xml"), source);
  uint16_t heap;
  const uint32_t tree = quillmar_load(dir_.path("in.xml").c_str(), &heap, QUILLMAR_KEEP_SOURCE);
  ASSERT_NE(tree, 0u);
  ASSERT_EQ(quillmar_preserves(tree), 1u);
  qm::Tree& t = *qm::tree_of(tree);
  const uint32_t b = quillmar_find_child(tree, 1, "b", 1);
  qm::NodeRecord root, renamed;
  ASSERT_EQ(qm::read_node(t, 1, root), 0u);
  ASSERT_EQ(qm::read_node(t, b, renamed), 0u);
  renamed.name_slot = root.name_slot;  // <b/> becomes <r/>
  qm::fault_arm(qm::Fault::kAllocation, 1);
  EXPECT_EQ(qm::write_node(t, b, renamed), 0u);
  qm::fault_disarm_all();
  EXPECT_EQ(quillmar_preserves(tree), 0u);
  ASSERT_EQ(quillmar_save(dir_.path("out.xml").c_str(), tree, QUILLMAR_SAVE_PRESERVE), 0u);
  ASSERT_EQ(XMLSAVE(dir_.path("plain.xml").c_str(), tree), 0u);
  EXPECT_EQ(qmtest::read_file(dir_.path("out.xml")), qmtest::read_file(dir_.path("plain.xml")));
  EXPECT_NE(qmtest::read_file(dir_.path("out.xml")).find("<r/>"), std::string::npos);
  XMLCLOSETREE(tree);
}

}  // namespace
