// What the serialiser puts into a line besides its fixed markup: names and
// texts, escaped and converted to UTF-8 as the tree and the kind of text ask.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qm {

// The name in a slot of the current tree (nothing for an empty slot),
// converted when the save writes UTF-8.
void put_name(uint16_t name_slot);

// Character data or an attribute value: & < > " become &amp; &lt; &gt;
// &quot;, and the rest is converted when `convert` is set.
void put_escaped(const uint8_t* text, size_t length, bool convert);

// Bytes as they are.
void put_raw(const uint8_t* text, size_t length);

// The text entry a DATA, CDATA or ATTRIBUTE record's value locates; empty
// for a value of 0 or an entry that cannot be read.
const uint8_t* text_of(uint32_t value, uint32_t* length);

// True when `text` can stand between <![CDATA[ and ]]> and load back as it
// is: a reader ends the section at the first ]], so the text may not hold
// ]] nor end with ].
bool fits_cdata(const uint8_t* text, size_t length);

}  // namespace qm
