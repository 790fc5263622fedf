// How a load reads its file: through the selected routines, the size
// query, blocks of 4096 at increasing offsets and the close after the last;
// and what a failing open or read leaves behind (nothing).
#include <gtest/gtest.h>

#include <string>

#include "loader/load_report.h"
#include "platform/faults.h"
#include "platform/heap_spares.h"
#include "store/tree.h"
#include "support.h"
#include "test_load_host.h"

namespace {

using qmtest::LoadHost;

// A document of exactly `size` bytes: a root holding data.
std::string document_of_size(size_t size) {
  std::string doc = "<r>";
  doc += std::string(size - doc.size() - 4, 'x');
  return doc + "</r>";
}

// The records of a document loaded from memory; "" when it gives no tree.
std::string records_of(const std::string& doc) {
  LoadHost host;
  const uint32_t tree = host.load(doc);
  if (tree == 0) return "";
  std::string records = LoadHost::records(tree);
  XMLCLOSETREE(tree);
  return records;
}

TEST(LoadInput, ReadsTheSizeThenBlocksOf4096AndClosesAfterTheLast) {
  struct Case {
    size_t size;
    std::vector<uint32_t> blocks;
  };
  const Case cases[] = {{4096, {4096}}, {4097, {4096, 1}}, {10000, {4096, 4096, 1808}}, {8192, {4096, 4096}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    LoadHost host;
    const uint32_t tree = host.load(document_of_size(c.size));
    ASSERT_NE(tree, 0u);
    ASSERT_EQ(host.reads.size(), c.blocks.size() + 1);
    EXPECT_EQ(host.reads[0].flags, 128);  // the size query: offset 0, count 0
    EXPECT_EQ(host.reads[0].offset, 0u);
    EXPECT_EQ(host.reads[0].count, 0u);
    uint64_t offset = 0;
    for (size_t i = 0; i < c.blocks.size(); ++i) {
      EXPECT_EQ(host.reads[i + 1].flags, 0);
      EXPECT_EQ(host.reads[i + 1].offset, offset);
      EXPECT_EQ(host.reads[i + 1].count, c.blocks[i]);
      offset += c.blocks[i];
    }
    EXPECT_EQ(host.calls[qmtest::kOpen], 1u);
    EXPECT_EQ(host.calls[qmtest::kClose], 1u);
    EXPECT_EQ(host.reads_at_close, host.reads.size());
    EXPECT_EQ(qmtest::heap_text(qm::tree_of(tree)->text_heap, 1), std::string(c.size - 7, 'x'));
    XMLCLOSETREE(tree);
  }
}

// A routine that delivers fewer bytes than asked says how many in the
// count: it is asked for the rest, and nothing it did not deliver is read.
// A count of 0 is the end of the file: the document ends there.
TEST(LoadInput, AShortReadIsFollowedByTheRestAndACountOf0EndsTheFile) {
  std::string doc = "<list>";
  for (int i = 0; i < 400; ++i) doc += "<item n=\"" + std::to_string(i) + "\">text " + std::to_string(i) + "</item>";
  doc += "</list>";
  ASSERT_GT(doc.size(), 2 * 4096u);
  const std::string whole = records_of(doc);
  for (const uint32_t most : {1u, 7u, 1000u, 4095u}) {
    SCOPED_TRACE(most);
    LoadHost host;
    host.move_at_most = most;
    const uint32_t tree = host.load(doc);
    ASSERT_NE(tree, 0u);
    EXPECT_EQ(LoadHost::records(tree), whole);
    EXPECT_EQ(host.calls[qmtest::kClose], 1u);
    XMLCLOSETREE(tree);
  }
  for (const uint64_t end : {uint64_t{5000}, uint64_t{4096}, uint64_t{9000}}) {
    SCOPED_TRACE(end);
    LoadHost host;
    host.move_at_most = 1000;
    host.read_ends_at = end;
    const uint32_t tree = host.load(doc);
    ASSERT_NE(tree, 0u);
    EXPECT_EQ(LoadHost::records(tree), records_of(doc.substr(0, end)));
    EXPECT_EQ(host.calls[qmtest::kClose], 1u);
    XMLCLOSETREE(tree);
  }
}

TEST(LoadInput, TheCloseComesAsSoonAsTheLastBlockIsInBeforeTheParseEnds) {
  LoadHost host;
  std::string doc = "<r>";
  while (doc.size() < 4090) doc += "<a/>";
  doc += "<b/><c/><d/></r>";  // the last records come from the second block
  const uint32_t tree = host.load(doc);
  ASSERT_NE(tree, 0u);
  EXPECT_EQ(host.calls[qmtest::kClose], 1u);
  EXPECT_LT(host.node_cursor_at_close, qm::tree_of(tree)->next_node);
  XMLCLOSETREE(tree);
}

TEST(LoadInput, AnEmptyFileIsClosedAtTheEndAndGivesNoTree) {
  LoadHost host;
  uint16_t heap = 77;
  const uint32_t open_before = qm::trees_open();
  EXPECT_EQ(host.load("", &heap), 0u);
  EXPECT_EQ(host.reads.size(), 1u);  // the size query alone
  EXPECT_EQ(host.calls[qmtest::kClose], 1u);
  EXPECT_EQ(qm::trees_open(), open_before);
}

TEST(LoadInput, ContentAfterTheRootIsNotParsedButTheFileIsClosed) {
  LoadHost host;
  uint32_t tree = host.load("<r/><s/>" + std::string(9000, ' '));
  ASSERT_NE(tree, 0u);
  EXPECT_EQ(host.calls[qmtest::kClose], 1u);
  EXPECT_EQ(host.reads.size(), 2u);  // the size query and the first block: the rest is never wanted
  EXPECT_EQ(qm::tree_of(tree)->next_node, 12u);
  XMLCLOSETREE(tree);
  // White space after the root is read over, into the blocks after the
  // first, to tell whether anything follows it: here something does.
  tree = host.load("<r/>" + std::string(9000, ' ') + "<s/>");
  ASSERT_NE(tree, 0u);
  EXPECT_EQ(host.calls[qmtest::kClose], 1u);
  EXPECT_EQ(host.reads.size(), 4u);
  EXPECT_EQ(qm::tree_of(tree)->next_node, 12u);
  XMLCLOSETREE(tree);
  // A read that fails there costs the tree nothing.
  host.fail_read(3);
  tree = host.load("<r/>" + std::string(9000, ' ') + "<s/>");
  ASSERT_NE(tree, 0u);
  EXPECT_EQ(host.calls[qmtest::kClose], 1u);
  XMLCLOSETREE(tree);
}

TEST(LoadInput, AFailedOpenOrReadGivesNoTreeAndFreesEverything) {
  std::string doc = "<r>";
  while (doc.size() < 10000) doc += "<a x=\"1\">text</a>";
  doc += "</r>";
  const uint32_t open_before = qm::trees_open();
  {
    LoadHost host;
    host.fail_open();
    uint16_t heap = 77;
    EXPECT_EQ(host.load(doc, &heap), 0u);
    EXPECT_EQ(heap, 0u);  // LoadHost passes 0 in; the load did not write it
    EXPECT_EQ(host.calls[qmtest::kClose], 0u);
    EXPECT_EQ(qm::trees_open(), open_before);
    EXPECT_EQ(qm::ctx().current_tree, 0u);
  }
  for (uint32_t nth = 1; nth <= 4; ++nth) {  // the size query, then each of the three blocks
    SCOPED_TRACE(nth);
    LoadHost host;
    host.fail_read(nth);
    EXPECT_EQ(host.load(doc), 0u);
    EXPECT_EQ(host.reads.size(), nth);  // nothing is read after a failure
    EXPECT_EQ(host.calls[qmtest::kClose], 1u);
    EXPECT_EQ(qm::trees_open(), open_before);
    EXPECT_EQ(qm::ctx().current_tree, 0u);
    EXPECT_FALSE(qm::load_running());
  }
  LoadHost host;  // and the next load works
  const uint32_t tree = host.load(doc);
  EXPECT_NE(tree, 0u);
  XMLCLOSETREE(tree);
}

TEST(LoadInput, AHeapOrNameTableThatRunsOutFailsTheLoad) {
  std::string doc = "<r>";
  for (int i = 0; i < 2000; ++i) doc += "<n" + std::to_string(i) + " v=\"" + std::string(100, 'v') + "\"/>";
  doc += "</r>";
  const uint32_t open_before = qm::trees_open();
  const std::string want = records_of(doc);
  ASSERT_FALSE(want.empty());
  // A name entry that cannot be had (the first allocation is the tree's own;
  // the 2000 names fill 13 blocks of the table's).
  for (uint32_t nth : {2u, 3u, 8u, 13u}) {
    SCOPED_TRACE(nth);
    LoadHost host;
    qm::fault_arm(qm::Fault::kMemAlloc, nth);
    EXPECT_EQ(host.load(doc), 0u);
    qm::fault_disarm_all();
    EXPECT_EQ(qm::trees_open(), open_before);
    EXPECT_EQ(host.calls[qmtest::kClose], 1u);
  }
  // A heap that cannot grow, wherever that happens: no tree, or the whole one.
  int failed = 0;
  for (uint32_t nth = 1; nth <= 64; ++nth) {
    LoadHost host;
    qm::free_spare_blocks();  // the last tree's blocks would spare the heaps their growth
    qm::fault_arm(qm::Fault::kHeapGrow, nth);
    const uint32_t tree = host.load(doc);
    qm::fault_disarm_all();
    if (tree == 0) {
      ++failed;
      EXPECT_EQ(qm::trees_open(), open_before);
    } else {
      EXPECT_EQ(LoadHost::records(tree), want);
      XMLCLOSETREE(tree);
    }
  }
  EXPECT_GT(failed, 0);
}

TEST(LoadInput, ThePlatformsOwnFilesLoadTheSameTree) {
  qmtest::TempDir dir;
  const std::string doc = "<?xml version=\"1.0\"?>\r\n<r a=\"1\">\r\n  <b>text</b>\r\n" + std::string(5000, ' ') + "<c/></r>";
  qmtest::write_file(dir.path("doc.xml"), doc);
  const std::string want = records_of(doc);
  ASSERT_FALSE(want.empty());
  QUILLMAR('n');
  uint16_t heap = 0;
  const uint32_t tree = XMLLOAD(dir.path("doc.xml").c_str(), &heap);
  ASSERT_NE(tree, 0u);
  EXPECT_EQ(heap, qm::tree_of(tree)->text_heap);
  EXPECT_EQ(LoadHost::records(tree), want);
  XMLCLOSETREE(tree);
  const uint32_t open_before = qm::trees_open();
  EXPECT_EQ(XMLLOAD(dir.path("missing.xml").c_str(), &heap), 0u);
  EXPECT_EQ(XMLLOAD(dir.dir().c_str(), &heap), 0u);  // a folder is no file
  EXPECT_EQ(qm::trees_open(), open_before);
}

}  // namespace

namespace {

// Every kind of construct, and names and texts met again after it.
const std::string kEveryConstruct =
    "<?xml version=\"1.0\" encoding='utf-8'?><!DOCTYPE root [<!ENTITY e 'x>]'>]><!-- a - b -->"
    "<root\r\n attr=\"v&amp;al\tue\" other=\"&lt;&#9;&unknownreference\"><name_of_some_length>d\tat&gt;a</name_of_some_length>"
    "<c><![CDATA[x]y]]z\t]]></c><?pi stuff?><e/>tail<f>&quot;q</f><\xC3\xA9l\xC3\xA9ment k=\"\xE2\x82\xAC\"/>"
    "<g q='&#xE9;&#233;\"'>AT&T &nbsp;&#x4E2D;te<!-- c -->xt<?pi a?b?><![CDATA[s]]></g>"
    "<e attr=\"v&#32;\" other='w'/><f>&#65;</f><name_of_some_length>x</name_of_some_length></root>";

// The document with `shift` spaces after its declaration, which must stay
// its first bytes.
std::string shifted(const std::string& doc, size_t shift) {
  const size_t declaration = doc.find("?>") + 2;
  return doc.substr(0, declaration) + std::string(shift, ' ') + doc.substr(declaration);
}

TEST(LoadInput, EveryConstructReadsTheSameAcrossABlockBoundary) {
  // Spaces before the root leave no trace, so shifting the document by them
  // puts each of its bytes in turn at the end of the first block.
  const std::string& doc = kEveryConstruct;
  const std::string want = records_of(doc);
  ASSERT_FALSE(want.empty());
  LoadHost host;
  for (size_t shift = 4096 - doc.size() - 1; shift <= 4096; ++shift) {
    const uint32_t tree = host.load(shifted(doc, shift));
    ASSERT_NE(tree, 0u);
    EXPECT_EQ(LoadHost::records(tree), want) << "shift " << shift;
    XMLCLOSETREE(tree);
  }
}

// The platform's own routines read 256 KiB a block: the same across the end
// of one of those.
TEST(LoadInput, EveryConstructReadsTheSameAcrossALargeBlockOfThePlatformsFiles) {
  const std::string& doc = kEveryConstruct;
  const std::string want = records_of(doc);
  ASSERT_FALSE(want.empty());
  qmtest::TempDir dir;
  const std::string path = dir.path("doc.xml");
  QUILLMAR('n');
  constexpr size_t kBlock = 256 * 1024;
  for (size_t shift = kBlock - doc.size() - 1; shift <= kBlock; ++shift) {
    qmtest::write_file(path, shifted(doc, shift));
    uint16_t heap;
    const uint32_t tree = XMLLOAD(path.c_str(), &heap);
    ASSERT_NE(tree, 0u);
    EXPECT_EQ(LoadHost::records(tree), want) << "shift " << shift;
    XMLCLOSETREE(tree);
  }
}

}  // namespace
