// What the serialiser puts into a line besides its fixed markup: names and
// texts, escaped and converted to UTF-8 as the tree and the kind of text ask.
// Names and texts read a word or more past their end: names have padding
// after them, and the text heap slack after its capacity.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/byte_search.h"
#include "platform/bytes.h"
#include "platform/charset.h"
#include "store/names.h"
#include "writer/line_buffer.h"
#include "writer/save_state.h"
#include "writer/saved_names.h"

namespace qm {

// The room a name takes in a line (converted when `convert`).
inline size_t name_room(const SavedName* name, bool convert) {
  if (name == nullptr) return 0;
  return (convert && !name->ascii ? utf8_capacity(name->length) : name->length) + kWideSlack;
}
// A name (nothing for no entry), converted when `convert` and not plain
// ASCII.  The room of name_room must have been made.
void put_converted_name(LineCursor& line, const NameEntry& name);
inline void put_name(LineCursor& line, const SavedName* name, bool convert) {
  if (name == nullptr) return;
  if (convert && !name->ascii) return put_converted_name(line, *name->entry);
  if (name->length <= 16) {
    std::memcpy(line.out, name->head, 16);
  } else {
    copy_wide(line.out, name->entry->bytes, name->length);  // reads into the padding
  }
  line.out += name->length;
}

// The bytes escaped in attribute values (& < > " and TAB, LF, CR, which a
// reader would turn into spaces) and in data (& < > ", and TAB and CR, which
// a reader keeps only as references), made once for a save.
struct Escapes {
  StopBytes<7> in_values{'&', '<', '>', '"', '\t', '\n', '\r'};
  StopBytes<6> in_data{'&', '<', '>', '"', '\t', '\r'};
};

// Character data (`data`) or an attribute value: & < > " become &amp;
// &lt; &gt; &quot;, TAB &#9;, CR &#13;, in values LF &#10; as well, and the
// rest is converted when `convert` (and not plain ASCII).  Makes its own room.
void put_escaped(LineCursor& line, const uint8_t* text, size_t length, bool convert, bool data, const Escapes& e);

// The same for a short text, with its room (escaped_room) made by the
// caller together with what goes around it: one room check for the lot.
constexpr size_t kShortText = 4096;
constexpr size_t escaped_room(size_t length) { return length * 6 + kWideSlack; }
void put_escaped_short(LineCursor& line, const uint8_t* text, size_t length, bool convert, bool data,
                       const Escapes& e);

// Character data as put_escaped writes it, after a reference for a white
// space that starts it (a reader drops white space at the start of data).
// Makes its own room.
void put_data(LineCursor& line, const uint8_t* text, size_t length, bool convert, const Escapes& e);

// Bytes as they are.  Makes its own room.
void put_raw(LineCursor& line, const uint8_t* text, size_t length);

// True when `text` can stand between <![CDATA[ and ]]> and load back as it
// is: a reader ends the section at the first ]], so the text may not hold
// ]] nor end with ].
bool fits_cdata(const uint8_t* text, size_t length);

}  // namespace qm
