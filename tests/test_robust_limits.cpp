// Limits: documents a million levels deep or a million children wide go
// through load, every search, edits, save, reload and dump on a 1 MiB
// stack; 70,000 distinct names; over-long names; handles used after close;
// a 300 MB text value (only with QUILLMAR_LARGE_TESTS=1, which .ci/run sets
// for the release build: it takes about 600 MB and 4 s there).
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "frame/context.h"
#include "platform/heap.h"
#include "quillmar.h"
#include "frame/tree_registers.h"
#include "store/tree.h"
#include "support.h"

namespace {

constexpr uint32_t kMillion = 1000000;

// Runs fn with stdout sent to nowhere: a dump of a million records is not
// for the test log.
template <typename Fn>
void quietly(Fn fn) {
#if !defined(_WIN32)
  std::fflush(stdout);
  const int saved = dup(1);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  close(null);
  fn();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
#else
  fn();
#endif
}

uint32_t next_node(uint32_t tree) { return qm::tree_of(tree)->next_node; }

struct Limits : ::testing::Test {
  qmtest::TempDir dir;
  void SetUp() override { QUILLMAR('n'); }
  uint32_t load(const std::string& name) {
    uint16_t heap;
    return XMLLOAD(dir.path(name).c_str(), &heap);
  }
  uint32_t save(const std::string& name, uint32_t tree) { return XMLSAVE(dir.path(name).c_str(), tree); }

