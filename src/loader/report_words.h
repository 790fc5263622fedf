// The load report in words: the failure of a load, and each note.
#pragma once
#include "frame/status_words.h"
#include "loader/load_report.h"

namespace qm {

// "cannot open state.xml: No such file or directory"; nothing for a load
// that gave a tree.
void add_load_failure(TextOut& out, const LoadReport& report);
// "comment dropped: <!-- saved -->".
void add_note(TextOut& out, const KeptNote& note);

}  // namespace qm
