/*
 * Replaces the global operator new and delete so that one chosen allocation fails: every form of
 * new passes the same countdown before malloc.
 */
#include "failing_new.h"

#include <cstdlib>
#include <new>

namespace alloctest {
namespace {
uint32_t countdown = 0;  // the test calls run on one thread at a time

// Armed with 3, two calls pass and the third reaches 0 and fails; the test for 0 then stops the
// count from wrapping, so later calls succeed.
bool fails_now() { return countdown != 0 && --countdown == 0; }

void* allocate(std::size_t n) {
  if (fails_now()) return nullptr;
  // malloc(0) may return null, which operator new would take for a failure.
  return std::malloc(n == 0 ? 1 : n);
}
}  // namespace

void fail_allocation(uint32_t nth) { countdown = nth; }
bool allocation_armed() { return countdown != 0; }

}  // namespace alloctest

void* operator new(std::size_t n) {
  void* p = alloctest::allocate(n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return alloctest::allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return alloctest::allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
