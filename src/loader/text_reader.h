// Character data, attribute values, entity references and names: what the
// element builder stores in the text heap and the name table.
#pragma once
#include "loader/load_state.h"

namespace qm {

// Character data from cur_char (or a pushed-back character, which takes its
// place) up to the next "<", which is pushed back; one entry, text_cursor.
void read_text(LoadState& ls);
// After an attribute's name: two tokens taken as "=" and the opening quote
// (neither checked), then the value up to the next '"'.
void read_attr_value(LoadState& ls);
// The value itself, from the next byte up to the next '"'; cur_char is the
// closing quote (or the end of input) afterwards.
void read_value_body(LoadState& ls);
// Interns the name in name_buf (converted first in a UTF-8 tree); its slot
// is in lookup_slot.  False when the name table could not take it.
bool intern_name(LoadState& ls);

}  // namespace qm
