// The 1 MiB stack of the deep-nesting tests, on Windows: a recursion that
// outgrows it must not pass unseen.  Under Wine a stack overflow ends only
// the thread, so on_small_stack reports the unfinished run; on Windows the
// process itself would stop, so the check runs under Wine alone.
#if defined(_WIN32)
#include <gtest/gtest.h>
#include <windows.h>

#include <stdexcept>

#include "support.h"

namespace {

bool under_wine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

volatile int sink;

// About 1 KiB of stack a level.
__attribute__((noinline)) int nest(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  const int below = depth == 0 ? 0 : nest(depth - 1);
  return below + frame[0];
}

TEST(WindowsStack, ARecursionThatOutgrowsTheSmallStackIsReported) {
  if (!under_wine()) GTEST_SKIP() << "on Windows an overflow stops the process";
  EXPECT_NO_THROW(qmtest::on_small_stack([] { sink = nest(100); }));
  EXPECT_THROW(qmtest::on_small_stack([] { sink = nest(10000); }), std::runtime_error);
}

}  // namespace
#endif
