/*
 * Supplies the thread's number where the header does not read the thread pointer inline: from
 * GetCurrentThreadId on Windows, otherwise from pthread_self.
 */
#include "platform/thread_id.h"

#if defined(_WIN32)
#include <windows.h>
#elif !defined(__x86_64__) && !defined(__aarch64__)
#include <pthread.h>

#include <type_traits>
#endif

namespace qm {

#if defined(_WIN32)
uintptr_t this_thread_id() { return GetCurrentThreadId(); }
#elif !defined(__x86_64__) && !defined(__aarch64__)
uintptr_t this_thread_id() {
  const pthread_t self = pthread_self();
  if constexpr (std::is_pointer_v<pthread_t>) {
    return reinterpret_cast<uintptr_t>(self);
  } else {
    return static_cast<uintptr_t>(self);
  }
}
#endif

}  // namespace qm
