// The bytes that end a name: space, CR, LF, TAB, < > = " ' [ /.
#pragma once
#include <cstdint>

namespace qm {

struct NameDelimiters {
  bool of[256] = {};
  constexpr NameDelimiters() {
    for (const char* p = " <>=\"'[/\r\n\t"; *p != 0; ++p) of[static_cast<uint8_t>(*p)] = true;
  }
  constexpr bool operator[](uint8_t b) const { return of[b]; }
};
inline constexpr NameDelimiters kNameDelimiter;

}  // namespace qm
