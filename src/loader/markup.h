// Markup that is not a start or end tag: comments, CDATA sections,
// processing instructions and the XML declaration.
#pragma once
#include "loader/load_state.h"

namespace qm {

constexpr int kSkipped = -2;  // a comment was passed over: scanning goes on

// After "<!": a comment (kSkipped), a CDATA section (kCdataMark), or
// nothing, giving the character that follows as the lexer's.
int markup_declaration(LoadState& ls);
// After "<?": the target's first character is awaited.
void begin_processing_instruction(LoadState& ls);
// Hands a significant character to the innermost instruction or
// declaration being read.  False when that finished one and no other
// waits: the character is then the lexer's.
bool feed_markup(LoadState& ls, int ch);

}  // namespace qm
