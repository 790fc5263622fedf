// How a kept file indents and ends its lines, for what a preserving save
// writes anew.
#pragma once
#include <cstdint>
#include <string>

#include "store/kept_source.h"
#include "store/source_text.h"

namespace qm {

// How the file ends lines and indents a level, as its first lines show.
struct SourceStyle {
  uint8_t eol[2] = {'\n', 0};
  uint8_t eol_length = 0;  // 0: the file is one line
  std::string unit;        // one level of indentation
};

// The style of the kept file: its first line end, and the step from the
// first element that has a child on a line of its own to that child.
SourceStyle source_style(const KeptSource& k);

}  // namespace qm
