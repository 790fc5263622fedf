// Host routines that leave by unwinding instead of returning: a C++
// exception thrown by one goes no further than the call of the routine,
// which fails as if the routine had returned a failure; after a longjmp out
// of one, the thread's next call ends the call it left and runs.
#include <gtest/gtest.h>

#include <csetjmp>
#include <stdexcept>
#include <string>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "store/tree.h"
#include "test_load_host.h"
#include "test_save_support.h"

namespace {

std::string long_document() {
  std::string doc = "<r>";
  for (int i = 0; i < 500; ++i) doc += "<w n=\"" + std::to_string(i) + "\"/>";
  return doc + "</r>";
}

TEST(RoutineUnwinding, AnExceptionFromAReadFailsTheLoadAndTheNextLoadRuns) {
  const uint32_t open_before = qm::trees_open();
  qmtest::LoadHost host;
  const std::string doc = long_document();
  for (const uint32_t nth : {1u, 2u, 3u}) {  // the size query, the first block, a later one
    SCOPED_TRACE(nth);
    uint32_t reads = 0;
    host.on_read = [&] {
      if (++reads == nth) throw std::runtime_error("the host's read gave up");
    };
    EXPECT_EQ(host.load(doc), 0u);
    EXPECT_EQ(host.calls[qmtest::kClose], 1u);
    EXPECT_EQ(qm::trees_open(), open_before);
    quillmar_report r;
    ASSERT_EQ(quillmar_load_report(&r), 0u);
    EXPECT_EQ(r.status, QUILLMAR_ERR_FILE_READ);
  }
  host.on_read = nullptr;
  const uint32_t tree = host.load(doc);
  EXPECT_NE(tree, 0u);
  XMLCLOSETREE(tree);
}

TEST(RoutineUnwinding, AnExceptionFromAWriteFailsTheSaveAndTheNextSaveRuns) {
  qmtest::MemoryHost host;
  const uint32_t tree = qmtest::new_tree();
  qmtest::build(qmtest::E("r", {qmtest::A("a", "1"), qmtest::E("k"), qmtest::D("x", "2")}));
  host.on_write = [](size_t index, std::string_view) {
    if (index == 2) throw std::runtime_error("the disk went away");
  };
  EXPECT_EQ(XMLSAVE("state.xml", tree), QUILLMAR_ERR_FILE_WRITE);
  EXPECT_EQ(host.calls[qmtest::kClose], 1u);
  host.on_write = nullptr;
  host.forget_calls();
  EXPECT_EQ(XMLSAVE("state.xml", tree), 0u);
  EXPECT_EQ(host.calls[qmtest::kClose], 1u);
  XMLCLOSETREE(tree);
}

// A longjmp skips the destructors of the library's frames, whose memory is
// then lost for good: the leak checker is told to look away.
std::jmp_buf escape;
bool jumped_out_of(uint32_t (*call)()) {
#if defined(__SANITIZE_ADDRESS__)
  __lsan_disable();
#endif
  const bool jumped = setjmp(escape) != 0;
  if (!jumped) call();
#if defined(__SANITIZE_ADDRESS__)
  __lsan_enable();
#endif
  return jumped;
}

uint32_t saved_tree = 0;

TEST(RoutineUnwinding, AfterALongjmpOutOfARoutineTheNextCallRunsAndTheHalfLoadIsClosed) {
  const uint32_t open_before = qm::trees_open();
  qmtest::LoadHost host;
  host.document = "<r><a/><b/></r>";
  uint32_t reads = 0;
  host.on_read = [&] {
    if (++reads == 2) std::longjmp(escape, 1);  // the first block's read
  };
  ASSERT_TRUE(jumped_out_of([] {
    uint16_t heap;
    return XMLLOAD("doc.xml", &heap);
  }));
  host.on_read = nullptr;
  EXPECT_EQ(QUILLMAR('y'), 0u);  // the next call: not refused
  EXPECT_EQ(qm::trees_open(), open_before);  // the half-built tree went with the call
  const uint32_t tree = host.load(host.document);
  ASSERT_NE(tree, 0u);

  // A save left by longjmp: the tree is free again, and saves.
  host.on_write = [](size_t index, std::string_view) {
    if (index == 1) std::longjmp(escape, 1);
  };
  saved_tree = tree;
  ASSERT_TRUE(jumped_out_of([] { return XMLSAVE("state.xml", saved_tree); }));
  host.on_write = nullptr;
  EXPECT_EQ(XMLSAVE("state.xml", tree), 0u);
  EXPECT_EQ(host.files["state.xml"], "<?xml version=\"1.0\" ?>\r\n<r>\r\n    <a/>\r\n    <b/>\r\n</r>\r\n");
  EXPECT_EQ(XMLCLOSETREE(tree), 0u);
  EXPECT_EQ(qm::trees_open(), open_before);
}

}  // namespace
