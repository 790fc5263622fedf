// The loader's library-wide state: the lexer and the text-entry writer,
// shared by XMLLOAD and every nested element parse.
#pragma once
#include <cstdint>

namespace qm {

struct LoadState {
  bool active = false;    // a load is running: XMLELEMENT means something only then
  uint8_t look_ahead = ' ';  // the push-back slot; a space means empty
};

}  // namespace qm
