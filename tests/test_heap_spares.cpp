// The blocks of a closed tree's heaps, kept for the next load: taken by a
// load they fit, which then builds the same tree as into fresh memory, and
// freed by any next load, so that none outlives it.
#include <gtest/gtest.h>

#include <string>

#include "platform/heap_spares.h"
#include "test_load_host.h"

namespace {

using qmtest::LoadHost;

std::string large_document() {
  std::string doc = "<state>";
  for (int i = 0; doc.size() < 6000000; ++i)
    doc += "<module name=\"m" + std::to_string(i) + "\" base=\"0x10\"><path>C:\\bin\\m.dll</path></module>";
  return doc + "</state>";
}

TEST(HeapSpares, ALargeTreesBlocksServeTheNextLoadAndNoneOutlivesIt) {
  const std::string large = large_document();
  LoadHost host;
  qm::free_spare_blocks();

  uint32_t tree = host.load(large);
  ASSERT_NE(tree, 0u);
  const std::string fresh = LoadHost::records(tree);
  XMLCLOSETREE(tree);
  const size_t kept = qm::spare_block_bytes();
  EXPECT_GE(kept, 2 * (size_t{1} << 20));  // both heaps
  EXPECT_LE(kept, qm::kSpareMax);

  // Loaded into the kept blocks, whatever the last tree left in them.
  tree = host.load(large);
  ASSERT_NE(tree, 0u);
  EXPECT_EQ(qm::spare_block_bytes(), 0u);
  EXPECT_EQ(LoadHost::records(tree), fresh);
  XMLCLOSETREE(tree);

  // A small load has no use for them: they are freed.
  ASSERT_GT(qm::spare_block_bytes(), 0u);
  const std::string small = "<r a=\"1\">x<s b=\"2\"/>y</r>";
  tree = host.load(small);
  ASSERT_NE(tree, 0u);
  EXPECT_EQ(qm::spare_block_bytes(), 0u);
  const std::string small_fresh = LoadHost::records(tree);
  XMLCLOSETREE(tree);

  // A small tree's blocks serve the next small load, which builds the same
  // tree in them.
  EXPECT_GT(qm::spare_block_bytes(), 0u);
  EXPECT_LE(qm::spare_block_bytes(), 2 * qm::kSmallSpare);
  tree = host.load(small);
  ASSERT_NE(tree, 0u);
  EXPECT_EQ(qm::spare_block_bytes(), 0u);
  EXPECT_EQ(LoadHost::records(tree), small_fresh);
  XMLCLOSETREE(tree);
  qm::free_spare_blocks();
  EXPECT_EQ(qm::spare_block_bytes(), 0u);
}

}  // namespace
