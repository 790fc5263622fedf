// Calls that overlap: a host's byte-stream routine calling in during a
// load or a save, and threads calling at once.  A call from a routine, and
// a call on a tree another thread's call is working on, is refused with
// its entry's refusal value, and the trees the calls would have touched
// stay whole; calls on other trees run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frame/context.h"
#include "platform/bytes.h"
#include "quillmar.h"
#include "memory_host.h"
#include "store/tree.h"
#include "test_load_host.h"

namespace {

// A read routine to register while a call runs: the registration is refused.
uint32_t QUILLMAR_CALL never_read(uint32_t*, uint8_t*, uint8_t*, uint8_t*, void*) { return 1; }

// About 72 KB, read in 18 blocks.
std::string big_document() {
  std::string doc = "<state version=\"3\">\n";
  for (int i = 0; i < 1500; ++i)
    doc += "  <bp file=\"src/f" + std::to_string(i) + ".c\" line=\"" + std::to_string(i) + "\"><c>x</c></bp>\n";
  return doc + "</state>\n";
}

struct Overlaps : ::testing::Test {
  qmtest::MemoryHost host;  // files in memory, with a hook run on every read and every write
  uint32_t other = 0;  // a tree the overlapping calls aim at
  uint16_t other_heap = 0;
  std::string other_records, other_saved;

  void SetUp() override {
    host.files["doc.xml"] = big_document();
    host.files["other.xml"] = "<o><x a=\"1\"/><x a=\"2\"/><d>text</d></o>";
    other = XMLLOAD("other.xml", &other_heap);
    ASSERT_NE(other, 0u);
    other_records = qmtest::LoadHost::records(other);
    ASSERT_EQ(XMLSAVE("other-saved.xml", other), 0u);
    other_saved = host.files["other-saved.xml"];
  }
  void TearDown() override {
    host.on_read = nullptr;
    host.on_write = nullptr;
    XMLCLOSETREE(other);
  }

  // What a load of doc.xml gives when nothing overlaps it.
  std::string clean_load() {
    uint16_t heap;
    const uint32_t tree = XMLLOAD("doc.xml", &heap);
    EXPECT_NE(tree, 0u);
    const std::string records = qmtest::LoadHost::records(tree);
    XMLCLOSETREE(tree);
    return records;
  }

