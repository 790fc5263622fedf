// Marks the call of a byte-stream routine on the calling thread: entries
// the routine calls back into are refused (the frame's entry guard asks
// routine_running), whatever they aim at.
#pragma once

namespace qm {

bool& routine_flag();
inline bool routine_running() { return routine_flag(); }

class RoutineCall {
 public:
  RoutineCall() : outer_(routine_flag()) { routine_flag() = true; }
  ~RoutineCall() { routine_flag() = outer_; }
  RoutineCall(const RoutineCall&) = delete;
  RoutineCall& operator=(const RoutineCall&) = delete;

 private:
  bool outer_;
};

}  // namespace qm
