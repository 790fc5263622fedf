/*
 * Works out the line end and the indentation unit of a kept source from the first line break and
 * the first indented child found in it, in one pass over the loaded records.
 */
#include "writer/source_style.h"

#include <cstring>

#include "store/node_record.h"

namespace qm {

SourceStyle source_style(const KeptSource& k) {
  SourceStyle style;
  const SourceText s(k);
  const void* lf = std::memchr(s.b, '\n', s.n);
  const void* cr = std::memchr(s.b, '\r', s.n);
  // Whichever break comes first decides: "a\nb\r\n" counts as LF, since its first CR stands later.
  if (cr != nullptr && (lf == nullptr || cr < lf)) {
    const uint32_t at = static_cast<uint32_t>(static_cast<const uint8_t*>(cr) - s.b);
    style.eol[0] = '\r';
    style.eol[1] = '\n';
    style.eol_length = at + 1 < s.n && s.b[at + 1] == '\n' ? 2 : 1;
  } else if (lf != nullptr) {
    style.eol_length = 1;
  }
  // The first element whose first child stands on a line of its own, more
  // indented than the element's line.
  const uint32_t count = k.record_count();
  bool flat = false;
  for (uint32_t i = 0; i < count; ++i) {
    const NodeRecord e = k.loaded(i);
    if (e.type != kElement) continue;
    uint32_t child = i + 1;
    while (child < count && k.loaded_type(child) == kAttribute) ++child;
    if (child >= count || e.value == 0) continue;
    const uint32_t child_at = k.spans[child].begin, element_at = k.spans[i].begin;
    // An element holding only attributes gets a following record as `child`; that one begins at or
    // past the element's end and is passed over here.
    if (child_at >= k.spans[i].end || !s.begins_line(child_at) || !s.begins_line(element_at)) continue;
    const uint32_t outer = element_at - s.line_start(element_at);
    const uint32_t inner = child_at - s.line_start(child_at);
    const uint8_t* inner_from = s.b + s.line_start(child_at);
    // The child's indentation must repeat the parent's bytes: one TAB, then two, gives a unit of
    // one TAB.
    if (inner > outer && std::memcmp(inner_from, s.b + s.line_start(element_at), outer) == 0) {
      style.unit.assign(reinterpret_cast<const char*>(inner_from + outer), inner - outer);
      return style;
    }
    // The search goes on, as a deeper child found later still sets the unit.
    if (inner == outer) flat = true;
  }
  if (!flat) style.unit = "    ";
  return style;
}

}  // namespace qm
