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

TEST(RoutineUnwinding, AnExceptionFromAReadFailsTheLoadAndTheNextLoadRuns) {
  const uint32_t open_before = qm::trees_open();
  qmtest::LoadHost host;
  std::string doc = "<r>";
  for (int i = 0; i < 500; ++i) doc += "<w n=\"" + std::to_string(i) + "\"/>";
  doc += "</r>";
  for (const uint32_t nth : {1u, 2u, 3u}) {  // the size query, the first block, a later one
    SCOPED_TRACE(nth);
    host.throw_at_read = nth;
    EXPECT_EQ(host.load(doc), 0u);
    EXPECT_EQ(host.closes, 1);
    EXPECT_EQ(qm::trees_open(), open_before);
    quillmar_report r;
    ASSERT_EQ(quillmar_load_report(&r), 0u);
    EXPECT_EQ(r.status, QUILLMAR_ERR_FILE_READ);
  }
  host.throw_at_read = 0;
  const uint32_t tree = host.load(doc);
  EXPECT_NE(tree, 0u);
  XMLCLOSETREE(tree);
}

TEST(RoutineUnwinding, AnExceptionFromAWriteFailsTheSaveAndTheNextSaveRuns) {
  savetest::RecordingHost host;
  const uint32_t tree = savetest::new_tree();
  savetest::build(savetest::E("r", {savetest::A("a", "1"), savetest::E("k"), savetest::D("x", "2")}));
  host.rec.on_write = [](size_t index, std::string_view) {
    if (index == 2) throw std::runtime_error("the disk went away");
  };
  EXPECT_EQ(XMLSAVE("state.xml", tree), QUILLMAR_ERR_FILE_WRITE);
  EXPECT_EQ(host.rec.closes, 1u);
  host.rec = savetest::Recorder{};
  EXPECT_EQ(XMLSAVE("state.xml", tree), 0u);
  EXPECT_EQ(host.rec.closes, 1u);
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

uint32_t QUILLMAR_CALL jumping_read(uint32_t* handle, uint8_t* offset_be, uint8_t* count_be, uint8_t* flags,
                                    void* buffer) {
  if (*flags == 128) return qmtest::load_host_detail::host_read(handle, offset_be, count_be, flags, buffer);
  std::longjmp(escape, 1);
}

uint32_t QUILLMAR_CALL jumping_write(uint32_t*, uint8_t*, uint8_t*, uint8_t*, void*) { std::longjmp(escape, 1); }

TEST(RoutineUnwinding, AfterALongjmpOutOfARoutineTheNextCallRunsAndTheHalfLoadIsClosed) {
  const uint32_t open_before = qm::trees_open();
  qmtest::LoadHost host;
  host.document = "<r><a/><b/></r>";
  quillmar_register_routine("read-bs-file", reinterpret_cast<void*>(&jumping_read));
  QUILLMAR('y');
  ASSERT_TRUE(jumped_out_of([] {
    uint16_t heap;
    return XMLLOAD("doc.xml", &heap);
  }));
  quillmar_register_routine("read-bs-file", reinterpret_cast<void*>(&qmtest::load_host_detail::host_read));
  EXPECT_EQ(QUILLMAR('y'), 0u);  // the next call: not refused
  EXPECT_EQ(qm::trees_open(), open_before);  // the half-built tree went with the call
  const uint32_t tree = host.load(host.document);
  ASSERT_NE(tree, 0u);

  // A save left by longjmp: the tree is free again, and saves.
  savetest::RecordingHost saving;
  quillmar_register_routine("write-bs-file", reinterpret_cast<void*>(&jumping_write));
  QUILLMAR('y');
  static uint32_t saved_tree;
  saved_tree = tree;
  ASSERT_TRUE(jumped_out_of([] { return XMLSAVE("state.xml", saved_tree); }));
  savetest::RecordingHost again;  // registers the recording routines afresh
  EXPECT_EQ(XMLSAVE("state.xml", tree), 0u);
  EXPECT_EQ(again.rec.file(), "<?xml version=\"1.0\" ?>\r\n<r>\r\n    <a/>\r\n    <b/>\r\n</r>\r\n");
  EXPECT_EQ(XMLCLOSETREE(tree), 0u);
  EXPECT_EQ(qm::trees_open(), open_before);
}

}  // namespace
