// Marks the call of a byte-stream routine on the calling thread: entries
// the routine calls back into are refused (the frame's entry guard asks
// routine_running), whatever they aim at.
//
// A routine that leaves by longjmp skips the end of the mark.  The mark
// keeps the stack address it was made at: a call from inside the routine
// runs deeper in the stack (stacks grow down on every system this library
// is built for), while a call from a frame above it, where a longjmp went,
// finds the mark stale (routine_mark_stale) and the frame clears it.
#pragma once
#include <cstdint>

namespace qm {

struct RoutineMark {
  bool running = false;
  uintptr_t frame = 0;  // the address of the innermost RoutineCall
};
RoutineMark& routine_mark();
inline bool routine_running() { return routine_mark().running; }

// True when a routine is marked running but its call's frame lies below
// `here`, the address of something in the caller's frame: the routine's
// frame is gone.
inline bool routine_mark_stale(const void* here) {
  const RoutineMark& m = routine_mark();
  return m.running && reinterpret_cast<uintptr_t>(here) > m.frame;
}

class RoutineCall {
 public:
  RoutineCall() : outer_(routine_mark()) {
    RoutineMark& m = routine_mark();
    m.running = true;
    m.frame = reinterpret_cast<uintptr_t>(this);
  }
  ~RoutineCall() { routine_mark() = outer_; }
  RoutineCall(const RoutineCall&) = delete;
  RoutineCall& operator=(const RoutineCall&) = delete;

 private:
  RoutineMark outer_;
};

}  // namespace qm
