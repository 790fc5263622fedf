// The lexer: significant characters with markup recognised after "<",
// names, and tokens.
#pragma once
#include "loader/load_state.h"
#include "loader/dialect.h"

namespace qm {

// Collects a name, starting with cur_char, into name_buf / name_len (at
// most 128 bytes, hashed as read).  It ends at a delimiter (space, CR, LF,
// TAB, < > = " ' [ /) or at the end of input, and
// that character (or the 129th) is pushed back into look_ahead.
void scan_name(LoadState& ls);
// Reads over what is left of a name that scan_name cut at 128 bytes, up to
// its delimiter.  For end tags, whose name is kept nowhere: the mark takes
// one of the 128, and a legal 128-byte name must not spill into the content.
void skip_rest_of_name(LoadState& ls);
// The next significant character into cur_char: CR, LF and TAB skipped,
// comments and processing instructions passed over, and "<" turned into a
// marker (or into the end of input when nothing follows it).
int next_significant(LoadState& ls);
// Skips spaces, classifies the next significant character and sets token;
// a "/" outside content also consumes the character after it.
void next_token(LoadState& ls, bool in_content);
// The token a significant character gives (a byte 0 gives kTokenEnd).
constexpr uint8_t token_of(int ch, bool in_content) {
  switch (ch) {
    case 0: case kEndOfInput: return kTokenEnd;  // a byte 0 here ends the document too
    case kStartTagMark: return kTokenName;
    case '/': return in_content ? kTokenOther : kTokenSlash;
    case '>': return kTokenGt;
    case '"': return kTokenQuote;
    case '=': return kTokenEquals;
    case kEndTagMark: return kTokenSlash;
    case kCdataMark: return kTokenCdata;
    default: return kTokenOther;
  }
}

}  // namespace qm
