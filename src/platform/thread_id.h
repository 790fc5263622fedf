// The calling thread's identity, as a number: never 0, and no other thread
// running at the same time has the same.  Every entry asks for it, so where
// the thread pointer can be read directly it is the answer.
#pragma once
#include <cstdint>

namespace qm {

#if !defined(_WIN32) && (defined(__x86_64__) || defined(__aarch64__))
inline uintptr_t this_thread_id() { return reinterpret_cast<uintptr_t>(__builtin_thread_pointer()); }
#else
uintptr_t this_thread_id();
#endif

}  // namespace qm
