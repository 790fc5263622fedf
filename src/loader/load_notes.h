// Where a load reads something other than as written: each place calls
// note() with what it dropped or changed.  The calls cost nothing now; a
// report of them fills note() in, and finds the position in the state
// (the byte offset is file_pos - (input_fill - input_pos) outside a replay).
#pragma once
#include <cstdint>

#include "loader/load_state.h"

namespace qm {

enum class NoteKind : uint8_t {
  kTextAttributesDropped,   // attributes of a text element that the tree does not keep
  kMixedText,               // text, or a child element, mixed with the other: out of the tree's reach
  kCommentDropped,
  kProcessingInstructionDropped,
  kDoctypeSkipped,          // its declarations are not read
  kUnknownReference,        // kept as written
  kNameCut,                 // at 128 bytes; the rest is read on as what follows
  kCharacterReplaced,       // by '?' in a text or '_' in a name: no form in the tree's set
  kEncodingReadAsAnother,   // a declared encoding the loader does not read
  kContentAfterRoot,        // not read
  kDocumentCutShort,        // the input ended inside an element
  kStrayEndTag,             // an end tag whose name is not its element's
};

inline void note(LoadState&, NoteKind) {}

// An element's end tag has just been read (its name is in name_buf, cut at
// 128 bytes); `element_slot` is the element's own name.  A mismatch would
// be a kStrayEndTag.
inline void note_end_tag(LoadState&, uint16_t /*element_slot*/) {}

}  // namespace qm
