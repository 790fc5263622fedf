// A save through the platform's own file routines: the target is replaced
// only by a complete file, and a save that fails leaves the old one.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#endif

#include <filesystem>
#include <string>

#include "store/names.h"
#include "store/records.h"
#include "store/tree.h"
#include "support.h"
#include "test_save_support.h"

namespace {

using namespace qmtest;

struct SaveFiles : ::testing::Test {
  qmtest::TempDir dir;
  uint32_t tree = 0;
  void SetUp() override {
    QUILLMAR('n');
    tree = new_tree();
    std::vector<Node> rows;
    for (int i = 0; i < 20000; ++i) rows.push_back(D("row", std::string(40, 'a' + i % 26)));
    build(E("r", {A("v", "2"), E("rows", rows)}));
  }
  void TearDown() override { XMLCLOSETREE(tree); }
  size_t entries() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir.dir()), {}));
  }
};

TEST_F(SaveFiles, TheFileHoldsWhatTheRoutinesWereGiven) {
  const std::string path = dir.path("state.xml");
  qmtest::write_file(path, "old");
  ASSERT_EQ(XMLSAVE(path.c_str(), tree), 0u);
  const std::string expected = save_recorded(tree);
  QUILLMAR('n');
  EXPECT_EQ(qmtest::read_file(path), expected);
  EXPECT_EQ(entries(), 1u);
}

TEST_F(SaveFiles, ATargetThatIsAFolderFailsAtCreate) {
  const std::string folder = dir.path("sub");
  std::filesystem::create_directory(folder);
  EXPECT_EQ(XMLSAVE(folder.c_str(), tree), QUILLMAR_ERR_FILE_CREATE);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(XMLSAVE(dir.path("missing/state.xml").c_str(), tree), QUILLMAR_ERR_FILE_CREATE);
}

// A loaded root whose name is empty would be saved as "</>": the save is
// refused and the old file stays.  (No document loads so now; the name is
// made empty in the tree itself.)
TEST_F(SaveFiles, ALoadedRootWithoutANameIsNotSaved) {
  const std::string in = dir.path("in.xml"), path = dir.path("state.xml");
  qmtest::write_file(in, "<r/>");
  qmtest::write_file(path, "old");
  uint16_t heap;
  const uint32_t loaded = XMLLOAD(in.c_str(), &heap);
  ASSERT_NE(loaded, 0u);
  qm::Tree& t = *qm::tree_of(loaded);
  const uint8_t none = 0;
  qm::NameLookup empty;
  ASSERT_EQ(qm::names_intern_hashed(t.name_slots, &none, 0, qm::name_hash(&none, 0), empty), 0u);
  qm::NodeRecord root;
  qm::read_node(t, 1, root);
  root.name_slot = empty.slot;
  ASSERT_EQ(qm::write_node(t, 1, root), 0u);
  EXPECT_EQ(XMLSAVE(path.c_str(), loaded), QUILLMAR_ERR_NAME);
  EXPECT_EQ(qmtest::read_file(path), "old");
  EXPECT_EQ(entries(), 2u);
  XMLCLOSETREE(loaded);
}

#if !defined(_WIN32)
// Writes past a file-size limit fail as on a full disk.
TEST_F(SaveFiles, AFailedWriteLeavesTheOldFileIntact) {
  const std::string path = dir.path("state.xml");
  qmtest::write_file(path, "old contents");
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const uint32_t status = XMLSAVE(path.c_str(), tree);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);
  EXPECT_EQ(status, QUILLMAR_ERR_FILE_WRITE);
  EXPECT_EQ(qmtest::read_file(path), "old contents");
  EXPECT_EQ(entries(), 1u);  // no temporary file left behind
}
#endif

}  // namespace
