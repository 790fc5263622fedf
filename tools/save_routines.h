// The saves the library's file routines do not make: to standard output,
// and with LF line ends.  The library writes the document into memory
// (quillmar_save_memory); the tool writes those bytes out.
#pragma once
#include <cstdint>
#include <string>

#include "quillmar.hpp"

namespace tool {

// Saves the tree with the save flags: to standard output when `file` is
// empty, else to `file`, which is replaced only once it is written whole
// (a link goes on pointing at it, and it keeps its permissions).  0, or a
// status as XMLSAVE gives one; when it is a failure of the writing, *reason
// gets the system's words for it.
uint32_t save_through_memory(const quillmar::Tree& tree, const std::string& file, uint32_t flags,
                             std::string* reason);

}  // namespace tool
