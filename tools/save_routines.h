// The tool's own byte-stream routines, for the saves the library's cannot
// make: to standard output, and with LF line ends.
#pragma once
#include <cstdint>
#include <string>

#include "quillmar.hpp"

namespace tool {

// Saves the tree through the tool's routines with quillmar_save's flags: to
// standard output when `file` is empty, else to `file`, which is replaced
// only once it is written whole (a link goes on pointing at it, and it
// keeps its permissions).  The save's status; when it is a failure of
// these routines, *reason gets the system's words for it.
uint32_t save_with_own_routines(const quillmar::Tree& tree, const std::string& file, uint32_t flags,
                                std::string* reason);

}  // namespace tool
