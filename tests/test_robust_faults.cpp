// Fault injection: every call a small document's load and save make to the
// host's routines, and every allocation they make, is failed in turn.  No
// crash, no tree or handle left behind, a load gives no tree or the whole
// one, a failed save reports it and the old file stays.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "frame/context.h"
#include "platform/bytes.h"
#include "platform/faults.h"
#include "platform/heap_spares.h"
#include "quillmar.h"
#include "store/tree.h"
#include "memory_host.h"
#include "support.h"
#include "test_load_host.h"

namespace {

using qmtest::Call;
using qmtest::kCallNames;
using qmtest::kCalls;
using qmtest::kClose;
using qmtest::kCreate;
using qmtest::kRead;
using qmtest::kWrite;
using qmtest::MemoryHost;

MemoryHost* host = nullptr;  // the fixture's

struct Faults : ::testing::Test {
  MemoryHost files;
  uint32_t before = 0;
  // Enough for a few read blocks and many lines: attributes, data, CDATA,
  // entities, nesting, data elements with attributes, and more names than
  // the name table's 509 first slots.
  std::string doc;

  void SetUp() override {
    doc = "<?xml version=\"1.0\"?>\n<state version=\"3\">\n";
    for (int i = 0; i < 200; ++i)
      doc += "  <bp file=\"src/f" + std::to_string(i) + ".c\" line=\"" + std::to_string(i * 7) +
             "\"><cond kind=\"c\">x &lt; " + std::to_string(i) + "</cond><raw><![CDATA[a]b]]></raw></bp>\n";
    doc += "  <names";
    for (int i = 0; i < 520; ++i) doc += " n" + std::to_string(i) + "=\"\"";
    doc += "/>\n  <group><opt/></group>\n</state>\n";
    // Files in memory, a created file replacing its target only when it is
    // closed after writes that all succeeded, as the platform's own routines
    // do, so "the old file stays" is the library's doing: it must report
    // the failure and close.
    files.replace_on_close = true;
    files.pause_faults = true;
    host = &files;
    before = qm::trees_open();
  }
  void TearDown() override {
    qm::fault_disarm_all();
    host = nullptr;
  }
  void reset_files() {
    files.files = {{"doc.xml", doc}, {"out.xml", "old contents"}};
    files.forget_calls();
  }
};

// What a fault-free load and save give, and how many calls of each routine
// they make.
struct Reference {
  std::string records, saved;
  uint32_t calls[kCalls];
};

Reference reference_run(Faults& t) {
  Reference ref{};
  t.reset_files();
  t.files.fail_none();
  uint16_t heap;
  const uint32_t tree = XMLLOAD("doc.xml", &heap);
  EXPECT_NE(tree, 0u);
  ref.records = qmtest::LoadHost::records(tree);
  EXPECT_EQ(XMLSAVE("out.xml", tree), 0u);
  ref.saved = t.files.files["out.xml"];
  XMLCLOSETREE(tree);
  std::memcpy(ref.calls, t.files.calls, sizeof ref.calls);
  return ref;
}

// The file a fault-free save of `tree` writes.
std::string save_of_tree(uint32_t tree) {
  host->fail_none();
  EXPECT_EQ(XMLSAVE("check.xml", tree), 0u);
  return host->files["check.xml"];
}

TEST_F(Faults, EveryHostCallOfALoadAndASaveFailedInTurn) {
  const Reference ref = reference_run(*this);
  ASSERT_GE(ref.calls[kRead], 3u);  // the document spans several blocks
  ASSERT_GE(ref.calls[kWrite], 1000u);
  uint32_t trees_kept_after_failure = 0;
  for (int r = 0; r < kCalls; ++r) {
    for (uint32_t nth = 1; nth <= ref.calls[r]; ++nth) {
      SCOPED_TRACE(std::string(kCallNames[r]) + " #" + std::to_string(nth));
      reset_files();
      files.fail_none();
      files.fail(static_cast<Call>(r), nth);
      uint16_t heap = 0;
      uint32_t tree = XMLLOAD("doc.xml", &heap);
      const bool load_failed = files.calls[r] >= nth;  // the failure fell in the load
      if (tree != 0) {
        EXPECT_EQ(qmtest::LoadHost::records(tree), ref.records);
        if (load_failed) ++trees_kept_after_failure;
      } else {
        EXPECT_TRUE(load_failed);
        EXPECT_EQ(qm::trees_open(), before);
        EXPECT_EQ(qm::ctx().current_tree, 0u);
        // Save the fault-free tree instead, still under the armed fault.
        files.fail_none();
        tree = XMLLOAD("doc.xml", &heap);
        ASSERT_NE(tree, 0u);
      }
      EXPECT_TRUE(files.handles.empty()) << "a file the load opened was not closed";
      const uint32_t status = XMLSAVE("out.xml", tree);
      EXPECT_TRUE(files.handles.empty()) << "a file the save created was not closed";
      if (load_failed) {
        EXPECT_EQ(status, 0u);
        EXPECT_EQ(files.files["out.xml"], ref.saved);
      } else {
        EXPECT_NE(status, 0u);
        EXPECT_EQ(files.files["out.xml"], "old contents");
      }
      EXPECT_EQ(XMLCLOSETREE(tree), 0u);
      EXPECT_EQ(qm::trees_open(), before);
    }
  }
  // Only a failed close of the document can leave its complete tree.
  EXPECT_LE(trees_kept_after_failure, ref.calls[kClose]);
}

// The records of a tree, read with the faults paused.
std::string records_of(uint32_t tree) {
  const qm::FaultsPaused paused;
  return qmtest::LoadHost::records(tree);
}

constexpr uint32_t kEscaped = 0xE5CA9ED;

// Runs an entry; an exception leaving it fails the test.
template <typename Call>
uint32_t entry(const char* name, Call call) {
  try {
    return call();
  } catch (...) {
    const qm::FaultsPaused paused;
    ADD_FAILURE() << "an exception left " << name;
    return kEscaped;
  }
}

// Edits whose every step allocates somewhere: a new name past the 509 first
// slots, searches (their stacks), text entries, relinking.
struct Edit {
  const char* what;
  uint32_t (*run)(uint32_t tree);
};
const Edit kEdits[] = {
    {"a data child at the end", [](uint32_t t) { return XMLADDCHILDELMNT(t, 0, QUILLMAR_DATA, 6, "note", "pinned"); }},
    {"an attribute", [](uint32_t t) { return XMLADDATTRIBUTE(t, 1, 2, "id", "42"); }},
    {"an element into the run of its name", [](uint32_t t) { return XMLINSCHILDELMNT(t, 0, QUILLMAR_ELEMENT, 0, "bp", nullptr); }},
    {"an element of a new name", [](uint32_t t) { return XMLADDCHILDELMNT(t, 0, QUILLMAR_ELEMENT, 0, "fresh", nullptr); }},
    {"an element beside one the search finds last", [](uint32_t t) { return XMLADDCHILDELMNT(t, 0, QUILLMAR_ELEMENT, 0, "opt", nullptr); }},
    {"a removal", [](uint32_t t) { return XMLDELELEMENTS(t, 0, "names"); }},
};

// Every allocation of a load, five edits and a save (operator new, malloc
// and realloc: every one the library's code and the standard containers in
// it make), and every heap growth, heap creation and memory block, is failed
// in turn.  No exception leaves an entry; each entry gives 0 (a load, an
// edit) or a non-zero status (a save), or does its whole work: a tree built
// by the edits that went through equals the same edits made without a
// fault, and a save that succeeded wrote what a fault-free save writes.
TEST_F(Faults, EveryAllocationOfALoadEditsAndASaveFailedInTurn) {
  const Reference ref = reference_run(*this);
  std::map<qm::Fault, uint32_t> points;  // how many calls each fault point saw
  for (qm::Fault fault : {qm::Fault::kAllocation, qm::Fault::kMemAlloc, qm::Fault::kHeapGrow, qm::Fault::kHeapOpen}) {
    uint32_t nth = 1;
    for (; nth < 100000; ++nth) {
      SCOPED_TRACE(std::to_string(static_cast<int>(fault)) + " #" + std::to_string(nth));
      reset_files();
      // The blocks the last tree left would spare the load its heaps' growth.
      qm::free_spare_blocks();
      qm::fault_arm(fault, nth);
      uint16_t heap = 0;
      const uint32_t tree = entry("XMLLOAD", [&] { return XMLLOAD("doc.xml", &heap); });
      EXPECT_TRUE(files.handles.empty());
      if (tree == 0) {
        const qm::FaultsPaused paused;
        EXPECT_EQ(qm::trees_open(), before);
        EXPECT_EQ(qm::ctx().current_tree, 0u);
        continue;
      }
      EXPECT_EQ(records_of(tree), ref.records);
      std::vector<const Edit*> done_edits;
      for (const Edit& edit : kEdits) {
        const std::string before_edit = records_of(tree);
        if (entry(edit.what, [&] { return edit.run(tree); }) != 0) {
          const qm::FaultsPaused paused;
          done_edits.push_back(&edit);
        } else {
          EXPECT_EQ(records_of(tree), before_edit) << "a failed edit changed the tree: " << edit.what;
        }
      }
      const uint32_t creates = files.calls[kCreate];
      const uint32_t status = entry("XMLSAVE", [&] { return XMLSAVE("out.xml", tree); });
      EXPECT_TRUE(files.handles.empty());
      const bool done = !qm::fault_armed(fault);
      const bool created = files.calls[kCreate] > creates;
      qm::fault_disarm_all();
      const std::string saved = files.files["out.xml"];
      const std::string want = save_of_tree(tree);
      if (status == 0) {
        EXPECT_EQ(saved, want);
      } else if (!created || status != QUILLMAR_ERR_NO_MEMORY) {
        EXPECT_EQ(saved, "old contents");
      } else {
        // Memory for the serialiser's stack ran out after the create: a
        // host's routines cannot be told to drop the file, so the status
        // is the host's only word of it (the platform's routines drop it).
        EXPECT_NE(saved, want);
      }
      const uint32_t replayed = XMLLOAD("doc.xml", &heap);
      for (const Edit* edit : done_edits) EXPECT_NE(edit->run(replayed), 0u) << edit->what;
      EXPECT_EQ(records_of(tree), records_of(replayed)) << "an edit that went through did something else";
      XMLCLOSETREE(replayed);
      EXPECT_EQ(XMLCLOSETREE(tree), 0u);
      EXPECT_EQ(qm::trees_open(), before);
      if (!done) break;  // the run made fewer than nth such calls: every one has failed once
    }
    EXPECT_GT(nth, 2u) << "the fault was never hit";
    points[fault] = nth - 1;
  }
  // The allocations include those of operator new, beyond the blocks and heaps.
  EXPECT_GT(points[qm::Fault::kAllocation],
            points[qm::Fault::kMemAlloc] + points[qm::Fault::kHeapGrow] + points[qm::Fault::kHeapOpen]);
}

// The same through the platform's own file routines, whose allocations the
// sweep then reaches too: a failed save must leave the old file.  (Before
// those routines turned their allocation failures into statuses and dropped
// a failed save's temporary, 8 of its 29 allocations let std::bad_alloc out
// of an entry and 4 replaced the old file with a cut one.)
TEST(FaultsOnDisk, EveryAllocationOfALoadAndASaveThroughThePlatformsRoutines) {
  QUILLMAR('n');
  qmtest::TempDir dir;
  std::string doc = "<state version=\"3\">";
  for (int i = 0; i < 300; ++i) doc += "<bp file=\"f" + std::to_string(i) + "\"><c>x</c></bp>";
  doc += "</state>";
  const std::string in = dir.path("in.xml"), out = dir.path("out.xml");
  qmtest::write_file(in, doc);
  uint16_t heap;
  const uint32_t clean = XMLLOAD(in.c_str(), &heap);
  ASSERT_NE(clean, 0u);
  const std::string want_records = records_of(clean);
  ASSERT_EQ(XMLSAVE(out.c_str(), clean), 0u);
  const std::string want_saved = qmtest::read_file(out);
  XMLCLOSETREE(clean);
  const uint32_t before = qm::trees_open();
  uint32_t nth = 1;
  for (; nth < 100000; ++nth) {
    SCOPED_TRACE(nth);
    qmtest::write_file(out, "old contents");
    qm::fault_arm(qm::Fault::kAllocation, nth);
    const uint32_t tree = entry("XMLLOAD", [&] { return XMLLOAD(in.c_str(), &heap); });
    const uint32_t status = tree == 0 || tree == kEscaped ? 0 : entry("XMLSAVE", [&] { return XMLSAVE(out.c_str(), tree); });
    const bool done = !qm::fault_armed(qm::Fault::kAllocation);
    qm::fault_disarm_all();
    if (tree != 0 && tree != kEscaped) {
      EXPECT_EQ(records_of(tree), want_records);
      EXPECT_EQ(qmtest::read_file(out), status == 0 ? want_saved : "old contents");
      EXPECT_EQ(XMLCLOSETREE(tree), 0u);
    }
    EXPECT_EQ(qm::trees_open(), before);
    if (!done) break;
  }
  EXPECT_GT(nth, 2u) << "the fault was never hit";
}

}  // namespace
