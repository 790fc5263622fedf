// The writer's library-wide state, shared by XMLSAVE and every nested
// XMLWRITEELEMENT.
#pragma once
#include <cstdint>

namespace qm {

struct SaveState {
  bool active = false;  // a save is running: XMLWRITEELEMENT writes only then
  uint8_t tag_closed = 'y';
};

}  // namespace qm
