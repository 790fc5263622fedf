// Fault injection: every call a small document's load and save make to the
// host's routines, and every allocation they make, is failed in turn.  No
// crash, no tree or handle left behind, a load gives no tree or the whole
// one, a failed save reports it and the old file stays.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "frame/context.h"
#include "platform/bytes.h"
#include "platform/faults.h"
#include "quillmar.h"
#include "store/tree.h"
#include "test_load_host.h"

namespace {

enum Routine { kOpen, kSize, kRead, kCreate, kWrite, kClose, kRoutines };
const char* const kRoutineNames[] = {"open", "size query", "read", "create", "write", "close"};

// Files in memory.  A created file replaces its target only when it is
// closed after writes that all succeeded, as the platform's own routines
// do, so "the old file stays" is the library's doing: it must report the
// failure and close.
struct FaultHost {
  std::map<std::string, std::string> files;
  Routine fail_routine = kOpen;
  uint32_t fail_nth = 0;  // 0: nothing fails
  uint32_t calls[kRoutines] = {};
  uint32_t handles_open = 0;
  struct Handle {
    std::string name;
    bool writing = false, write_failed = false;
    std::string pending;
  };
  std::map<uint32_t, Handle> handles;
  uint32_t next_handle = 100;

  bool fails(Routine r) { return ++calls[r] == fail_nth && fail_routine == r; }
};

FaultHost* host = nullptr;

uint32_t QUILLMAR_CALL fh_open(const char* name, uint8_t*, uint8_t*, uint8_t*, uint32_t* handle) {
  if (host->fails(kOpen) || host->files.count(name) == 0) return 0x71;
  *handle = host->next_handle++;
  host->handles[*handle] = {name, false, false, {}};
  return 0;
}
uint32_t QUILLMAR_CALL fh_create(const char* name, uint8_t*, uint8_t*, uint8_t*, uint32_t* handle) {
  if (host->fails(kCreate)) return 0x72;
  *handle = host->next_handle++;
  host->handles[*handle] = {name, true, false, {}};
  return 0;
}
uint32_t QUILLMAR_CALL fh_close(uint32_t* handle) {
  auto it = host->handles.find(*handle);
  if (it == host->handles.end()) return 0x7F;  // closed twice or never opened
  FaultHost::Handle h = it->second;
  host->handles.erase(it);
  if (host->fails(kClose)) return 0x73;
  if (h.writing && !h.write_failed) host->files[h.name] = h.pending;
  return 0;
}
uint32_t QUILLMAR_CALL fh_read(uint32_t* handle, uint8_t* offset_be, uint8_t* count_be, uint8_t* flags,
                               void* buffer) {
  auto it = host->handles.find(*handle);
  if (it == host->handles.end() || it->second.writing) return 0x7F;
  const std::string& file = host->files[it->second.name];
  if (*flags == 128) {
    if (host->fails(kSize)) return 0x74;
    qm::store_be64(offset_be, file.size());
    return 0;
  }
  if (host->fails(kRead)) return 0x75;
  const uint64_t offset = qm::load_be64(offset_be);
  const uint32_t count = qm::load_be32(count_be);
  if (offset > file.size() || count > file.size() - offset) return 0x7E;
  std::memcpy(buffer, file.data() + offset, count);
  return 0;
}
uint32_t QUILLMAR_CALL fh_write(uint32_t* handle, uint8_t* offset_be, uint8_t* count_be, uint8_t*, void* buffer) {
  auto it = host->handles.find(*handle);
  if (it == host->handles.end() || !it->second.writing) return 0x7F;
  FaultHost::Handle& h = it->second;
  if (host->fails(kWrite)) {
    h.write_failed = true;
    return 0x76;
  }
  const uint64_t offset = qm::load_be64(offset_be);
  const uint32_t count = qm::load_be32(count_be);
  if (offset != h.pending.size()) return 0x7D;  // a gap or an overlap
  h.pending.append(static_cast<const char*>(buffer), count);
  return 0;
}

struct Faults : ::testing::Test {
  FaultHost files;
  uint32_t before = 0;
  // Enough for a few read blocks and many lines: attributes, data, CDATA,
  // entities, nesting.
  std::string doc;

