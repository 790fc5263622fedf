// Statuses in words: every status, and the system's reason for the file
// call of the last save that failed.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "quillmar.h"
#include "support.h"
#include "test_load_host.h"

namespace {

struct StatusCase {
  uint32_t status;
  const char* file;
  std::string words;
};

TEST(StatusText, EveryStatusInWords) {
  {
    qmtest::LoadHost host;
    XMLCLOSETREE(host.load("<r/>"));  // no file call of the last load failed
  }
  const StatusCase cases[] = {
      {0, nullptr, "success"},
      {QUILLMAR_ERR_NO_MEMORY, nullptr, "out of memory"},
      {QUILLMAR_ERR_EMPTY_TREE, "state.xml", "cannot save state.xml: the tree has no root element"},
      {QUILLMAR_ERR_NODE_TYPE, nullptr, "the node is not of a type the call works on"},
      {QUILLMAR_ERR_BUSY, nullptr, "another call of the library is running"},
      {QUILLMAR_ERR_FILE_NAME, "x", "cannot save x: the file name has no NUL within its 265 bytes"},
      {QUILLMAR_ERR_FILE_CREATE, "state.xml", "cannot create state.xml"},
      {QUILLMAR_ERR_FILE_WRITE, nullptr, "cannot write the file"},
      {QUILLMAR_ERR_FILE_CLOSE, "s.xml  ", "cannot finish writing s.xml"},
      {0x5u, "s.xml", "cannot save s.xml: a file routine gave status 5"},
      {0x5u, nullptr, "a file routine gave status 5"},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.status);
    char text[300];
    EXPECT_EQ(quillmar_status_text(c.status, c.file, text, sizeof text), c.words.size());
    EXPECT_EQ(std::string(text), c.words);
  }
  for (uint32_t status = QUILLMAR_ERR_NO_TREE; status <= QUILLMAR_ERR_EXISTS; ++status)
    EXPECT_GT(quillmar_status_text(status, nullptr, nullptr, 0), 10u) << status;
}

// A failed save's status in words carries the system's reason, as the
// platform's routines gave it.
TEST(StatusText, TheSystemsReasonForTheLastSave) {
  qmtest::TempDir dir;
  QUILLMAR('n');
  uint16_t heap;
  const uint32_t tree = XMLCREATE(&heap);
  XMLINSCHILDELMNT(tree, 0, QUILLMAR_ELEMENT, 0, "r", nullptr);
  const std::string target = dir.path("no/such/folder/s.xml");
  const uint32_t status = XMLSAVE(target.c_str(), tree);
  EXPECT_EQ(status, QUILLMAR_ERR_FILE_CREATE);
  char text[600];
  quillmar_status_text(status, target.c_str(), text, sizeof text);
#if defined(_WIN32)
  EXPECT_EQ(std::string(text).rfind("cannot create " + target + ": ", 0), 0u);
#else
  EXPECT_EQ(std::string(text), "cannot create " + target + ": " + std::strerror(ENOENT));
#endif
  // A reason of the library's own.
  EXPECT_EQ(XMLSAVE(dir.dir().c_str(), tree), QUILLMAR_ERR_FILE_CREATE);
  quillmar_status_text(QUILLMAR_ERR_FILE_CREATE, dir.dir().c_str(), text, sizeof text);
  EXPECT_EQ(std::string(text), "cannot create " + dir.dir() + ": it is a folder");
  XMLCLOSETREE(tree);
}

}  // namespace