  // The other tree answers and saves as before.
  void expect_other_whole() {
    EXPECT_EQ(qmtest::LoadHost::records(other), other_records);
    EXPECT_EQ(XMLSAVE("other-saved.xml", other), 0u);
    EXPECT_EQ(host.files["other-saved.xml"], other_saved);
  }
};

// Every entry, aimed at `tree` with arguments under which it would find,
// make or change something: each must give its refusal value instead.
void expect_every_entry_refused(uint32_t tree, uint16_t heap) {
  const uint32_t x = 12;  // the first x element of the other tree
  char name_out[QUILLMAR_NAME_MAX + 1] = "untouched";
  uint8_t bytes[4] = {9, 9, 9, 9};
  uint8_t record[QUILLMAR_RECORD_SIZE] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, QUILLMAR_ELEMENT};
  uint16_t heap_out = 0xBEEF;
  quillmar_report report{};
  quillmar_note note{};
  char words[40] = "untouched";
  char text[16] = "untouched";
  void* saved = &report;
  uint32_t saved_size = 7;
  const uint32_t busy = QUILLMAR_ERR_BUSY;
  const struct {
    const char* entry;
    uint32_t result, refused;
  } calls[] = {
      {"QUILLMAR", QUILLMAR('y'), busy},
      {"XMLLOAD", XMLLOAD("other.xml", &heap_out), 0},
      {"XMLCREATE", XMLCREATE(&heap_out), 0},
      {"XMLSAVE", XMLSAVE("elsewhere.xml", tree), busy},
      {"XMLSETUTF8", XMLSETUTF8(tree), busy},
      {"XMLTRAVERSE", XMLTRAVERSE(tree), busy},
      {"XMLGETELEMENT", XMLGETELEMENT(tree, x, "x"), 0},
      {"XMLGETCHILD", XMLGETCHILD(tree, 0, "x"), 0},
      {"XMLCHILDELEMENT", XMLCHILDELEMENT(tree, 0), 0},
      {"XMLNEXTELEMENT", XMLNEXTELEMENT(tree, x), 0},
      {"XMLGETELEMENTNAME", XMLGETELEMENTNAME(tree, 1, name_out), 0},
      {"XMLGETATTRIB", XMLGETATTRIB(tree, x, "a"), 0},
      {"XMLGETELTDATA", XMLGETELTDATA(tree, 0, "d"), 0},
      {"XMLGETNEXTELTDATA", XMLGETNEXTELTDATA(tree), 0},
      {"XMLADDATTRIBUTE", XMLADDATTRIBUTE(tree, 1, 1, "n", "1"), 0},
      {"XMLADDCHILDELMNT", XMLADDCHILDELMNT(tree, 0, QUILLMAR_DATA, 1, "n", "1"), 0},
      {"XMLINSCHILDELMNT", XMLINSCHILDELMNT(tree, 0, QUILLMAR_DATA, 1, "n", "1"), 0},
      {"XMLDELELEMENTS", XMLDELELEMENTS(tree, 0, "x"), 0},
      {"XMLELEMENT", XMLELEMENT(&tree, record), 0},
      {"XMLWRITEELEMENT", XMLWRITEELEMENT(1, 0), QUILLMAR_NO},
      {"XMLFINDIT", XMLFINDIT(1), busy},
      {"XMLFINDITNONAME", XMLFINDITNONAME(1), busy},
      {"XMLCLOSETREE", XMLCLOSETREE(tree), busy},
      {"quillmar_heap_read", quillmar_heap_read(heap, 1, 4, bytes), busy},
      {"quillmar_register_routine", quillmar_register_routine("read-bs-file", reinterpret_cast<void*>(&never_read)), busy},
      {"quillmar_copy_text", quillmar_copy_text(tree, 1, bytes, 4), 0},
      {"quillmar_load_report", quillmar_load_report(&report), busy},
      {"quillmar_load_note", quillmar_load_note(1, &note), 0},
      {"quillmar_load_message", quillmar_load_message(0, words, sizeof words), 0},
      {"quillmar_status_text", quillmar_status_text(0, nullptr, words, sizeof words), 0},
      {"quillmar_root", quillmar_root(tree), 0},
      {"quillmar_find_child", quillmar_find_child(tree, 1, "x", 1), 0},
      {"quillmar_set_text", quillmar_set_text(tree, x, "1"), busy},
      {"quillmar_node_text", quillmar_node_text(tree, x, text, sizeof text), 0},
      {"quillmar_append_child", quillmar_append_child(tree, 1, QUILLMAR_DATA, "n", "1"), 0},
      {"quillmar_insert_before", quillmar_insert_before(tree, x, QUILLMAR_DATA, "n", "1"), 0},
      {"quillmar_insert_after_bytes", quillmar_insert_after_bytes(tree, x, QUILLMAR_DATA, "n", 1, "1"), 0},
      {"quillmar_rename", quillmar_rename(tree, x, "n"), busy},
      {"quillmar_move", quillmar_move(tree, x, 1, 0), busy},
      {"quillmar_copy", quillmar_copy(tree, x, tree, 1, 0), 0},
      {"quillmar_load_memory", quillmar_load_memory("<a/>", 4, &heap_out, 0), 0},
      {"quillmar_save_memory", quillmar_save_memory(tree, &saved, &saved_size, 0), busy},
      {"quillmar_compact", quillmar_compact(tree), busy},
  };
  for (const auto& call : calls) EXPECT_EQ(call.result, call.refused) << call.entry;
  EXPECT_EQ(quillmar_last_status(), QUILLMAR_ERR_BUSY);  // the last one that finds or makes says why
  EXPECT_EQ(report.result, 0u);
  EXPECT_STREQ(text, "untouched");
  EXPECT_EQ(saved, &report);
  EXPECT_EQ(saved_size, 7u);
  EXPECT_STREQ(words, "untouched");
  EXPECT_STREQ(name_out, "untouched");
  EXPECT_EQ(heap_out, 0xBEEF);
  EXPECT_EQ(bytes[0], 9);
}

