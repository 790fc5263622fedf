// A kept file's bytes read around the records' spans: where tags and names
// end, where lines start and end.  The load found every tag where its record
// says, laid out as markup (source_spans), so these read the layout alone:
// the white space between a tag's parts, its '=', quotes and '>'.
#pragma once
#include <cstdint>

#include "store/kept_source.h"

namespace qm {

constexpr uint32_t kNoPlace = 0xFFFFFFFF;

struct SourceText {
  const uint8_t* b;
  uint32_t n;

  explicit SourceText(const KeptSource& k) : b(k.bytes.data()), n(static_cast<uint32_t>(k.bytes.size())) {}

  // Past the '>' of the start tag of the element that is record number
  // `index` of the kept tree: after its last attribute, or its name.
  uint32_t tag_end_of(const KeptSource& k, uint32_t index) const;
  // Where that start tag's name ends.
  uint32_t start_name_end(const KeptSource& k, uint32_t index) const;
  // Where the name of the end tag that ends at `end` (past its '>') ends.
  uint32_t end_name_end(uint32_t end) const;
  // The '<' of the end tag of the element [begin, end) whose start tag ends
  // at `tag_end`, or tag_end for an element written "<a/>".
  uint32_t close_begin(uint32_t tag_end, uint32_t end) const;
  bool self_closing(uint32_t tag_end) const { return tag_end >= 2 && b[tag_end - 2] == '/'; }
  // The opening quote of the value of the attribute that starts at `begin`.
  uint32_t value_quote(uint32_t begin) const;

  // Where the line holding `at` starts.
  uint32_t line_start(uint32_t at) const;
  // True when only spaces and TABs stand between the line's start and `at`.
  bool begins_line(uint32_t at) const;
  // Past the line end that follows `at` after spaces and TABs, or kNoPlace.
  uint32_t after_line_end(uint32_t at) const;
  bool is_line_end(uint32_t at) const { return at > 0 && at <= n && (b[at - 1] == '\n' || b[at - 1] == '\r'); }
};

}  // namespace qm
