// What the serialiser puts into a line besides its fixed markup: names and
// texts, escaped and converted to UTF-8 as the tree and the kind of text ask.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "store/names.h"
#include "writer/line_buffer.h"
#include "writer/save_state.h"

namespace qm {

// A name (nothing for no entry), converted when `convert` is set.
// The general case: a name converted, or one longer than the loader reads.
void put_name_by_pieces(LineBuffer& line, const NameEntry* name, bool convert);
inline void put_name(LineBuffer& line, const NameEntry* name, bool convert) {
  if (name == nullptr) return;
  if (convert || name->length > kNameMax) return put_name_by_pieces(line, name, convert);
  // Names are short: a word at a time beats a call of memcpy.
  uint8_t* dst = line_room(line, kNameMax + 8);
  const uint8_t* src = name->bytes;
  const size_t n = name->length;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) std::memcpy(dst + i, src + i, 8);
  for (; i < n; ++i) dst[i] = src[i];
  line_advance(line, n);
}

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
