// What the serialiser puts into a line besides its fixed markup: names and
// texts, escaped and converted to UTF-8 as the tree and the kind of text ask.
#pragma once
#include <cstddef>
#include <cstdint>

#include "store/names.h"
#include "writer/save_state.h"

namespace qm {

// A name (nothing for no entry), converted when `convert` is set.
void put_name(LineBuffer& line, const NameEntry* name, bool convert);

// Character data or an attribute value: & < > " become &amp; &lt; &gt;
// &quot;, and the rest is converted when `convert` is set.
void put_escaped(LineBuffer& line, const uint8_t* text, size_t length, bool convert);

// Bytes as they are.
void put_raw(LineBuffer& line, const uint8_t* text, size_t length);

// True when `text` can stand between <![CDATA[ and ]]> and load back as it
// is: a reader ends the section at the first ]], so the text may not hold
// ]] nor end with ].
bool fits_cdata(const uint8_t* text, size_t length);

}  // namespace qm
