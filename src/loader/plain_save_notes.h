// What a save in the library's layout changes in a kept file that the
// load's own notes do not name: white space that starts a text or is all an
// element holds (the tree keeps neither), a TAB of a text (four spaces in
// the tree), a CDATA section that stands right after its start tag (which
// that save puts on a line of its own, adding white space to its element's
// text for other readers).  Only a load with
// QUILLMAR_KEEP_SOURCE has the bytes to tell.
#pragma once
#include <cstdint>
#include <memory>

#include "loader/load_state.h"
#include "loader/source_spans.h"
#include "store/kept_source.h"

namespace qm {

class PlainSaveFinder;

// Finds them as the pass over the bytes (source_spans.h) tells of each
// element, and adds them to the report when the pass has succeeded.
class PlainSaveNotes final : public ContentWatcher {
 public:
  explicit PlainSaveNotes(const KeptSource& k);
  ~PlainSaveNotes();
  void element(const ElementContent& e) override;
  // Adds the notes found to the report, in document order among the others.
  void report(LoadState& ls);

 private:
  std::unique_ptr<PlainSaveFinder> finder_;
};

}  // namespace qm
