// Where a load reads something other than as written: each place calls a
// note with what it dropped or changed, and where the construct began.
// Every note is counted; the first QUILLMAR_NOTES_MAX are kept with their
// place and a detail (load_report.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include "loader/load_report.h"
#include "loader/load_state.h"

namespace qm {

enum class NoteKind : uint8_t {
  kMixedText = QUILLMAR_NOTE_MIXED_TEXT,  // text, or a child element, mixed with the other: out of the tree's reach
  kCommentDropped = QUILLMAR_NOTE_COMMENT,
  kProcessingInstructionDropped = QUILLMAR_NOTE_INSTRUCTION,
  kDoctypeSkipped = QUILLMAR_NOTE_DOCTYPE,          // not kept; its general entities are read
  kUnknownReference = QUILLMAR_NOTE_REFERENCE,      // kept as written
  kNameCut = QUILLMAR_NOTE_NAME_CUT,                // at 128 bytes; the rest is read on as what follows
  kCharacterReplaced = QUILLMAR_NOTE_REPLACED,      // by '?' in a text or '_' in a name: no form in the tree's set
  kEncodingReadAsAnother = QUILLMAR_NOTE_ENCODING,  // a declared encoding the loader does not read
  kContentAfterRoot = QUILLMAR_NOTE_AFTER_ROOT,     // not read
  kDocumentCutShort = QUILLMAR_NOTE_CUT_SHORT,      // the input ended inside an element
  kStrayEndTag = QUILLMAR_NOTE_END_TAG,             // an end tag whose name is not its element's
  kDuplicateAttribute = QUILLMAR_NOTE_DUPLICATE_ATTRIBUTE,  // a second attribute of a name in one tag
};

// Where a construct began: `back` bytes before the input's position (what
// the reader has taken of it), or at the last `seek` bytes that stand
// within `back` bytes before it.
struct From {
  uint32_t back = 0;
  const char* seek = nullptr;
};
constexpr From bytes_back(uint32_t n) { return From{n, nullptr}; }
constexpr From last_of(const char* seek, uint32_t within) { return From{within, seek}; }

constexpr Quote through(const char* end, const char* then = nullptr) { return Quote{end, 0, then}; }
constexpr Quote up_to(char stop) { return Quote{nullptr, stop, nullptr}; }

// A place in the loader that makes a note: the kind, where the construct
// began and what its detail quotes, described once.
struct NoteSite {
  NoteKind kind;
  From from;
  Quote quote;
};

namespace sites {
inline constexpr NoteSite kComment{NoteKind::kCommentDropped, bytes_back(4), through("-->")};  // after "<!--"
inline constexpr NoteSite kInstruction{NoteKind::kProcessingInstructionDropped, bytes_back(2), through("?>")};  // after "<?"
// After its target, whose bytes are the note's `back`.
inline constexpr NoteSite kInstructionAfterTarget{NoteKind::kProcessingInstructionDropped, last_of("<", 8),
                                                  through("?>")};
inline constexpr NoteSite kDoctype{NoteKind::kDoctypeSkipped, bytes_back(9), through(">")};  // after "<!DOCTYPE"
inline constexpr NoteSite kReference{NoteKind::kUnknownReference, last_of("&", 26), through(";")};  // after its ';'
inline constexpr NoteSite kNameCut{NoteKind::kNameCut, bytes_back(0), Quote{}};  // back: the name's bytes
inline constexpr NoteSite kDuplicateAttribute{NoteKind::kDuplicateAttribute, bytes_back(0), up_to('=')};  // back: the name's
inline constexpr NoteSite kTextBesideChildren{NoteKind::kMixedText, bytes_back(1), up_to('<')};
// After the child's start-tag name, whose bytes are the note's `back`.
inline constexpr NoteSite kChildAfterText{NoteKind::kMixedText, last_of("<", 2),
                                          through(">", " after the element's text")};
inline constexpr NoteSite kSectionBesideChildren{NoteKind::kMixedText, last_of("<![CDATA[", UINT32_MAX),
                                                 through("]]>")};
inline constexpr NoteSite kMarkupAfterRoot{NoteKind::kContentAfterRoot, bytes_back(0), through(">")};
inline constexpr NoteSite kTextAfterRoot{NoteKind::kContentAfterRoot, bytes_back(0), up_to('<')};
}  // namespace sites

// The notes, out of line: the places that call them are in the loader's
// hot loops, and notes are rare.

// A construct that the tree does not keep, and its detail quoted from the
// document; it began `back` bytes further back than the site says.
void note(LoadState& ls, const NoteSite& site, uint32_t back = 0);
// A character stored as '?' for want of a single-byte form: `value` is its
// Unicode value.
void note_character(LoadState& ls, uint32_t value, From from);
// A character of a name stored as '_': the UTF-8 bytes at `bytes` (`left` of
// them), `at` bytes into a name that began `name_back` bytes before the
// input's position.  One note a name.
void note_name_character(LoadState& ls, const uint8_t* bytes, size_t left, uint32_t name_back, uint32_t at);
// A text just converted to the single-byte set had characters without a
// form there.
void note_replaced_text(LoadState& ls);
// True while the report keeps the notes it counts (with their places).
bool keeps_notes(const LoadState& ls);
// Counts a note once the report keeps no more: note_replaced_text's count,
// for a text converted where its place is not known.
void count_unkept_note(LoadState& ls);
// The declared encoding just read (the value in the open text entry, its
// closing quote just read) is read as `read_as` says ("UTF-8").
void note_encoding(LoadState& ls, const char* read_as);
// The input ended inside the element of `element_slot` (called for each
// element still open, innermost first: one note says it).
void note_cut_short(LoadState& ls, uint16_t element_slot);

// An element's end tag has just been read: its name is in name_buf after
// the end tag's mark, which takes the first of the 128 bytes (the rest of a
// longer name is read over); `element_slot` is the element's own name.
// They differ: a stray end tag.  Names that are read as they stand compare
// as bytes, others as the element's name was converted; a name cut short
// compares as far as it was kept.
void note_end_tag(LoadState& ls, uint16_t element_slot);

// The place and the quoted detail of what stands where the root should.
void keep_failure(LoadState& ls, From from, Quote quote);

// A quote that reached the end of its block goes on with the block in
// hand when that is the next one; called before a block is replaced and
// when the load has read its last.
void take_open_quote(LoadState& ls);

// The lines of the block in the buffer, before the next one replaces it:
// the input reader calls it once a block, so that a note knows its line.
void account_block(LoadState& ls);
// Readies the report's positions and notes for a new load.
void begin_notes(LoadState& ls);

}  // namespace qm
