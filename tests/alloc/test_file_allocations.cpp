// Every allocation of a save through the platform's own file routines, and
// of the routines themselves, failed in turn: no exception leaves them, a
// failed save reports it and leaves the old file, and nothing is left open
// or beside the target.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#endif

#include <filesystem>
#include <string>

#include "failing_new.h"
#include "file_calls.h"
#include "platform/file_provider.h"
#include "quillmar.h"
#include "support.h"

namespace {

using alloctest::fail_each_allocation;
using qmtest::Transfer;

size_t entries(const std::string& dir) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

// Files or handles this process has open.
size_t open_handles() {
#if defined(_WIN32)
  DWORD count = 0;
  GetProcessHandleCount(GetCurrentProcess(), &count);
  return count;
#else
  return entries("/proc/self/fd");
#endif
}

// A tree 300 levels deep, so that the serialiser's stack grows several
// times, with an attribute and data at the bottom.
uint32_t deep_tree() {
  uint16_t heap;
  const uint32_t tree = XMLCREATE(&heap);
  uint32_t node = XMLINSCHILDELMNT(tree, 0, QUILLMAR_ELEMENT, 0, "state", nullptr);
  XMLADDATTRIBUTE(tree, node, 1, "v", "3");
  for (int i = 0; i < 300; ++i) node = XMLADDCHILDELMNT(tree, node, QUILLMAR_ELEMENT, 0, "level", nullptr);
  XMLADDCHILDELMNT(tree, node, QUILLMAR_DATA, 5, "watch", "x + 1");
  return tree;
}

TEST(FileAllocations, EveryAllocationOfASaveFailedInTurnLeavesTheOldFileOrSavesItAll) {
  QUILLMAR('n');
  qmtest::TempDir dir;
  const std::string target = dir.path("state.xml");
  const uint32_t tree = deep_tree();
  ASSERT_EQ(XMLSAVE(target.c_str(), tree), 0u);
  const std::string whole = qmtest::read_file(target);
  const size_t handles = open_handles();
  uint32_t failed_saves = 0;
  const uint32_t runs = fail_each_allocation(
      [&] { qmtest::write_file(target, "old contents"); }, [&] { return XMLSAVE(target.c_str(), tree); },
      [&](uint32_t nth, uint32_t status) {
        SCOPED_TRACE(nth);
        if (status != 0) ++failed_saves;
        EXPECT_EQ(qmtest::read_file(target), status == 0 ? whole : "old contents") << "status " << status;
        EXPECT_EQ(entries(dir.dir()), 1u) << "a temporary file was left";
        EXPECT_EQ(open_handles(), handles);
      });
  EXPECT_GE(runs, 10u);
  EXPECT_GT(failed_saves, 0u);
  XMLCLOSETREE(tree);
}

TEST(FileAllocations, EveryAllocationOfTheRoutinesFailedInTurn) {
  qmtest::TempDir dir;
  const std::string target = dir.path("state.xml");
  const qm::FileRoutines r = qm::native_routines();
  const size_t handles = open_handles();

  // A read: open, the size query, one block, close.
  qmtest::write_file(target, "0123456789");
  fail_each_allocation(
      [] {},
      [&] {
        uint32_t handle = 0;
        const uint32_t opened = qm::file_open(r, target.c_str(), &handle);
        if (opened != 0) return opened;
        Transfer size(0, 0, 128), block(0, 10);
        char buf[10];
        uint32_t status = qm::file_read(r, &handle, size.offset, size.count, &size.flags, buf);
        if (status == 0) status = qm::file_read(r, &handle, block.offset, block.count, &block.flags, buf);
        const uint32_t closed = qm::file_close(r, &handle);
        return status != 0 ? status : closed;
      },
      [&](uint32_t nth, uint32_t) {
        SCOPED_TRACE(nth);
        EXPECT_EQ(open_handles(), handles);
      });

  // A save: create, two lines, close.
  const std::string lines[] = {"<?xml version=\"1.0\" ?>\r\n", "<state/>\r\n"};
  fail_each_allocation(
      [&] { qmtest::write_file(target, "old contents"); },
      [&] {
        uint32_t handle = 0;
        const uint32_t created = qm::file_create(r, target.c_str(), &handle);
        if (created != 0) return created;
        uint32_t status = 0;
        uint64_t offset = 0;
        for (const std::string& line : lines) {
          if (status == 0) status = qmtest::write_at(r, handle, offset, line);
          offset += line.size();
        }
        const uint32_t closed = qm::file_close(r, &handle);
        return status != 0 ? status : closed;
      },
      [&](uint32_t nth, uint32_t status) {
        SCOPED_TRACE(nth);
        EXPECT_EQ(qmtest::read_file(target), status == 0 ? lines[0] + lines[1] : "old contents");
        EXPECT_EQ(entries(dir.dir()), 1u) << "a temporary file was left";
        EXPECT_EQ(open_handles(), handles);
      });
}

}  // namespace