// A read-only search of another tree from inside the read routine once made
// the load return a tree without data and wrecked the other tree.
TEST_F(Overlaps, ASearchOfAnotherTreeFromTheReadRoutineIsRefused) {
  const std::string want = clean_load();
  std::vector<uint32_t> found;
  host.on_read = [&] { found.push_back(XMLGETCHILD(other, 0, "x")); };
  uint16_t heap;
  const uint32_t tree = XMLLOAD("doc.xml", &heap);
  host.on_read = nullptr;
  ASSERT_NE(tree, 0u);
  const size_t reads = 1 + (host.files["doc.xml"].size() + 4095) / 4096;  // the size query, then the blocks
  EXPECT_EQ(found, std::vector<uint32_t>(reads, 0u));
  EXPECT_EQ(qmtest::LoadHost::records(tree), want);
  EXPECT_EQ(XMLCLOSETREE(tree), 0u);
  expect_other_whole();
}

TEST_F(Overlaps, EveryEntryCalledFromTheReadOrWriteRoutineIsRefused) {
  const std::string want = clean_load();
  bool inside = false;  // unrefused calls could call the routines again
  int hooked = 0;
  const auto refuse_all = [&] {
    if (inside) return;
    inside = true;
    ++hooked;
    expect_every_entry_refused(other, other_heap);
    inside = false;
  };
  host.on_read = refuse_all;
  uint16_t heap;
  const uint32_t tree = XMLLOAD("doc.xml", &heap);
  ASSERT_NE(tree, 0u);
  EXPECT_EQ(qmtest::LoadHost::records(tree), want);
  host.on_read = nullptr;
  host.on_write = [&](size_t, std::string_view) { refuse_all(); };
  EXPECT_EQ(XMLSAVE("saved.xml", tree), 0u);
  host.on_write = nullptr;
  EXPECT_GT(hooked, 100);
  const uint32_t reloaded = XMLLOAD("saved.xml", &heap);
  EXPECT_EQ(qmtest::LoadHost::records(reloaded), want);
  XMLCLOSETREE(reloaded);
  EXPECT_EQ(XMLCLOSETREE(tree), 0u);
  expect_other_whole();
}

// The write routine closing the very tree being saved was a use after free.
TEST_F(Overlaps, ClosingTheTreeBeingSavedFromTheWriteRoutineIsRefused) {
  std::vector<uint32_t> closes;
  host.on_write = [&](size_t, std::string_view) { closes.push_back(XMLCLOSETREE(other)); };
  EXPECT_EQ(XMLSAVE("again.xml", other), 0u);
  host.on_write = nullptr;
  ASSERT_FALSE(closes.empty());
  EXPECT_EQ(closes, std::vector<uint32_t>(closes.size(), QUILLMAR_ERR_BUSY));
  EXPECT_EQ(host.files["again.xml"], other_saved);
  expect_other_whole();
}

// A read routine that holds this thread's load inside it: it says
// `loading` and waits until `go_on` is set (both under m, told through cv).
std::function<void()> hold_the_load(std::mutex& m, std::condition_variable& cv, bool& loading, const bool& go_on) {
  const std::thread::id loader_id = std::this_thread::get_id();
  return [&m, &cv, &loading, &go_on, loader_id] {
    if (std::this_thread::get_id() != loader_id) return;
    std::unique_lock<std::mutex> lock(m);
    loading = true;
    cv.notify_all();
    cv.wait_for(lock, std::chrono::seconds(20), [&] { return go_on; });
  };
}

