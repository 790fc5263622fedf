// The plain-markup loop at the core of a load: the constructs most of a
// document is made of, read straight from the input buffer, each checked
// whole before anything of it is stored: a start tag's name, name="value",
// '>', "/>", character data up to a tag, and an end tag that names its
// element.  Whatever else comes next (a comment, a section or an
// instruction, a reference that is not one of the plain ones, a name that
// is cut or converted, text that converts with a loss or lies beside a
// child, a construct that runs past the buffer) is left to the token code
// for one token, which reads everything a note reports.  Both read by the
// same rules: the character classes of dialect.h, the references of
// reference.h, the entries of text_entry.h and the records and frames of
// element_frame.h.  plain_markup.cpp writes down what the loop assumes on
// entry and leaves on exit.
#pragma once
#include <vector>

#include "loader/element_frame.h"
#include "loader/load_state.h"

namespace qm {

// Reads plain constructs for the elements on `stack` while the next one is
// plain, and stops when the root has ended.  True when it read any.
bool read_plain_markup(LoadState& ls, std::vector<ElementFrame>& stack);

// The same loop for a load that keeps the file, its input the kept buffer:
// it also records, by record number, where each tag it reads stands
// (ls.loop_spans).  Compiled apart (plain_markup_keeping.cpp), so that the
// plain loop is compiled as it is without it.
bool read_plain_markup_keeping(LoadState& ls, std::vector<ElementFrame>& stack);

}  // namespace qm
