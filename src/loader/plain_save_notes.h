// What a save in the library's layout changes in a kept file that the
// load's own notes do not name: white space that starts a text or is all an
// element holds (the tree keeps neither), a TAB of a text (four spaces in
// the tree), a CDATA section that stands right after its start tag (which
// that save puts on a line of its own, adding white space to its element's
// text for other readers).  Only a load with
// QUILLMAR_KEEP_SOURCE has the bytes to tell.
#pragma once
#include "loader/load_state.h"
#include "store/kept_source.h"

namespace qm {

// Adds those notes to the report, in document order among the others.
void note_plain_save_changes(LoadState& ls, const KeptSource& k);

}  // namespace qm