// A save held inside its write routine while another thread calls the
// entries that take the tree being saved: each is refused, and
// quillmar_last_status tells the refusal from a find that found nothing.
// The same thread's calls on a tree of its own run meanwhile.
TEST_F(Overlaps, AnotherThreadsCallsOnATreeBeingSavedAreRefused) {
  std::mutex m;
  std::condition_variable cv;
  bool saving = false, done = false;
  const std::thread::id saver_id = std::this_thread::get_id();
  host.on_write = [&](size_t, std::string_view) {
    if (std::this_thread::get_id() != saver_id) return;
    std::unique_lock<std::mutex> lock(m);
    saving = true;
    cv.notify_all();
    cv.wait_for(lock, std::chrono::seconds(20), [&] { return done; });
  };
  std::thread caller([&] {
    {
      std::unique_lock<std::mutex> lock(m);
      cv.wait_for(lock, std::chrono::seconds(20), [&] { return saving; });
    }
    uint8_t bytes[4];
    const uint32_t busy = QUILLMAR_ERR_BUSY;
    const struct {
      const char* entry;
      uint32_t result, refused;
    } calls[] = {
        {"XMLGETCHILD", XMLGETCHILD(other, 0, "x"), 0},
        {"XMLGETATTRIB", XMLGETATTRIB(other, 12, "a"), 0},
        {"XMLADDCHILDELMNT", XMLADDCHILDELMNT(other, 0, QUILLMAR_DATA, 1, "n", "1"), 0},
        {"XMLSETUTF8", XMLSETUTF8(other), busy},
        {"XMLSAVE", XMLSAVE("elsewhere.xml", other), busy},
        {"XMLCLOSETREE", XMLCLOSETREE(other), busy},
        {"quillmar_copy_text", quillmar_copy_text(other, 1, bytes, 4), 0},
    };
    for (const auto& call : calls) {
      EXPECT_EQ(call.result, call.refused) << call.entry;
    }
    EXPECT_EQ(XMLGETCHILD(other, 0, "x"), 0u);
    EXPECT_EQ(quillmar_last_status(), busy);
    // A tree of this thread's own is no one else's business.
    uint16_t heap;
    const uint32_t own = XMLCREATE(&heap);
    EXPECT_NE(own, 0u);
    EXPECT_EQ(XMLINSCHILDELMNT(own, 0, QUILLMAR_ELEMENT, 0, "r", nullptr), 1u);
    EXPECT_EQ(XMLGETCHILD(own, 0, "nothing"), 0u);
    EXPECT_EQ(quillmar_last_status(), 0u);
    EXPECT_EQ(XMLCLOSETREE(own), 0u);
    std::lock_guard<std::mutex> lock(m);
    done = true;
    cv.notify_all();
  });
  EXPECT_EQ(XMLSAVE("again.xml", other), 0u);
  caller.join();
  host.on_write = nullptr;
  EXPECT_EQ(host.files["again.xml"], other_saved);
  expect_other_whole();
}

// Two loads at once on two threads: both run, and each thread's report is
// that of its own load.
TEST_F(Overlaps, LoadsOnTwoThreadsRunAtOnceEachWithItsOwnReport) {
  const std::string want = clean_load();
  std::mutex m;
  std::condition_variable cv;
  bool loading = false, loaded = false;
  host.on_read = hold_the_load(m, cv, loading, loaded);
  quillmar_report seen{};
  uint32_t theirs = 0;
  std::thread caller([&] {
    {
      std::unique_lock<std::mutex> lock(m);
      cv.wait_for(lock, std::chrono::seconds(20), [&] { return loading; });
    }
    uint16_t heap;
    theirs = XMLLOAD("other.xml", &heap);
    EXPECT_EQ(quillmar_load_report(&seen), 0u);
    std::lock_guard<std::mutex> lock(m);
    loaded = true;
    cv.notify_all();
  });
  uint16_t heap;
  const uint32_t tree = XMLLOAD("doc.xml", &heap);
  caller.join();
  host.on_read = nullptr;
  quillmar_report own{};
  EXPECT_EQ(quillmar_load_report(&own), 0u);
  ASSERT_NE(tree, 0u);
  ASSERT_NE(theirs, 0u);
  EXPECT_EQ(qmtest::LoadHost::records(tree), want);
  EXPECT_EQ(qmtest::LoadHost::records(theirs), other_records);
  EXPECT_EQ(own.result, QUILLMAR_LOAD_OK);
  EXPECT_EQ(own.tree, tree);
  EXPECT_EQ(seen.result, QUILLMAR_LOAD_OK);
  EXPECT_EQ(seen.tree, theirs);
  EXPECT_EQ(XMLCLOSETREE(theirs), 0u);
  EXPECT_EQ(XMLCLOSETREE(tree), 0u);
  expect_other_whole();
}

