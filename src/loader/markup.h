// Markup that is not a start or end tag: comments, CDATA sections,
// processing instructions, the XML declaration and the document type
// declaration.
#pragma once
#include "loader/load_state.h"

namespace qm {

constexpr int kSkipped = -2;  // a comment or declaration was passed over: scanning goes on

// After "<!": a comment or a document type declaration before the root
// (kSkipped), a CDATA section (kCdataMark, its text stored as read), or
// anything else, of which the first character is returned and the rest
// read as it stands.
int markup_declaration(LoadState& ls);
// After "<?": the target's first character is awaited.
void begin_processing_instruction(LoadState& ls);
// Hands a significant character to the innermost instruction or
// declaration being read.  False when that finished one and no other
// waits: the character is then the lexer's.
bool feed_markup(LoadState& ls, int ch);

// Reads `word` if the input goes on with it; otherwise reads nothing (what
// was read to find out is put back) and returns false.
bool next_is(LoadState& ls, const char* word);
// After "<!--": up to and including "--", then one character more (the '>').
void skip_comment(LoadState& ls);
// Up to and including the next "?>"; `question` when a '?' was just read.
void skip_to_instruction_end(LoadState& ls, bool question);
// After "<![CDATA[": appends the section's bytes to the open entry, each TAB
// as four spaces, up to and including its "]]>".
void copy_cdata_section(LoadState& ls);

}  // namespace qm
