// Trees on many threads, through the library's exported entries only: each
// thread works on trees of its own at the same time as the others, and two
// threads on one tree get either a call's whole result or its refusal.
// Built under ThreadSanitizer as well (scripts/test.sh).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "quillmar.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A file name of this run's own in the working directory.
std::string scratch(const std::string& name) {
  static const std::string run = std::to_string(std::random_device{}());
  return "quillmar-threads-" + run + "-" + name;
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A random run of entries on a tree the run makes, saves and reloads; the
// same seed gives the same calls.  Returns the bytes of the last save, or
// a line saying which call went wrong.
std::string random_run(uint32_t seed, const std::string& file) {
  std::mt19937 pick(seed);
  uint16_t heap;
  uint32_t tree = XMLCREATE(&heap);
  if (tree == 0) return "XMLCREATE failed";
  if (XMLINSCHILDELMNT(tree, 0, QUILLMAR_ELEMENT, 0, "root", nullptr) != 1) return "root failed";
  std::vector<uint32_t> elements{1};
  for (int step = 0; step < 300; ++step) {
    const uint32_t at = elements[pick() % elements.size()];
    const std::string text = std::to_string(pick() % 1000);
    const char* names[] = {"a", "b", "c", "item"};
    const char* name = names[pick() % 4];
    switch (pick() % 6) {
      case 0:
      case 1: {
        const uint32_t made = XMLADDCHILDELMNT(tree, at, QUILLMAR_ELEMENT, 0, name, nullptr);
        if (made == 0) return "XMLADDCHILDELMNT failed at step " + std::to_string(step);
        elements.push_back(made);
        break;
      }
      case 2:
        if (XMLADDCHILDELMNT(tree, at, QUILLMAR_DATA, static_cast<uint32_t>(text.size()), name, text.data()) == 0)
          return "a data child failed at step " + std::to_string(step);
        break;
      case 3:
        if (XMLADDATTRIBUTE(tree, at, static_cast<uint32_t>(text.size()), name, text.c_str()) == 0)
          return "XMLADDATTRIBUTE failed at step " + std::to_string(step);
        break;
      case 4:
        XMLGETCHILD(tree, at, name);
        if (quillmar_last_status() != 0) return "a find was refused at step " + std::to_string(step);
        break;
      default:
        XMLGETELTDATA(tree, at, name);
        break;
    }
    if (step % 100 == 99) {
      // Through a file and back: the loads and saves of every thread at once.
      if (XMLSAVE(file.c_str(), tree) != 0) return "XMLSAVE failed at step " + std::to_string(step);
      if (XMLCLOSETREE(tree) != 0) return "XMLCLOSETREE failed";
      tree = XMLLOAD(file.c_str(), &heap);
      quillmar_report report{};
      quillmar_load_report(&report);
      if (tree == 0 || report.result != QUILLMAR_LOAD_OK || report.tree != tree) return "the reload failed";
      // The reloaded tree's element offsets differ: start again from its root.
      elements.assign(1, 1);
    }
  }
  if (XMLSAVE(file.c_str(), tree) != 0) return "the last XMLSAVE failed";
  XMLCLOSETREE(tree);
  return read_file(file);
}

TEST(Threads, EachThreadOnItsOwnTreesGetsWhatOneThreadAloneGets) {
  QUILLMAR('n');
  constexpr int kThreads = 8;
  std::vector<std::string> alone(kThreads), together(kThreads);
  for (int i = 0; i < kThreads; ++i) alone[i] = random_run(1000 + i, scratch("alone.xml"));
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      while (!go.load()) {
      }
      together[i] = random_run(1000 + i, scratch(std::to_string(i) + ".xml"));
    });
  }
  go = true;
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    SCOPED_TRACE(i);
    EXPECT_GT(alone[i].size(), 1000u);
    EXPECT_EQ(together[i], alone[i]);
    std::remove(scratch(std::to_string(i) + ".xml").c_str());
  }
  std::remove(scratch("alone.xml").c_str());
}

// Two threads adding to one tree: each add is refused (0, and
// quillmar_last_status says QUILLMAR_ERR_BUSY) or made whole; the tree then
// holds exactly the adds that were made, in order.
TEST(Threads, TwoThreadsOnOneTreeAreRefusedOrWholeNeverMixed) {
  QUILLMAR('n');
  uint16_t heap;
  const uint32_t tree = XMLCREATE(&heap);
  ASSERT_EQ(XMLINSCHILDELMNT(tree, 0, QUILLMAR_ELEMENT, 0, "r", nullptr), 1u);
  struct Log {
    uint32_t made = 0, refused = 0, wrong = 0;
  };
  Log logs[2];
  std::atomic<bool> go{false};
  const auto work = [&](Log& log, const char* name) {
    while (!go.load()) {
    }
    for (int i = 0; i < 2000; ++i) {
      const uint32_t at = XMLADDCHILDELMNT(tree, 1, QUILLMAR_DATA, 1, name, "x");
      if (at != 0) {
        ++log.made;
      } else if (quillmar_last_status() == QUILLMAR_ERR_BUSY) {
        ++log.refused;
      } else {
        ++log.wrong;
      }
    }
  };
  std::thread a(work, std::ref(logs[0]), "a"), b(work, std::ref(logs[1]), "b");
  go = true;
  a.join();
  b.join();
  EXPECT_EQ(logs[0].wrong + logs[1].wrong, 0u);
  EXPECT_EQ(logs[0].made + logs[0].refused, 2000u);
  EXPECT_EQ(logs[1].made + logs[1].refused, 2000u);
  const std::string file = scratch("shared.xml");
  ASSERT_EQ(XMLSAVE(file.c_str(), tree), 0u);
  const std::string saved = read_file(file);
  std::remove(file.c_str());
  EXPECT_EQ(count_of(saved, "<a>x</a>"), logs[0].made);
  EXPECT_EQ(count_of(saved, "<b>x</b>"), logs[1].made);
  EXPECT_EQ(XMLCLOSETREE(tree), 0u);
}

}  // namespace
