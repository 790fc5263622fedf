// Character data, attribute values, entity references and names: what the
// element builder stores in the text heap and the name table.
#pragma once
#include <cstdint>

#include "loader/load_state.h"

namespace qm {

// How an element's content begins when read_content is called.
enum class ContentStart : uint8_t {
  kText,          // with the character `first`, in a new entry
  kMoreText,      // with `first`, adding to the element's text at `entry`
  kMoreSection,   // the same when that text is a CDATA section's, as read
  kAfterSection,  // after the CDATA section just stored at `entry`
};

// An element's character data: text from the first character, with the
// comments, processing instructions (dropped) and CDATA sections (as read)
// inside it, up to the next other markup, which is left unread.  One entry,
// text_cursor; the result is the element's type: CDATA when it held CDATA
// sections alone (with white space, comments or instructions between), else
// DATA.
uint8_t read_content(LoadState& ls, ContentStart start, int first, uint32_t entry);
// Reads over text that the tree cannot hold, up to the next markup.
void skip_text(LoadState& ls);
// After an attribute's name: two tokens taken as "=" and the opening quote
// (neither checked), then the value up to the quote that opened it (a '"'
// when the second token was no quote).
void read_attr_value(LoadState& ls);
// The value itself, from the next byte up to `quote`; cur_char is the
// closing quote (or the end of input) afterwards.
void read_value_body(LoadState& ls, int quote);
// Interns the name in name_buf (converted first, as the tree and the
// document ask); its slot is in lookup_slot.  False when the name table
// could not take it.
bool intern_name(LoadState& ls);

}  // namespace qm
