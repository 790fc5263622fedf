// Heaps, trees and their handles, and the record primitives.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frame/context.h"
#include "platform/faults.h"
#include "platform/heap.h"
#include "quillmar.h"
#include "frame/tree_registers.h"
#include "store/node_record.h"
#include "store/tree.h"
#include "support.h"

namespace {

using qm::ctx;

TEST(Heap, WritesGrowReadsCheckTheWrittenExtent) {
  uint16_t id = 0, unused = 0;
  ASSERT_EQ(qm::heap_open(&id, &unused), 0u);
  ASSERT_NE(id, 0);
  // Three bytes at offset 10 make the written extent 13. The read of 13 bytes below just fits,
  // while 3 bytes from offset 11 would end at 14 and are refused as a whole.
  EXPECT_EQ(qm::heap_write(id, 10, 3, "abc"), 0u);
  char out[13];
  ASSERT_EQ(qm::heap_read(id, 0, 13, out), 0u);  // the gap before offset 10 reads as zeros
  EXPECT_EQ(std::string(out, 13), std::string(10, '\0') + "abc");
  std::memset(out, 'x', sizeof out);
  EXPECT_NE(qm::heap_read(id, 11, 3, out), 0u);  // one byte past the extent: nothing is copied
  EXPECT_EQ(std::string(out, 3), "xxx");
  EXPECT_NE(qm::heap_write(id, 0xFFFFFFFE, 2, "zz"), 0u);  // would pass 2^32 - 1
  // In 32 bits 0xFFFFFFFF + 2 wraps round to 1, which would look like a valid end. The bounds
  // check has to notice that.
  EXPECT_NE(qm::heap_read(id, 0xFFFFFFFF, 2, out), 0u);
  EXPECT_EQ(qm::heap_close(id), 0u);
  EXPECT_NE(qm::heap_read(id, 0, 1, out), 0u);
  EXPECT_NE(qm::heap_close(id), 0u);
  // Id 0 is never given to a heap. The 'x' still in out shows that the refused reads since the
  // memset copied nothing.
  EXPECT_NE(quillmar_heap_read(0, 0, 1, out), 0u);
  EXPECT_EQ(out[0], 'x');
}

// A closed heap's id is handed out again only after every other id has
// been: a host's stale id fails, and writes nothing, for as long as can be.
TEST(Heap, AStaleIdFailsUntilEveryOtherIdHasBeenUsed) {
  uint16_t heap;
  XMLCLOSETREE(XMLCREATE(&heap));
  uint32_t opened = 0;
  // Each tree opens two heaps, one for nodes and one for text, so both ids are compared and opened
  // grows by 2. The loop ends when the stale id turns up again as either of them.
  for (;;) {
    uint16_t id;
    const uint32_t tree = XMLCREATE(&id);
    ASSERT_NE(tree, 0u);
    const uint16_t node_heap = qm::tree_of(tree)->node_heap;
    uint8_t out[4] = {'x', 'x', 'x', 'x'};
    if (node_heap == heap || id == heap) {
      XMLCLOSETREE(tree);
      break;
    }
    opened += 2;
    // The stale id is probed once in 4096 opened heaps, that is every 2048 trees, to keep the long
    // loop quick.
    if (opened % 4096 == 0) {
      EXPECT_NE(quillmar_heap_read(heap, 0, 4, out), 0u);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "xxxx");
    }
    XMLCLOSETREE(tree);
  }
  // There are 65535 nonzero 16-bit ids, and 65534 without the stale one. Trees still open hold two
  // ids each, which cannot come round, so they are taken off the bound.
  EXPECT_GE(opened, 65534u - 2 * qm::trees_open());
}

TEST(Heap, ClosedIdsAreReusedOnlyAfterFreshOnes) {
  uint16_t a, b, c, unused;
  ASSERT_EQ(qm::heap_open(&a, &unused), 0u);
  ASSERT_EQ(qm::heap_open(&b, &unused), 0u);
  ASSERT_EQ(qm::heap_close(a), 0u);
  ASSERT_EQ(qm::heap_open(&c, &unused), 0u);
  // Closing a makes its id free, yet the next open has to pass over it.
  EXPECT_NE(c, a);  // a stale id held by a host must not name a new heap at once
  EXPECT_NE(c, b);
  qm::heap_close(b);
  qm::heap_close(c);
}

class TreeTest : public ::testing::Test {
 protected:
  void SetUp() override { QUILLMAR('n'); }
};

