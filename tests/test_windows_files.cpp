// The platform's file routines on Windows: what a save does to the file it
// replaces, and which files it refuses.
#if defined(_WIN32)
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "file_calls.h"
#include "platform/file_provider.h"
#include "quillmar.h"
#include "quillmar.hpp"
#include "support.h"

namespace {

using qmtest::read_at;
using qmtest::write_at;

uint32_t save(const std::string& path, const std::string& bytes) {
  const qm::FileRoutines r = qm::native_routines();
  uint32_t handle = 0;
  uint32_t status = qm::file_create(r, path.c_str(), &handle);
  if (status != 0) return status;
  status = write_at(r, handle, 0, bytes);
  const uint32_t closed = qm::file_close(r, &handle);
  return status != 0 ? status : closed;
}

using qmtest::names_in;

TEST(WindowsFiles, AReadOnlyTargetIsRefusedAtCreateAndKept) {
  qmtest::TempDir dir;
  const std::string path = dir.path("state.xml");
  qmtest::write_file(path, "old");
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(save(path, "new"), QUILLMAR_ERR_FILE_CREATE);
  EXPECT_EQ(qmtest::read_file(path), "old");
  EXPECT_EQ(names_in(dir.dir()), std::vector<std::string>{"state.xml"});
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(WindowsFiles, AWriteTheSystemRefusesLeavesTheOldFileAndNoTemporary) {
  qmtest::TempDir dir;
  const std::string path = dir.path("state.xml");
  qmtest::write_file(path, "old");
  const qm::FileRoutines r = qm::native_routines();
  uint32_t handle = 0;
  ASSERT_EQ(qm::file_create(r, path.c_str(), &handle), 0u);
  EXPECT_EQ(write_at(r, handle, 0, "new"), 0u);
  EXPECT_EQ(write_at(r, handle, 0x7FFFFFFFFFFF0000ull, "x"), QUILLMAR_ERR_FILE_WRITE);  // past any file's end
  EXPECT_EQ(qm::file_close(r, &handle), QUILLMAR_ERR_FILE_WRITE);
  EXPECT_EQ(qmtest::read_file(path), "old");
  EXPECT_EQ(names_in(dir.dir()), std::vector<std::string>{"state.xml"});
}

TEST(WindowsFiles, TheReplacementKeepsTheHiddenAttributeAndBackslashPathsWork) {
  qmtest::TempDir dir;
  std::string path = dir.path("state.xml");
  for (char& c : path) c = c == '/' ? '\\' : c;
  qmtest::write_file(path, "old");
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_EQ(save(path, "new"), 0u);
  EXPECT_EQ(qmtest::read_file(path), "new");
  const DWORD attributes = GetFileAttributesA(path.c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(names_in(dir.dir()), std::vector<std::string>{"state.xml"});
}

// CreateFile does not wait on a pipe (a busy one fails at once), and the
// type of what it opened is checked before anything is read.
TEST(WindowsFiles, DevicesPipesAndFoldersAreNeitherOpenedNorReplaced) {
  qmtest::TempDir dir;
  const qm::FileRoutines r = qm::native_routines();
  const std::string pipe = "\\\\.\\pipe\\quillmar-test-" + std::to_string(GetCurrentProcessId());
  HANDLE server = CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, PIPE_UNLIMITED_INSTANCES, 4096,
                                   4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  uint32_t handle = 0;
  for (const std::string& name : std::vector<std::string>{"NUL", "CON", pipe, dir.dir(), dir.dir() + "\\"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(qm::file_create(r, name.c_str(), &handle), QUILLMAR_ERR_FILE_CREATE);
    EXPECT_EQ(qm::file_open(r, name.c_str(), &handle), QUILLMAR_ERR_FILE_OPEN);
  }
  CloseHandle(server);
  EXPECT_TRUE(names_in(dir.dir()).empty());
}

// Whether a file open elsewhere may be replaced depends on the Windows
// version (Wine refuses); either way the reader goes on reading the old
// bytes, the file is whole and no temporary is left behind.
TEST(WindowsFiles, ASaveOverAFileBeingReadReplacesItWholeOrNotAtAll) {
  qmtest::TempDir dir;
  const std::string path = dir.path("state.xml");
  qmtest::write_file(path, "old bytes");
  const qm::FileRoutines r = qm::native_routines();
  uint32_t reader = 0;
  ASSERT_EQ(qm::file_open(r, path.c_str(), &reader), 0u);
  const uint32_t saved = save(path, "new");
  EXPECT_TRUE(saved == 0 || saved == QUILLMAR_ERR_FILE_CLOSE) << saved;
  EXPECT_EQ(qmtest::read_file(path), saved == 0 ? "new" : "old bytes");
  EXPECT_EQ(names_in(dir.dir()), std::vector<std::string>{"state.xml"});
  char buf[9] = {};
  EXPECT_EQ(read_at(r, reader, 0, buf, 9), 0u);
  EXPECT_EQ(std::string(buf, 9), "old bytes");
  EXPECT_EQ(qm::file_close(r, &reader), 0u);
}

// Windows does not say where a dangling link leads but through the link's
// raw reparse data, so a save through one is refused and the link stays.
TEST(WindowsFiles, ADanglingLinkIsRefusedAndStays) {
  qmtest::TempDir dir;
  const std::string link = dir.path("state.xml"), missing = dir.path("missing.xml");
  // Wine 8 reports success and makes no link, and hides a dangling link
  // made on the Unix side: a save there replaces it, as on Linux before.
  if (!CreateSymbolicLinkA(link.c_str(), missing.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) ||
      GetFileAttributesA(link.c_str()) == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "no symbolic links here";
  EXPECT_EQ(save(link, "new"), QUILLMAR_ERR_FILE_CREATE);
  const DWORD attributes = GetFileAttributesA(link.c_str());
  EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_EQ(names_in(dir.dir()), std::vector<std::string>{"state.xml"});
}

TEST(WindowsFiles, NamesAreInTheAnsiCodePage) {
  if (GetACP() != 1252) GTEST_SKIP() << "the ANSI code page is " << GetACP();
  qmtest::TempDir dir;
  const std::string path = dir.path("\xE9t\xE9.xml");  // "ete" with two acute accents, in code page 1252
  ASSERT_EQ(save(path, "saved"), 0u);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(dir.dir()) / L"\u00E9t\u00E9.xml"));
}

// quillmar_load, and so the C++ interface, takes a UTF-8 file name; XMLLOAD
// an ANSI one, in which the name has no form.
TEST(WindowsFiles, AUtf8FileNameOutsideTheAnsiCodePageLoadsAndIsWrittenBack) {
  qmtest::TempDir dir;
  const std::string name = dir.path("\xE6\x95\xB0\xE6\x8D\xAE.xml");  // 数据.xml
  const std::filesystem::path wide = std::filesystem::u8path(name);
  {
    std::FILE* f = _wfopen(wide.c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    std::fputs("<r><v>1</v></r>", f);
    std::fclose(f);
  }
  QUILLMAR('n');
  auto tree = quillmar::Tree::load(name);
  ASSERT_TRUE(tree) << tree.error();
  quillmar::Node v = tree.root().child("v");
  EXPECT_EQ(v.text(), "1");
  EXPECT_TRUE(v.set_value("2"));
  // Written back as the C++ interface makes it, and loaded again by name.
  const std::string saved = tree.to_string();
  ASSERT_FALSE(saved.empty());
  {
    std::FILE* f = _wfopen(wide.c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(saved.data(), 1, saved.size(), f);
    std::fclose(f);
  }
  auto again = quillmar::Tree::load(name);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again.root().child("v").text(), "2");
  uint16_t heap;
  EXPECT_EQ(XMLLOAD(name.c_str(), &heap), 0u);
}

}  // namespace
#endif
