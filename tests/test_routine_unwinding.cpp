// Host routines that leave by unwinding instead of returning: a C++
// exception thrown by one goes no further than the call of the routine,
// which fails as if the routine had returned a failure.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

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

}  // namespace