// The test of a record's offset by multiplication agrees with the
// remainder of a division everywhere, up to the largest offsets.
TEST(RecordOffset, IsWhereARecordStartsBelowTheTreesEnd) {
  const uint32_t end = 0xFFFFFFFF;
  for (uint64_t base : {uint64_t{0}, uint64_t{0x7FFFFF00}, uint64_t{0xFFFFF000}}) {
    for (uint32_t offset = static_cast<uint32_t>(base); offset <= base + 0xFFF && offset < end; ++offset) {
      const bool starts = offset != 0 && (offset - 1) % qm::kRecordSize == 0;
      ASSERT_EQ(qm::is_record_offset(offset, end), starts) << offset;
    }
  }
  EXPECT_TRUE(qm::is_record_offset(1, 12));
  EXPECT_FALSE(qm::is_record_offset(12, 12));  // next_node: nothing stored there yet
  EXPECT_FALSE(qm::is_record_offset(0xFFFFFFFF, 0xFFFFFFFF));
}

TEST_F(TreeTest, CreateGivesAnEmptyCurrentTree) {
  uint16_t heap = 0;
  const uint32_t tree = XMLCREATE(&heap);
  ASSERT_NE(tree, 0u);
  // The handle leaves the top bit clear, so it is also positive when held as a signed 32-bit
  // number.
  EXPECT_LT(tree, 0x80000000u);
  const qm::Tree* t = qm::tree_of(tree);
  ASSERT_NE(t, nullptr);
  // Both heaps are filled from offset 1, which leaves 0 free to mean no record or no text.
  EXPECT_EQ(t->next_node, 1u);
  EXPECT_EQ(t->next_text, 1u);
  EXPECT_EQ(t->utf8, 0);
  // The id handed to the caller is that of the text heap; the node heap has its own.
  EXPECT_EQ(heap, t->text_heap);
  EXPECT_NE(t->node_heap, t->text_heap);
  EXPECT_EQ(qm::names_count(), 0u);
  EXPECT_EQ(ctx().current_tree, tree);
  EXPECT_EQ(ctx().node_cursor, 1u);
  EXPECT_EQ(XMLCLOSETREE(tree), 0u);
}

TEST_F(TreeTest, TwoTreesHaveTheirOwnHeapsAndClosingTheOtherLeavesNoneCurrent) {
  uint16_t h1, h2;
  const uint32_t t1 = XMLCREATE(&h1);
  const uint32_t t2 = XMLCREATE(&h2);
  ASSERT_NE(t1, 0u);
  ASSERT_NE(t2, 0u);
  EXPECT_NE(t1, t2);
  EXPECT_NE(h1, h2);
  EXPECT_EQ(ctx().current_tree, t2);
  EXPECT_EQ(XMLCLOSETREE(t1), 0u);
  // t2 was current and is still open, but closing t1 clears the selection all the same. Code that
  // closes one tree and goes on with another has to select it again.
  EXPECT_EQ(ctx().current_tree, 0u);
  EXPECT_EQ(qm::tree_of(t1), nullptr);
  EXPECT_NE(qm::tree_of(t2), nullptr);
  EXPECT_EQ(XMLCLOSETREE(t2), 0u);
}

TEST_F(TreeTest, StaleAndMadeUpHandlesAreRefusedAndChangeNothing) {
  uint16_t heap;
  const uint32_t old = XMLCREATE(&heap);
  ASSERT_EQ(XMLCLOSETREE(old), 0u);
  const uint32_t fresh = XMLCREATE(&heap);  // may take the same slot, never the same handle
  ASSERT_NE(fresh, 0u);
  EXPECT_NE(fresh, old);
  // The values cover no handle, a closed one, made-up numbers, and neighbours of the live handle
  // that differ from it in the low bits or in a single high bit.
  for (uint32_t bad : {0u, old, 1u, 0xFFFFFFFFu, fresh + 1, fresh ^ 0x40000000u}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(XMLCLOSETREE(bad), QUILLMAR_ERR_NO_TREE);
    EXPECT_EQ(XMLTRAVERSE(bad), QUILLMAR_ERR_NO_TREE);
    // A refused call keeps the current tree, unlike a successful close.
    EXPECT_EQ(ctx().current_tree, fresh);
  }
  EXPECT_EQ(XMLCLOSETREE(fresh), 0u);
}

