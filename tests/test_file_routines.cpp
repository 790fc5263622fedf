// The byte-stream routines: the platform's own on ordinary files (atomic
// replace on save), a host's registered routines, and the fatal stop when a
// needed routine is missing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "frame/context.h"
#include "platform/bytes.h"
#include "platform/file_provider.h"
#include "platform/native_files.h"
#include "quillmar.h"
#include "support.h"

namespace {

struct Transfer {
  uint8_t offset[8] = {};
  uint8_t count[4] = {};
  uint8_t flags = 0;
  Transfer(uint64_t off, uint32_t n, uint8_t f = 0) : flags(f) {
    qm::store_be64(offset, off);
    qm::store_be32(count, n);
  }
};

uint32_t write_at(const qm::FileRoutines& r, uint32_t handle, uint64_t offset, const std::string& bytes) {
  Transfer t(offset, static_cast<uint32_t>(bytes.size()));
  return qm::file_write(r, &handle, t.offset, t.count, &t.flags, bytes.data());
}

TEST(FileName, EndsAtNulOr265BytesWithTrailingSpacesTrimmed) {
  EXPECT_EQ(qm::file_name_of("a.xml"), "a.xml");
  EXPECT_EQ(qm::file_name_of("a.xml   "), "a.xml");
  std::string field(300, 'x');
  field[270] = '\0';
  EXPECT_EQ(qm::file_name_of(field.c_str()), std::string(265, 'x'));
  std::string padded = "dir/b.xml" + std::string(256, ' ');
  EXPECT_EQ(qm::file_name_of(padded.c_str()), "dir/b.xml");
}

TEST(NativeFiles, OpenQueriesTheSizeAndReadsBlocks) {
  qmtest::TempDir dir;
  const std::string path = dir.path("in.xml");
  qmtest::write_file(path, "0123456789");
  const qm::FileRoutines r = qm::native_routines();
  uint32_t handle = 0;
  ASSERT_EQ(qm::file_open(r, path.c_str(), &handle), 0u);
  Transfer size(0, 0, 128);
  ASSERT_EQ(qm::file_read(r, &handle, size.offset, size.count, &size.flags, nullptr), 0u);
  EXPECT_EQ(qm::load_be64(size.offset), 10u);
  char buf[8] = {};
  Transfer block(4, 6);
  ASSERT_EQ(qm::file_read(r, &handle, block.offset, block.count, &block.flags, buf), 0u);
  EXPECT_EQ(std::string(buf, 6), "456789");
  Transfer past(8, 4);
  EXPECT_EQ(qm::file_read(r, &handle, past.offset, past.count, &past.flags, buf), QUILLMAR_ERR_FILE_READ);
  EXPECT_EQ(qm::file_close(r, &handle), 0u);
  EXPECT_EQ(qm::file_close(r, &handle), QUILLMAR_ERR_FILE_HANDLE);

  EXPECT_EQ(qm::file_open(r, dir.path("missing.xml").c_str(), &handle), QUILLMAR_ERR_FILE_OPEN);
  EXPECT_EQ(qm::file_open(r, dir.dir().c_str(), &handle), QUILLMAR_ERR_FILE_OPEN);  // a folder
}

TEST(NativeFiles, ASaveReplacesTheTargetOnlyWhenClosedAfterGoodWrites) {
  qmtest::TempDir dir;
  const std::string path = dir.path("state.xml");
  qmtest::write_file(path, "old contents");
#if !defined(_WIN32)
  chmod(path.c_str(), 0640);
#endif
  const qm::FileRoutines r = qm::native_routines();

  uint32_t handle = 0;
  ASSERT_EQ(qm::file_create(r, path.c_str(), &handle), 0u);
  EXPECT_EQ(write_at(r, handle, 0, "new "), 0u);
  EXPECT_EQ(qmtest::read_file(path), "old contents");  // nothing visible before close
  EXPECT_EQ(write_at(r, handle, 4, "lines\r\n"), 0u);
  ASSERT_EQ(qm::file_close(r, &handle), 0u);
  EXPECT_EQ(qmtest::read_file(path), "new lines\r\n");
#if !defined(_WIN32)  // Windows: test_windows_files.cpp
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
#endif

  // A write to an unknown handle is refused without touching the open save;
  // a save of no bytes then replaces the target with an empty file.
  ASSERT_EQ(qm::file_create(r, path.c_str(), &handle), 0u);
  EXPECT_EQ(write_at(r, handle + 100, 0, "x"), QUILLMAR_ERR_FILE_HANDLE);
  ASSERT_EQ(qm::file_close(r, &handle), 0u);
  EXPECT_EQ(qmtest::read_file(path), "");

  EXPECT_NE(qm::file_create(r, dir.path("no/such/folder.xml").c_str(), &handle), 0u);
  EXPECT_NE(qm::file_create(r, dir.dir().c_str(), &handle), 0u);
}

uint32_t opens = 0;
uint32_t QUILLMAR_CALL counting_open(const char*, uint8_t* access, uint8_t* deny, uint8_t* device, uint32_t* out) {
  ++opens;
  EXPECT_EQ(*access, 1);
  EXPECT_EQ(*deny, 1);
  EXPECT_EQ(*device, 0);
  *out = 42;
  return 0;
}

TEST(HostRoutines, RegisteredRoutinesAreChosenByQuillmarY) {
  EXPECT_NE(quillmar_register_routine("open-bs", reinterpret_cast<void*>(&counting_open)), 0u);
  EXPECT_NE(quillmar_register_routine(nullptr, reinterpret_cast<void*>(&counting_open)), 0u);
  ASSERT_EQ(quillmar_register_routine("open-bs-file", reinterpret_cast<void*>(&counting_open)), 0u);
  QUILLMAR('y');
  uint32_t handle = 0;
  opens = 0;
  EXPECT_EQ(qm::file_open(qm::ctx().files, "x", &handle), 0u);
  EXPECT_EQ(opens, 1u);
  EXPECT_EQ(handle, 42u);
  ASSERT_EQ(quillmar_register_routine("open-bs-file", nullptr), 0u);
  QUILLMAR('n');
}

TEST(HostRoutinesDeathTest, AMissingRoutineStopsTheProcessWith198) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        QUILLMAR('y');  // this test program exports no routines
        uint32_t handle = 0;
        qm::file_create(qm::ctx().files, "x", &handle);
      },
      testing::ExitedWithCode(198), "fatal error 198: the file routine \"create-bs-file\" was not found");
}

}  // namespace

#if !defined(_WIN32)  // Windows: test_windows_files.cpp
namespace {

TEST(NativeFiles, OnlyRegularFilesAreReplacedAndLinksKeepPointingAtTheSave) {
  qmtest::TempDir dir;
  const qm::FileRoutines r = qm::native_routines();
  uint32_t handle = 0;
  EXPECT_EQ(qm::file_create(r, "/dev/null", &handle), QUILLMAR_ERR_FILE_CREATE);

  const std::string real = dir.path("real.xml"), link = dir.path("link.xml");
  qmtest::write_file(real, "old");
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  ASSERT_EQ(qm::file_create(r, link.c_str(), &handle), 0u);
  ASSERT_EQ(write_at(r, handle, 0, "new"), 0u);
  ASSERT_EQ(qm::file_close(r, &handle), 0u);
  EXPECT_EQ(qmtest::read_file(real), "new");
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

}  // namespace
#endif