// A load that a host's routine starts inside a running load is refused,
// and the report stays that of the load it interrupted.
TEST_F(Overlaps, ALoadRefusedFromInsideALoadLeavesThatLoadsReport) {
  std::vector<uint32_t> inside;
  host.on_read = [&] {
    uint16_t h;
    quillmar_report r{};
    inside.push_back(XMLLOAD("other.xml", &h));
    inside.push_back(quillmar_load_report(&r));
  };
  uint16_t heap;
  const uint32_t tree = XMLLOAD("doc.xml", &heap);
  host.on_read = nullptr;
  ASSERT_NE(tree, 0u);
  ASSERT_GE(inside.size(), 2u);
  EXPECT_EQ(inside[0], 0u);
  EXPECT_EQ(inside[1], QUILLMAR_ERR_BUSY);
  quillmar_report r{};
  EXPECT_EQ(quillmar_load_report(&r), 0u);
  EXPECT_EQ(r.result, QUILLMAR_LOAD_OK);
  EXPECT_EQ(r.tree, tree);
  EXPECT_EQ(XMLCLOSETREE(tree), 0u);
}

// Two threads building and reading a tree each, calling without any lock
// of their own.  A call is either refused or gives exactly what it gives
// alone; afterwards each tree holds exactly the nodes of the adds that were
// not refused.  Run many times, as an overlap is a matter of chance.
TEST(Threads, CallsAtOnceAreRefusedOrCorrectNeverCorrupting) {
  QUILLMAR('n');
  struct Log {
    std::vector<uint32_t> added;  // the i-th add's result: 0 when refused
    uint32_t wrong = 0;
  };
  const auto work = [](uint32_t tree, Log& log, std::atomic<bool>& go) {
    while (!go.load()) {
    }
    for (uint32_t i = 0; i < 400; ++i) {
      const std::string text = std::to_string(i);
      const uint32_t at = XMLADDCHILDELMNT(tree, 0, QUILLMAR_DATA, static_cast<uint32_t>(text.size()), "d", text.data());
      log.added.push_back(at);
      const uint32_t child = XMLGETCHILD(tree, 0, "e");
      if (child != 0 && child != 12) ++log.wrong;
      const uint32_t attr = XMLGETATTRIB(tree, 12, "a");
      if (attr != 0 && attr != 1) ++log.wrong;
      const uint32_t status = XMLSETUTF8(tree);
      if (status != 0 && status != QUILLMAR_ERR_BUSY) ++log.wrong;
      uint16_t heap;
      const uint32_t scratch = XMLCREATE(&heap);
      if (scratch != 0) {
        uint32_t closed;
        while ((closed = XMLCLOSETREE(scratch)) == QUILLMAR_ERR_BUSY) {
        }
        if (closed != 0) ++log.wrong;
      }
    }
  };
  const auto make_tree = [] {
    uint16_t heap;
    const uint32_t tree = XMLCREATE(&heap);
    XMLINSCHILDELMNT(tree, 0, QUILLMAR_ELEMENT, 0, "r", nullptr);
    XMLADDCHILDELMNT(tree, 1, QUILLMAR_ELEMENT, 0, "e", nullptr);  // at 12
    XMLADDATTRIBUTE(tree, 12, 1, "a", "1");                         // its text at 1
    return tree;
  };
  // The same tree built alone from the adds that went through.
  const auto replay = [&](const Log& log) {
    const uint32_t tree = make_tree();
    for (uint32_t i = 0; i < log.added.size(); ++i) {
      if (log.added[i] == 0) continue;
      const std::string text = std::to_string(i);
      EXPECT_EQ(XMLADDCHILDELMNT(tree, 0, QUILLMAR_DATA, static_cast<uint32_t>(text.size()), "d", text.data()),
                log.added[i]);
    }
    return tree;
  };
  const uint32_t before = qm::trees_open();
  for (int run = 0; run < 25; ++run) {
    SCOPED_TRACE(run);
    const uint32_t t1 = make_tree(), t2 = make_tree();
    Log l1, l2;
    std::atomic<bool> go{false};
    std::thread a(work, t1, std::ref(l1), std::ref(go));
    std::thread b(work, t2, std::ref(l2), std::ref(go));
    go = true;
    a.join();
    b.join();
    EXPECT_EQ(l1.wrong + l2.wrong, 0u);
    for (const auto& [tree, log] : {std::pair{t1, &l1}, std::pair{t2, &l2}}) {
      const uint32_t alone = replay(*log);
      EXPECT_EQ(qmtest::LoadHost::records(tree), qmtest::LoadHost::records(alone));
      XMLCLOSETREE(alone);
      EXPECT_EQ(XMLCLOSETREE(tree), 0u);
    }
  }
  EXPECT_EQ(qm::trees_open(), before);
}

}  // namespace
