// The tool's own byte-stream routines, for the saves the library's cannot
// make: to standard output, and with LF line ends.
#pragma once
#include <cstdint>
#include <string>

#include "quillmar.hpp"

namespace tool {

// Saves the tree through the tool's routines: to standard output when
// `file` is empty, else to `file`, which is replaced only once it is
// written whole (a link goes on pointing at it, and it keeps its
// permissions).  With `lf` each line ends in LF alone.  XMLSAVE's status;
// when it is a failure of these routines, *reason gets the system's words
// for it.
uint32_t save_with_own_routines(const quillmar::Tree& tree, const std::string& file, bool lf, std::string* reason);

}  // namespace tool