// A closed tree's handle stays refused while tens of thousands of trees are
// made after it: neither its slot nor its generation comes back soon.
TEST_F(TreeTest, AStaleHandleStaysRefusedWhileSeventyThousandTreesComeAndGo) {
  uint16_t heap;
  const uint32_t stale = XMLCREATE(&heap);
  ASSERT_EQ(XMLCLOSETREE(stale), 0u);
  // 70000 passes are more than the 65536 values of a 16-bit counter, so a handle told apart by
  // such a counter alone would have come back within the loop.
  for (int i = 0; i < 70000; ++i) {
    const uint32_t tree = XMLCREATE(&heap);
    ASSERT_NE(tree, stale) << "after " << i << " trees";
    ASSERT_EQ(XMLCLOSETREE(stale), QUILLMAR_ERR_NO_TREE) << "after " << i << " trees";
    ASSERT_EQ(XMLCLOSETREE(tree), 0u);
  }
}

TEST_F(TreeTest, AThousandTreesOpenAndClosedInAnyOrderLeaveNothing) {
  const uint32_t before = qm::trees_open();
  std::vector<uint32_t> trees;
  for (int i = 0; i < 1000; ++i) {
    uint16_t heap;
    trees.push_back(XMLCREATE(&heap));
    ASSERT_NE(trees.back(), 0u);
  }
  for (size_t i = 0; i < trees.size(); i += 2) EXPECT_EQ(XMLCLOSETREE(trees[i]), 0u);
  // Takes the odd indexes from 999 down to 1. The next step wraps the unsigned index to a huge
  // value, and i < trees.size() then ends the loop.
  for (size_t i = trees.size() - 1; i < trees.size(); i -= 2) EXPECT_EQ(XMLCLOSETREE(trees[i]), 0u);
  EXPECT_EQ(qm::trees_open(), before);
}

TEST_F(TreeTest, CreationThatRunsOutOfMemoryOrHeapsLeavesNothing) {
  const uint32_t before = qm::trees_open();
  for (qm::Fault fault : {qm::Fault::kMemAlloc, qm::Fault::kHeapOpen}) {
    // The fault is set for the first, second and third call of its kind in turn, so creation is
    // cut off at different stages. If it makes fewer such calls than nth, it succeeds and the tree
    // is simply closed.
    for (uint32_t nth = 1; nth <= 3; ++nth) {
      qm::fault_arm(fault, nth);
      // A marker value: after a failed creation it must still be there, as the heap id is stored
      // only on success.
      uint16_t heap = 0xBEEF;
      const uint32_t tree = XMLCREATE(&heap);
      // Disarmed before the checks, so that a fault not yet used up cannot hit the close or a
      // later test.
      qm::fault_disarm_all();
      if (tree != 0) {
        EXPECT_EQ(XMLCLOSETREE(tree), 0u);
      } else {
        EXPECT_EQ(heap, 0xBEEF);
      }
    }
  }
  EXPECT_EQ(qm::trees_open(), before);
}

TEST_F(TreeTest, RecordsSitElevenBytesApartAndTextEntriesArePrefixedByTheirLength) {
  uint16_t heap;
  const uint32_t tree = XMLCREATE(&heap);
  qm::Context& c = ctx();
  std::vector<uint32_t> offsets;
  for (int i = 0; i < 10; ++i) {
    c.node_buf = qm::NodeRecord{};
    c.node_buf.type = qm::kElement;
    ASSERT_EQ(qm::append_node_at_cursor(), 0u);
    // After an append, prev_node holds the offset of the record just written. Record i sits at 1 +
    // 11 * i, which gives 1, 12 and, for i = 9, 100.
    offsets.push_back(c.prev_node);
  }
  EXPECT_EQ(offsets[0], 1u);
  EXPECT_EQ(offsets[1], 12u);
  EXPECT_EQ(offsets[9], 100u);

  // An entry is a 4-byte length followed by its bytes. The empty text takes offsets 1 to 4, so
  // "abc" starts at 5, and its 4 + 3 bytes bring next_text to 12.
  ASSERT_EQ(qm::append_text(0, ""), 0u);
  EXPECT_EQ(c.text_cursor, 1u);
  ASSERT_EQ(qm::append_text(3, "abc"), 0u);
  EXPECT_EQ(c.text_cursor, 5u);
  EXPECT_EQ(c.tree->next_text, 12u);
  EXPECT_EQ(qmtest::heap_text(heap, 5), "abc");
  EXPECT_EQ(qmtest::heap_text(heap, 1), "");

  qm::NodeRecord r;
  // The failed read still leaves a defined record of zeros, so a caller that follows its next link
  // reaches 0, the end of a chain.
  EXPECT_NE(qm::read_node(5000, r), 0u);  // outside what was written: a zero record
  EXPECT_EQ(r.type, 0);
  EXPECT_EQ(r.next, 0u);
  // With its length prefix, a text of this size would go beyond 32-bit offsets.
  EXPECT_FALSE(qm::text_fits(0xFFFFFFFFu));
  XMLCLOSETREE(tree);
}

}  // namespace
