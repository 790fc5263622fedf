// The byte-stream routines: the platform's own on ordinary files (atomic
// replace on save), a host's registered routines, and the fatal stop when a
// needed routine is missing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if !defined(_WIN32)
#include <signal.h>
#include <sys/wait.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "file_calls.h"
#include "frame/context.h"
#include "platform/bytes.h"
#include "platform/faults.h"
#include "platform/file_provider.h"
#include "platform/native_files.h"
#include "quillmar.h"
#include "support.h"

namespace {

using qmtest::Transfer;
using qmtest::write_at;

// A field of 265 bytes: the name ends at a NUL within it, or, in a field
// without one, where the padding spaces begin; a field with neither holds a
// name too long for it.
TEST(FileName, EndsAtANulOrAtThePaddingOfAFullField) {
  struct Case {
    std::string field;
    uint32_t status;
    std::string name;
  };
  const std::string x264(264, 'x');
  const Case cases[] = {
      {"a.xml", 0, "a.xml"},
      {"a.xml   ", 0, "a.xml"},
      {x264, 0, x264},                                      // the longest name, NUL-terminated
      {"dir/b.xml" + std::string(256, ' '), 0, "dir/b.xml"},  // a space-padded field without a NUL
      {x264 + " tail", 0, x264},                            // no NUL, but its 265th byte pads
      {std::string(265, ' '), 0, ""},
      {std::string(265, 'x'), QUILLMAR_ERR_FILE_NAME, ""},  // fills the field: it goes on beyond
      {std::string(313, 'x'), QUILLMAR_ERR_FILE_NAME, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field.size());
    std::string name = "unchanged";
    EXPECT_EQ(qm::file_name_of(c.field.c_str(), name), c.status);
    if (c.status == 0) {
      EXPECT_EQ(name, c.name);
    }
  }
}

// A path of 313 bytes has no NUL within the field: neither a save nor a load
// may act on the file its first 265 bytes name.
TEST(FileName, ANameLongerThanTheFieldIsRefusedByLoadAndSave) {
  qmtest::TempDir dir;
  std::string folder = dir.dir();
  while (folder.size() < 200) {
    folder += "/" + std::string(40, 'd');
    ASSERT_TRUE(std::filesystem::create_directory(folder));
  }
  const std::string path = folder + "/" + std::string(313 - folder.size() - 1, 's');
  ASSERT_EQ(path.size(), 313u);
  const std::string cut = path.substr(0, 265);
  qmtest::write_file(cut, "<cut/>");
  QUILLMAR('n');
  uint16_t heap;
  const uint32_t tree = XMLCREATE(&heap);
  ASSERT_NE(XMLINSCHILDELMNT(tree, 0, QUILLMAR_ELEMENT, 0, "state", nullptr), 0u);
  EXPECT_EQ(XMLSAVE(path.c_str(), tree), QUILLMAR_ERR_FILE_NAME);
  EXPECT_EQ(qmtest::read_file(cut), "<cut/>");
  EXPECT_EQ(XMLLOAD(path.c_str(), &heap), 0u);

  // The same folder through a COBOL host's field: the name, then spaces.
  std::string field = folder + "/s.xml";
  field.resize(265, ' ');
  EXPECT_EQ(XMLSAVE(field.c_str(), tree), 0u);
  EXPECT_EQ(qmtest::read_file(folder + "/s.xml").substr(0, 5), "<?xml");
  const uint32_t back = XMLLOAD(field.c_str(), &heap);
  EXPECT_NE(back, 0u);
  XMLCLOSETREE(back);
  XMLCLOSETREE(tree);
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

#if !defined(_WIN32)
// The replacement has the old file's permissions, those the umask would
// take off included, and a new file those the umask leaves of 0666.
TEST(NativeFiles, ASaveKeepsTheTargetsPermissionsWhateverTheUmask) {
  qmtest::TempDir dir;
  const qm::FileRoutines r = qm::native_routines();
  const mode_t before = umask(027);
  const auto saved_mode = [&](const std::string& path) {
    uint32_t handle = 0;
    EXPECT_EQ(qm::file_create(r, path.c_str(), &handle), 0u);
    EXPECT_EQ(write_at(r, handle, 0, "new"), 0u);
    EXPECT_EQ(qm::file_close(r, &handle), 0u);
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
  };
  for (const mode_t mode : {0640u, 0666u, 0604u, 0755u}) {
    const std::string path = dir.path("state.xml");
    qmtest::write_file(path, "old");
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    EXPECT_EQ(saved_mode(path), mode) << std::oct << mode;
  }
  EXPECT_EQ(saved_mode(dir.path("new.xml")), 0640u);
  umask(before);
}
#endif

using qmtest::names_in;

// A save that is killed before its close leaves its temporary.  The next
// save of the same target removes it, but neither the temporary of a save
// still running nor files that only look like one.
TEST(NativeFiles, TheNextSaveRemovesTheTemporariesOfKilledSavesAndOnlyThose) {
  qmtest::TempDir dir;
  const std::string target = dir.path("state.xml");
  qmtest::write_file(target, "old");
  const qm::FileRoutines r = qm::native_routines();
  uint32_t running = 0;
  ASSERT_EQ(qm::file_create(r, target.c_str(), &running), 0u);
  ASSERT_EQ(write_at(r, running, 0, "running"), 0u);
#if !defined(_WIN32)
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    uint32_t handle = 0;
    if (qm::file_create(r, target.c_str(), &handle) == 0) write_at(r, handle, 0, "cut short");
    raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(names_in(dir.dir()).size(), 3u) << "the killed save left no temporary";
#else
  // What a killed save leaves on Windows: a temporary that no process has
  // open any more.
  qmtest::write_file(dir.path("state.xml.quillmar-k1LL3d"), "cut short");
#endif
  const std::vector<std::string> alike = {"other.xml.quillmar-a1b2c3", "state.xml.quillmar-a1b2", "state.xml.quillmar-a1b2c3.bak",
                                          "state.xml.quillmar-a1b2c_"};
  for (const std::string& name : alike) qmtest::write_file(dir.path(name), "x");
  const std::vector<std::string> before = names_in(dir.dir());
  ASSERT_EQ(before.size(), 3u + alike.size());

  uint32_t next = 0;
  ASSERT_EQ(qm::file_create(r, target.c_str(), &next), 0u);
  ASSERT_EQ(write_at(r, next, 0, "next"), 0u);
  ASSERT_EQ(qm::file_close(r, &next), 0u);
  EXPECT_EQ(qmtest::read_file(target), "next");
  std::vector<std::string> after = names_in(dir.dir());
  EXPECT_EQ(after.size(), 2u + alike.size()) << "the killed save's temporary is still there";
  for (const std::string& name : before) {
    if (name.find(".quillmar-") == std::string::npos || std::count(alike.begin(), alike.end(), name) != 0) {
      EXPECT_TRUE(std::count(after.begin(), after.end(), name)) << name << " was removed";
    }
  }

  ASSERT_EQ(qm::file_close(r, &running), 0u);  // the running save was left alone
  EXPECT_EQ(qmtest::read_file(target), "running");
  after = names_in(dir.dir());
  EXPECT_EQ(after.size(), 1u + alike.size());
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
  EXPECT_EQ(qm::file_open(qm::chosen_routines(), "x", &handle), 0u);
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
        qm::file_create(qm::chosen_routines(), "x", &handle);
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

uint32_t save_through(const qm::FileRoutines& r, const std::string& path, const std::string& bytes) {
  uint32_t handle = 0;
  const uint32_t created = qm::file_create(r, path.c_str(), &handle);
  if (created != 0) return created;
  const uint32_t written = write_at(r, handle, 0, bytes);
  const uint32_t closed = qm::file_close(r, &handle);
  return written != 0 ? written : closed;
}

bool is_link(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A link that leads nowhere yet is followed as far as it goes: the save
// makes the file at its end and the link stays.  One that loops, or whose
// end lies in a missing folder, fails at create and stays as it was.
TEST(NativeFiles, ADanglingLinkGetsItsTargetMadeAndStaysALink) {
  qmtest::TempDir dir;
  const qm::FileRoutines r = qm::native_routines();
  std::filesystem::create_directory(dir.path("sub"));
  struct Case {
    std::string link, leads_to;  // leads_to: as written in the link
    std::string made;            // the file the save makes, or "" when it must fail
  };
  const Case cases[] = {
      {"absolute.xml", dir.path("sub/a.xml"), dir.path("sub/a.xml")},
      {"relative.xml", "sub/b.xml", dir.path("sub/b.xml")},
      {"sub/up.xml", "../c.xml", dir.path("c.xml")},
      {"chain.xml", "relative-2.xml", dir.path("sub/d.xml")},
      {"missing-folder.xml", "nowhere/e.xml", ""},
      {"loop.xml", "loop.xml", ""},
  };
  ASSERT_EQ(symlink("sub/d.xml", dir.path("relative-2.xml").c_str()), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    const std::string link = dir.path(c.link);
    ASSERT_EQ(symlink(c.leads_to.c_str(), link.c_str()), 0);
    const uint32_t status = save_through(r, link, "saved");
    EXPECT_TRUE(is_link(link));
    if (c.made.empty()) {
      EXPECT_EQ(status, QUILLMAR_ERR_FILE_CREATE);
    } else {
      EXPECT_EQ(status, 0u);
      EXPECT_EQ(qmtest::read_file(c.made), "saved");
    }
  }
  EXPECT_TRUE(is_link(dir.path("relative-2.xml")));
}

// The save is a new file renamed over the old: another hard link to the old
// file keeps the old bytes.
TEST(NativeFiles, AHardLinkedTargetIsSplit) {
  qmtest::TempDir dir;
  const std::string target = dir.path("state.xml"), other = dir.path("other.xml");
  qmtest::write_file(target, "old");
  ASSERT_EQ(link(target.c_str(), other.c_str()), 0);
  ASSERT_EQ(save_through(qm::native_routines(), target, "new"), 0u);
  EXPECT_EQ(qmtest::read_file(target), "new");
  EXPECT_EQ(qmtest::read_file(other), "old");
}

// A stat that fails once, at each point of a save through a dangling link:
// an interrupted one is asked again and the save goes through; any other
// failure fails the save.  Either way the link stays a link and nothing is
// left beside it.
TEST(NativeFiles, AFailedStatNeitherReplacesALinkNorLeavesATemporary) {
  qmtest::TempDir dir;
  const qm::FileRoutines r = qm::native_routines();
  const std::string link = dir.path("state.xml"), made = dir.path("made.xml");
  ASSERT_EQ(symlink("made.xml", link.c_str()), 0);
  for (const qm::Fault fault : {qm::Fault::kStatFails, qm::Fault::kStatInterrupted}) {
    for (uint32_t nth = 1;; ++nth) {
      SCOPED_TRACE(testing::Message() << (fault == qm::Fault::kStatFails ? "EIO" : "EINTR") << " at stat " << nth);
      qm::fault_arm(fault, nth);
      const uint32_t status = save_through(r, link, "saved");
      const bool hit = !qm::fault_armed(fault);
      qm::fault_disarm_all();
      EXPECT_TRUE(is_link(link));
      if (status == 0) {
        EXPECT_TRUE(fault == qm::Fault::kStatInterrupted || !hit);
        EXPECT_EQ(qmtest::read_file(made), "saved");
      } else {
        EXPECT_EQ(fault, qm::Fault::kStatFails);
        EXPECT_EQ(status, QUILLMAR_ERR_FILE_CREATE);
      }
      EXPECT_EQ(names_in(dir.dir()).size(), status == 0 ? 2u : 1u);
      std::filesystem::remove(made);
      if (!hit) break;
    }
  }
}

// Names of up to 255 bytes are legal: a long one saves, and its killed
// saves' temporaries (named after its first bytes) are cleared as for any.
// The name is given relative to the folder: a path fits in 265 bytes.
TEST(NativeFiles, NamesUpToTheLongestTheSystemTakesSave) {
  qmtest::TempDir dir;
  const qm::FileRoutines r = qm::native_routines();
  const std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(dir.dir());
  for (const size_t length : {238, 239, 240, 250, 255}) {
    SCOPED_TRACE(length);
    const std::string name = std::string(length - 4, 'n') + ".xml";
    const std::string killed = name.substr(0, std::min<size_t>(length, 239)) + ".quillmar-k1LL3d";
    qmtest::write_file(killed, "cut short");
    EXPECT_EQ(save_through(r, name, "saved"), 0u);
    EXPECT_EQ(qmtest::read_file(name), "saved");
    EXPECT_FALSE(std::filesystem::exists(killed));
    std::filesystem::remove(name);
    EXPECT_EQ(names_in(dir.dir()).size(), 0u);
  }
  std::filesystem::current_path(was);
}

// Opening a FIFO for reading waits for a writer, for ever if none comes; a
// load must refuse it at once, and a save must not replace it.
TEST(NativeFiles, AFifoIsRefusedWithoutWaitingForAWriter) {
  qmtest::TempDir dir;
  const std::string fifo = dir.path("state.xml");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  QUILLMAR('n');
  std::promise<uint32_t> loaded;
  std::future<uint32_t> tree = loaded.get_future();
  std::thread loader([&] {
    uint16_t heap;
    loaded.set_value(XMLLOAD(fifo.c_str(), &heap));
  });
  const bool returned = tree.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!returned) ::close(::open(fifo.c_str(), O_WRONLY));  // the writer a blocked open waits for
  loader.join();
  EXPECT_TRUE(returned) << "the load waited for a writer";
  EXPECT_EQ(tree.get(), 0u);

  uint16_t heap;
  const uint32_t saved = XMLCREATE(&heap);
  ASSERT_NE(XMLINSCHILDELMNT(saved, 0, QUILLMAR_ELEMENT, 0, "state", nullptr), 0u);
  EXPECT_EQ(XMLSAVE(fifo.c_str(), saved), QUILLMAR_ERR_FILE_CREATE);
  XMLCLOSETREE(saved);
  struct stat st;
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
#endif