  void SetUp() override {
    doc = "<?xml version=\"1.0\"?>\n<state version=\"3\">\n";
    for (int i = 0; i < 200; ++i)
      doc += "  <bp file=\"src/f" + std::to_string(i) + ".c\" line=\"" + std::to_string(i * 7) +
             "\"><cond>x &lt; " + std::to_string(i) + "</cond><raw><![CDATA[a]b]]></raw></bp>\n";
    doc += "</state>\n";
    host = &files;
    quillmar_register_routine("open-bs-file", reinterpret_cast<void*>(&fh_open));
    quillmar_register_routine("create-bs-file", reinterpret_cast<void*>(&fh_create));
    quillmar_register_routine("close-bs-file", reinterpret_cast<void*>(&fh_close));
    quillmar_register_routine("read-bs-file", reinterpret_cast<void*>(&fh_read));
    quillmar_register_routine("write-bs-file", reinterpret_cast<void*>(&fh_write));
    QUILLMAR('y');
    before = qm::trees_open();
  }
  void TearDown() override {
    qm::fault_disarm_all();
    for (const char* name : {"open-bs-file", "create-bs-file", "close-bs-file", "read-bs-file", "write-bs-file"})
      quillmar_register_routine(name, nullptr);
    QUILLMAR('n');
    host = nullptr;
  }
  void reset_files() {
    files.files = {{"doc.xml", doc}, {"out.xml", "old contents"}};
    for (uint32_t& c : files.calls) c = 0;
  }
};

// What a fault-free load and save give, and how many calls of each routine
// they make.
struct Reference {
  std::string records, saved;
  uint32_t calls[kRoutines];
};

Reference reference_run(Faults& t) {
  Reference ref{};
  t.reset_files();
  t.files.fail_nth = 0;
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
  host->fail_nth = 0;
  EXPECT_EQ(XMLSAVE("check.xml", tree), 0u);
  return host->files["check.xml"];
}

TEST_F(Faults, EveryHostCallOfALoadAndASaveFailedInTurn) {
  const Reference ref = reference_run(*this);
  ASSERT_GE(ref.calls[kRead], 3u);  // the document spans several blocks
  ASSERT_GE(ref.calls[kWrite], 1000u);
  uint32_t trees_kept_after_failure = 0;
  for (int r = 0; r < kRoutines; ++r) {
    for (uint32_t nth = 1; nth <= ref.calls[r]; ++nth) {
      SCOPED_TRACE(std::string(kRoutineNames[r]) + " #" + std::to_string(nth));
      reset_files();
      files.fail_routine = static_cast<Routine>(r), files.fail_nth = nth;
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
        files.fail_nth = 0;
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

// Every allocation, heap growth and heap creation of a load, two edits and
// a save is failed in turn: each entry gives 0 (a load, an edit) or a
// non-zero status (a save), or does its whole work.
TEST_F(Faults, EveryAllocationOfALoadAnEditAndASaveFailedInTurn) {
  const Reference ref = reference_run(*this);
  for (qm::Fault fault : {qm::Fault::kMemAlloc, qm::Fault::kHeapGrow, qm::Fault::kHeapOpen}) {
    uint32_t nth = 1;
    for (; nth < 100000; ++nth) {
      SCOPED_TRACE(std::to_string(static_cast<int>(fault)) + " #" + std::to_string(nth));
      reset_files();
      qm::fault_arm(fault, nth);
      uint16_t heap = 0;
      const uint32_t tree = XMLLOAD("doc.xml", &heap);
      EXPECT_TRUE(files.handles.empty());
      if (tree == 0) {
        EXPECT_EQ(qm::trees_open(), before);
        EXPECT_EQ(qm::ctx().current_tree, 0u);
        continue;
      }
      EXPECT_EQ(qmtest::LoadHost::records(tree), ref.records);
      const std::string loaded = qmtest::LoadHost::records(tree);
      const uint32_t added = XMLADDCHILDELMNT(tree, 0, QUILLMAR_DATA, 6, "note", "pinned");
      const std::string after_add = qmtest::LoadHost::records(tree);
      if (added == 0) {
        EXPECT_EQ(after_add, loaded) << "a failed edit changed the tree";
      }
      const uint32_t attribute = XMLADDATTRIBUTE(tree, 1, 2, "id", "42");
      if (attribute == 0) {
        EXPECT_EQ(qmtest::LoadHost::records(tree), after_add) << "a failed edit changed the tree";
      }
      const uint32_t status = XMLSAVE("out.xml", tree);
      EXPECT_TRUE(files.handles.empty());
      const bool done = !qm::fault_armed(fault);
      qm::fault_disarm_all();
      const std::string want = save_of_tree(tree);
      if (status == 0) {
        EXPECT_EQ(files.files["out.xml"], want);
      } else {
        EXPECT_EQ(files.files["out.xml"], "old contents");
      }
      EXPECT_EQ(XMLCLOSETREE(tree), 0u);
      EXPECT_EQ(qm::trees_open(), before);
      if (!done) break;  // the run made fewer than nth such calls: every one has failed once
    }
    EXPECT_GT(nth, 2u) << "the fault was never hit";
  }
}

}  // namespace
