// The platform's own file routines when the disk fills up at any point of a
// save, and when the folder cannot be written: the save reports it and the
// old file stays as it was, with nothing left beside it.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>

#include "quillmar.h"
#include "store/tree.h"
#include "support.h"

namespace {

#if !defined(_WIN32)

std::string state_document() {
  std::string doc = "<state version=\"3\">\n";
  for (int i = 0; i < 600; ++i)
    doc += "<bp file=\"src/f" + std::to_string(i) + ".c\" line=\"" + std::to_string(i) + "\"><cond>x &lt; 3</cond></bp>\n";
  return doc + "</state>\n";
}

size_t entries(const std::string& dir) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

struct PlatformFiles : ::testing::Test {
  qmtest::TempDir dir;
  uint32_t tree = 0;
  std::string saved;  // what a save writes when nothing fails
  void SetUp() override {
    QUILLMAR('n');
    qmtest::write_file(dir.path("doc.xml"), state_document());
    uint16_t heap;
    tree = XMLLOAD(dir.path("doc.xml").c_str(), &heap);
    ASSERT_NE(tree, 0u);
    ASSERT_EQ(XMLSAVE(dir.path("first.xml").c_str(), tree), 0u);
    saved = qmtest::read_file(dir.path("first.xml"));
    std::filesystem::remove(dir.path("first.xml"));
  }
  void TearDown() override { XMLCLOSETREE(tree); }
};

// A file-size limit stands for a disk that fills up after `limit` bytes;
// every limit from nothing to one byte short of the file is tried on a
// grid, and around each 4 KiB boundary.
TEST_F(PlatformFiles, ADiskThatFillsUpAtAnyPointLeavesTheOldFile) {
  ASSERT_GT(saved.size(), 16000u);
  std::vector<size_t> limits = {0, 1, saved.size() - 1};
  for (size_t at = 4096; at < saved.size(); at += 4096)
    for (size_t near : {at - 1, at, at + 1}) limits.push_back(near);
  for (size_t at = 97; at < saved.size(); at += saved.size() / 25) limits.push_back(at);
  const std::string target = dir.path("state.xml");
  rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  for (size_t limit : limits) {
    SCOPED_TRACE(limit);
    qmtest::write_file(target, "old contents");
    rlimit small = old_limit;
    small.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const uint32_t status = XMLSAVE(target.c_str(), tree);
    setrlimit(RLIMIT_FSIZE, &old_limit);
    EXPECT_NE(status, 0u);
    EXPECT_EQ(qmtest::read_file(target), "old contents");
    EXPECT_EQ(entries(dir.dir()), 2u);  // doc.xml and state.xml: no temporary left
  }
  signal(SIGXFSZ, old_handler);
  EXPECT_EQ(XMLSAVE(target.c_str(), tree), 0u);  // and with room it saves
  EXPECT_EQ(qmtest::read_file(target), saved);
}

// Failures a child process found, one bit each; 0x80 when it could not set
// up its mounts (no privilege), 0x40 when unshare was refused.
enum : int { kFullStatus = 1, kFullOldFile = 2, kFullLeftovers = 4, kRoStatus = 8, kRoOldFile = 16, kRoLeftovers = 32 };

// In a mount namespace of its own: a 32 KiB tmpfs that the save cannot fit
// in, then the same folder mounted read-only.
int save_on_small_and_readonly_mounts(uint32_t tree, const std::string& folder) {
  if (unshare(CLONE_NEWNS) != 0) return 0x40;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 0x80;
  if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=32k") != 0) return 0x80;
  const std::string target = folder + "/state.xml";
  int failures = 0;
  qmtest::write_file(target, "old contents");
  if (XMLSAVE(target.c_str(), tree) == 0) failures |= kFullStatus;
  if (qmtest::read_file(target) != "old contents") failures |= kFullOldFile;
  if (entries(folder) != 1) failures |= kFullLeftovers;
  if (mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return 0x80;
  if (XMLSAVE(target.c_str(), tree) != QUILLMAR_ERR_FILE_CREATE) failures |= kRoStatus;
  if (qmtest::read_file(target) != "old contents") failures |= kRoOldFile;
  if (entries(folder) != 1) failures |= kRoLeftovers;
  return failures;
}

TEST_F(PlatformFiles, AFullFileSystemAndAReadOnlyFolder) {
  ASSERT_GT(saved.size(), 32u * 1024);
  const std::string folder = dir.path("mnt");
  std::filesystem::create_directory(folder);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(save_on_small_and_readonly_mounts(tree, folder));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  const int failures = WEXITSTATUS(status);
  if (failures >= 0x40) GTEST_SKIP() << "no mount namespace here (needs root): " << failures;
  EXPECT_EQ(failures & kFullStatus, 0) << "a save onto a full file system reported success";
  EXPECT_EQ(failures & kFullOldFile, 0) << "the full file system's old file changed";
  EXPECT_EQ(failures & kFullLeftovers, 0) << "a temporary file was left on the full file system";
  EXPECT_EQ(failures & kRoStatus, 0) << "a save into a read-only folder did not fail at create";
  EXPECT_EQ(failures & kRoOldFile, 0) << "the read-only folder's file changed";
  EXPECT_EQ(failures & kRoLeftovers, 0) << "something was left in the read-only folder";
}

// A folder without write permission stops nobody running as root (who is
// tested on a read-only mount above); for anyone else it fails the create.
TEST_F(PlatformFiles, AFolderWithoutWritePermission) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into any folder; see AFullFileSystemAndAReadOnlyFolder";
  const std::string folder = dir.path("locked");
  std::filesystem::create_directory(folder);
  const std::string target = folder + "/state.xml";
  qmtest::write_file(target, "old contents");
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  const uint32_t status = XMLSAVE(target.c_str(), tree);
  chmod(folder.c_str(), 0755);
  EXPECT_EQ(status, QUILLMAR_ERR_FILE_CREATE);
  EXPECT_EQ(qmtest::read_file(target), "old contents");
  EXPECT_EQ(entries(folder), 1u);
}

#endif

}  // namespace