  // Load, the searches, two edits, save, reload and save again, and a dump,
  // all on a small stack.  `t` is the deepest or last element, holding an
  // attribute v="1" and a data element d; `walk` steps from the root to t.
  void every_entry(const std::string& doc, bool deep) {
    qmtest::write_file(dir.path("big.xml"), doc);
    qmtest::on_small_stack([&] {
      const uint32_t tree = load("big.xml");
      ASSERT_NE(tree, 0u);
      const uint32_t t = XMLGETCHILD(tree, 0, "t");
      ASSERT_NE(t, 0u);
      EXPECT_EQ(XMLGETCHILD(tree, 0, "absent"), 0u);
      EXPECT_EQ(qmtest::heap_text(qm::tree_of(tree)->text_heap, XMLGETATTRIB(tree, t, "v")), "1");
      EXPECT_EQ(qmtest::heap_text(qm::tree_of(tree)->text_heap, XMLGETELTDATA(tree, t, "d")), "leaf");
      EXPECT_EQ(XMLFINDIT(1), 0u);  // for "d": found nowhere as an ELEMENT
      EXPECT_EQ(XMLFINDITNONAME(1), 0u);
      // The walk the debugger makes: down through first children, or along
      // the siblings, to t.
      uint32_t steps = 0, at = 1;
      if (deep) {
        for (uint32_t child; (child = XMLCHILDELEMENT(tree, at)) != 0 && steps <= kMillion; at = child) ++steps;
      } else {
        at = XMLCHILDELEMENT(tree, 1);
        for (uint32_t next; (next = XMLNEXTELEMENT(tree, at)) != 0 && steps <= kMillion; at = next) ++steps;
      }
      EXPECT_EQ(at, t);
      EXPECT_EQ(steps, deep ? kMillion - 1 : kMillion);
      if (deep) {
        EXPECT_EQ(XMLGETELEMENT(tree, t, "t"), 0u);
      } else {
        EXPECT_EQ(XMLGETELEMENT(tree, XMLCHILDELEMENT(tree, 1), "t"), t);
      }
      // Edits at the far end.
      EXPECT_NE(XMLADDCHILDELMNT(tree, t, QUILLMAR_DATA, 4, "note", "kept"), 0u);
      EXPECT_NE(XMLINSCHILDELMNT(tree, 0, QUILLMAR_ELEMENT, 0, "gone", nullptr), 0u);
      EXPECT_NE(XMLADDATTRIBUTE(tree, t, 1, "w", "2"), 0u);
      EXPECT_NE(XMLDELELEMENTS(tree, 0, "gone"), 0u);
      EXPECT_EQ(XMLGETCHILD(tree, 0, "gone"), 0u);
      EXPECT_EQ(qmtest::heap_text(qm::tree_of(tree)->text_heap, XMLGETELTDATA(tree, t, "note")), "kept");
      // Save, reload, save: the same file twice.
      EXPECT_EQ(save("first.xml", tree), 0u);
      const uint32_t reloaded = load("first.xml");
      ASSERT_NE(reloaded, 0u);
      EXPECT_NE(XMLGETCHILD(reloaded, 0, "t"), 0u);
      EXPECT_EQ(save("second.xml", reloaded), 0u);
      uint32_t dumped = 1;
      quietly([&] { dumped = XMLTRAVERSE(reloaded); });
      EXPECT_EQ(dumped, 0u);
      EXPECT_EQ(XMLCLOSETREE(reloaded), 0u);
      EXPECT_EQ(XMLCLOSETREE(tree), 0u);
    });
    EXPECT_EQ(qmtest::read_file(dir.path("first.xml")), qmtest::read_file(dir.path("second.xml")));
  }
};

TEST_F(Limits, AMillionLevelsDeepThroughEveryEntryOnASmallStack) {
  std::string doc;
  doc.reserve(kMillion * 7 + 64);
  for (uint32_t i = 1; i < kMillion; ++i) doc += "<e>";
  doc += "<t v=\"1\"><d>leaf</d></t>";
  for (uint32_t i = 1; i < kMillion; ++i) doc += "</e>";
  every_entry(doc, true);
}

TEST_F(Limits, AMillionSiblingsThroughEveryEntryOnASmallStack) {
  std::string doc = "<r>";
  doc.reserve(kMillion * 4 + 64);
  for (uint32_t i = 0; i < kMillion; ++i) doc += "<s/>";
  doc += "<t v=\"1\"><d>leaf</d></t></r>";
  every_entry(doc, false);
}

// The name table holds 65535 names: a document with 70,000 loads as no tree,
// and building past the limit refuses each further name, leaving a tree
// that saves and loads again.
TEST_F(Limits, SeventyThousandDistinctNames) {
  const uint32_t open_before = qm::trees_open();
  std::string doc = "<r>";
  for (int i = 0; i < 70000; ++i) doc += "<n" + std::to_string(i) + "/>";
  qmtest::write_file(dir.path("names.xml"), doc + "</r>");
  EXPECT_EQ(load("names.xml"), 0u);
  EXPECT_EQ(qm::trees_open(), open_before);

  uint16_t heap;
  const uint32_t tree = XMLCREATE(&heap);
  const uint32_t root = XMLINSCHILDELMNT(tree, 0, QUILLMAR_ELEMENT, 0, "r", nullptr);
  ASSERT_EQ(root, 1u);
  // An add below a DATA node is refused but enters its name: 70,000 names
  // without the search each real add makes below its parent.
  const uint32_t d = XMLADDCHILDELMNT(tree, root, QUILLMAR_DATA, 1, "d", "x");
  for (int i = 0; i < 70000; ++i) {
    const std::string name = "n" + std::to_string(i);
    EXPECT_EQ(XMLADDCHILDELMNT(tree, d, QUILLMAR_ELEMENT, 0, name.c_str(), nullptr), 0u);
  }
  EXPECT_NE(qm::names_entry(static_cast<uint16_t>(qm::kMaxSlots)), nullptr);
  const uint32_t records = next_node(tree);
  EXPECT_EQ(XMLADDCHILDELMNT(tree, root, QUILLMAR_ELEMENT, 0, "n65533", nullptr), 0u);  // not entered: r, d, n0..n65532
  EXPECT_EQ(XMLADDATTRIBUTE(tree, root, 1, "n69999", "v"), 0u);
  EXPECT_EQ(next_node(tree), records);
  EXPECT_NE(XMLADDCHILDELMNT(tree, root, QUILLMAR_ELEMENT, 0, "n65532", nullptr), 0u);  // entered names still go
  EXPECT_NE(XMLADDATTRIBUTE(tree, root, 1, "n7", "v"), 0u);
  EXPECT_NE(XMLGETCHILD(tree, 0, "n65532"), 0u);
  ASSERT_EQ(save("names-saved.xml", tree), 0u);
  const uint32_t reloaded = load("names-saved.xml");
  EXPECT_NE(reloaded, 0u);
  EXPECT_NE(XMLGETCHILD(reloaded, 0, "n65532"), 0u);
  XMLCLOSETREE(reloaded);
  XMLCLOSETREE(tree);
  EXPECT_EQ(qm::trees_open(), open_before);
}

// A host's name of 129 or 100,000 bytes names nothing in any entry, and
// enters nothing; in a document such a name is cut at 128 bytes.
TEST_F(Limits, NamesOf129And100000Bytes) {
  uint16_t heap;
  const uint32_t tree = XMLCREATE(&heap);
  const uint32_t root = XMLINSCHILDELMNT(tree, 0, QUILLMAR_ELEMENT, 0, "r", nullptr);
  XMLADDATTRIBUTE(tree, root, 1, "a", "1");
  const uint32_t e = XMLADDCHILDELMNT(tree, root, QUILLMAR_ELEMENT, 0, "e", nullptr);
  const uint32_t records = next_node(tree);
  for (size_t length : {size_t{129}, size_t{100000}}) {
    SCOPED_TRACE(length);
    const std::string name(length, 'e');
    const char* n = name.c_str();
    EXPECT_EQ(XMLGETELEMENT(tree, e, n), 0u);
    EXPECT_EQ(XMLGETCHILD(tree, 0, n), 0u);
    EXPECT_EQ(XMLGETATTRIB(tree, root, n), 0u);
    EXPECT_EQ(XMLGETELTDATA(tree, root, n), 0u);
    EXPECT_EQ(XMLADDATTRIBUTE(tree, root, 1, n, "x"), 0u);
    EXPECT_EQ(XMLADDCHILDELMNT(tree, root, QUILLMAR_DATA, 1, n, "x"), 0u);
    EXPECT_EQ(XMLINSCHILDELMNT(tree, root, QUILLMAR_ELEMENT, 0, n, nullptr), 0u);
    EXPECT_EQ(XMLDELELEMENTS(tree, 0, n), 0u);
    EXPECT_EQ(next_node(tree), records);
    EXPECT_EQ(qm::names_entry(4), nullptr);  // r, a, e and nothing more
  }
  EXPECT_EQ(XMLGETCHILD(tree, 0, "e"), e);
  XMLCLOSETREE(tree);

  const std::string huge(100000, 'h');
  qmtest::write_file(dir.path("long.xml"), "<r><" + huge + "/></r>");
  const uint32_t loaded = load("long.xml");
  ASSERT_NE(loaded, 0u);
  char name_out[QUILLMAR_NAME_MAX + 1];
  EXPECT_EQ(XMLGETELEMENTNAME(loaded, XMLCHILDELEMENT(loaded, 1), name_out), 129u);
  EXPECT_EQ(std::string(name_out), huge.substr(0, 128));
  // The rest of the name was read as attribute names; the first of them
  // swallows the document up to its end, looking for a '"'.
  EXPECT_EQ(save("long-saved.xml", loaded), 0u);
  XMLCLOSETREE(loaded);
  const uint32_t reloaded = load("long-saved.xml");
  EXPECT_NE(reloaded, 0u);
  XMLCLOSETREE(reloaded);
}

// Every entry that takes a tree refuses a closed one, also when a new tree
// took its slot, and leaves that tree alone.
TEST_F(Limits, HandlesUsedAfterClose) {
  uint16_t heap;
  const uint32_t closed = XMLCREATE(&heap);
  XMLINSCHILDELMNT(closed, 0, QUILLMAR_ELEMENT, 0, "r", nullptr);
  ASSERT_EQ(XMLCLOSETREE(closed), 0u);
  const uint32_t live = XMLCREATE(&heap);
  const uint32_t root = XMLINSCHILDELMNT(live, 0, QUILLMAR_ELEMENT, 0, "r", nullptr);
  XMLADDCHILDELMNT(live, root, QUILLMAR_DATA, 1, "d", "x");
  const uint32_t records = next_node(live);
  char name_out[QUILLMAR_NAME_MAX + 1] = "untouched";
  EXPECT_EQ(XMLSAVE(dir.path("x.xml").c_str(), closed), QUILLMAR_ERR_NO_TREE);
  EXPECT_FALSE(std::ifstream(dir.path("x.xml")).good());
  EXPECT_EQ(XMLSETUTF8(closed), QUILLMAR_ERR_NO_TREE);
  EXPECT_EQ(XMLTRAVERSE(closed), QUILLMAR_ERR_NO_TREE);
  EXPECT_EQ(XMLCLOSETREE(closed), QUILLMAR_ERR_NO_TREE);
  EXPECT_EQ(XMLGETELEMENT(closed, 1, "r"), 0u);
  EXPECT_EQ(XMLGETCHILD(closed, 0, "d"), 0u);
  EXPECT_EQ(XMLCHILDELEMENT(closed, 1), 0u);
  EXPECT_EQ(XMLNEXTELEMENT(closed, 1), 0u);
  EXPECT_EQ(XMLGETELEMENTNAME(closed, 1, name_out), 0u);
  EXPECT_STREQ(name_out, "untouched");
  EXPECT_EQ(XMLGETATTRIB(closed, 1, "d"), 0u);
  EXPECT_EQ(XMLGETELTDATA(closed, 1, "d"), 0u);
  EXPECT_EQ(XMLGETNEXTELTDATA(closed), 0u);
  EXPECT_EQ(XMLADDATTRIBUTE(closed, 1, 1, "a", "1"), 0u);
  EXPECT_EQ(XMLADDCHILDELMNT(closed, 1, QUILLMAR_DATA, 1, "d", "y"), 0u);
  EXPECT_EQ(XMLINSCHILDELMNT(closed, 1, QUILLMAR_DATA, 1, "d", "y"), 0u);
  EXPECT_EQ(XMLDELELEMENTS(closed, 0, "d"), 0u);
  EXPECT_EQ(XMLGETCHILD(live, 0, "d"), 0u);  // d is DATA: a search passes over it, and it is still there
  EXPECT_NE(XMLGETELTDATA(live, 1, "d"), 0u);
  EXPECT_EQ(next_node(live), records);
  EXPECT_EQ(qm::tree_of(live)->utf8, 0u);
  // With no tree current, the entries that take none find nothing.
  ASSERT_EQ(XMLCLOSETREE(live), 0u);
  EXPECT_EQ(XMLFINDIT(1), QUILLMAR_ERR_NO_TREE);
  EXPECT_EQ(XMLFINDITNONAME(1), QUILLMAR_ERR_NO_TREE);
  EXPECT_EQ(XMLWRITEELEMENT(1, 0), QUILLMAR_NO);
}

// An offset inside a record, or past the last one, designates no node and
// ends a chain: a record read across two records would give links that can
// lead round in a cycle (a search that never ends was found that way).
TEST_F(Limits, OffsetsInsideRecordsDesignateNothing) {
  uint16_t heap;
  const uint32_t tree = XMLCREATE(&heap);
  const uint32_t root = XMLINSCHILDELMNT(tree, 0, QUILLMAR_ELEMENT, 0, "r", nullptr);
  XMLADDATTRIBUTE(tree, root, 1, "a", "1");
  const uint32_t e = XMLADDCHILDELMNT(tree, root, QUILLMAR_ELEMENT, 0, "e", nullptr);
  XMLADDCHILDELMNT(tree, e, QUILLMAR_DATA, 1, "d", "x");
  XMLADDCHILDELMNT(tree, root, QUILLMAR_ELEMENT, 0, "f", nullptr);
  ASSERT_EQ(save("before.xml", tree), 0u);
  const uint32_t end = next_node(tree);
  char name_out[QUILLMAR_NAME_MAX + 1];
  for (uint32_t at = 2; at < end + 2 * QUILLMAR_RECORD_SIZE; ++at) {
    if ((at < end && (at - 1) % QUILLMAR_RECORD_SIZE == 0) || at == end) continue;  // next_node makes an unlinked node
    SCOPED_TRACE(at);
    EXPECT_EQ(XMLGETELEMENTNAME(tree, at, name_out), 0u);
    EXPECT_EQ(XMLCHILDELEMENT(tree, at), 0u);
    EXPECT_EQ(XMLNEXTELEMENT(tree, at), 0u);
    EXPECT_EQ(XMLGETELEMENT(tree, at, "f"), 0u);
    EXPECT_EQ(XMLGETCHILD(tree, at, "f"), 0u);
    EXPECT_EQ(XMLGETATTRIB(tree, at, "a"), 0u);
    EXPECT_EQ(XMLGETELTDATA(tree, at, "d"), 0u);
    EXPECT_EQ(XMLADDATTRIBUTE(tree, at, 1, "b", "2"), 0u);
    EXPECT_EQ(XMLADDCHILDELMNT(tree, at, QUILLMAR_ELEMENT, 0, "g", nullptr), 0u);
    EXPECT_EQ(XMLINSCHILDELMNT(tree, at, QUILLMAR_DATA, 1, "h", "y"), 0u);
    EXPECT_EQ(XMLDELELEMENTS(tree, at, "e"), 0u);
    // A record read there would pass the last record: the search says so.
    EXPECT_EQ(XMLFINDITNONAME(at) != 0, at + QUILLMAR_RECORD_SIZE > end);
    EXPECT_FALSE(qm::ctx().search_found);
    EXPECT_EQ(next_node(tree), end);
  }
  ASSERT_EQ(save("after.xml", tree), 0u);
  EXPECT_EQ(qmtest::read_file(dir.path("after.xml")), qmtest::read_file(dir.path("before.xml")));
  XMLCLOSETREE(tree);
}

// Heap ids run out at 65535 and are reused oldest first: trees keep being
// made long after that many have been opened and closed.
TEST_F(Limits, SeventyThousandTreesOpenedAndClosedInTurn) {
  uint32_t made = 0;
  for (int i = 0; i < 70000; ++i) {
    uint16_t heap;
    const uint32_t tree = XMLCREATE(&heap);
    made += tree != 0 && heap != 0;
    XMLCLOSETREE(tree);
  }
  EXPECT_EQ(made, 70000u);
}

// 300 MB of character data in one element: loaded, read, saved, reloaded.
TEST_F(Limits, AThreeHundredMegabyteTextValue) {
  const char* large = std::getenv("QUILLMAR_LARGE_TESTS");
  if (large == nullptr || std::strcmp(large, "1") != 0) GTEST_SKIP() << "set QUILLMAR_LARGE_TESTS=1 to run it (about 600 MB of memory)";
  constexpr uint32_t kSize = 300u * 1000 * 1000;
  {
    std::string doc = "<r><v>";
    doc.append(kSize, 'x');
    doc += "</v></r>";
    qmtest::write_file(dir.path("big.xml"), doc);
  }
  const uint32_t tree = load("big.xml");
  ASSERT_NE(tree, 0u);
  const uint32_t text = XMLGETELTDATA(tree, 1, "v");
  ASSERT_NE(text, 0u);
  uint8_t length[4];
  ASSERT_EQ(quillmar_heap_read(qm::tree_of(tree)->text_heap, text, 4, length), 0u);
  EXPECT_EQ(uint32_t{length[0]} | uint32_t{length[1]} << 8 | uint32_t{length[2]} << 16 | uint32_t{length[3]} << 24, kSize);
  ASSERT_EQ(save("big-saved.xml", tree), 0u);
  XMLCLOSETREE(tree);
  const uint32_t reloaded = load("big-saved.xml");
  ASSERT_NE(reloaded, 0u);
  EXPECT_EQ(qmtest::heap_text(qm::tree_of(reloaded)->text_heap, XMLGETELTDATA(reloaded, 1, "v")).size(), kSize);
  XMLCLOSETREE(reloaded);
}

}  // namespace
