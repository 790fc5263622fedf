/*
 * Turns the offsets in a kept file's spans into other places in its bytes. Forward scans look for
 * a '>', an '=' or a quote and give n when there is none; backward scans step over white space to
 * the end of a name, or back to a '<' or a line's start. Nothing is stored or changed, so the
 * calls can come in any order.
 */
#include "store/source_text.h"

#include <cstring>

#include "store/node_record.h"

namespace qm {
namespace {

bool is_markup_space(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The number of attribute records right after the element at `index`.
uint32_t attributes_of(const KeptSource& k, uint32_t index) {
  uint32_t n = 0;
  while (index + n + 1 < k.record_count() && k.loaded_type(index + n + 1) == kAttribute) ++n;
  return n;
}

}  // namespace

uint32_t SourceText::tag_end_of(const KeptSource& k, uint32_t index) const {
  // After the last value no quote can hide a '>'; a name holds none.
  const uint32_t n_attributes = attributes_of(k, index);
  const uint32_t from = n_attributes > 0 ? k.spans[index + n_attributes].end : k.spans[index].begin;
  const void* gt = std::memchr(b + from, '>', n - from);
  return gt != nullptr ? static_cast<uint32_t>(static_cast<const uint8_t*>(gt) - b) + 1 : n;
}

uint32_t SourceText::start_name_end(const KeptSource& k, uint32_t index) const {
  uint32_t p;
  if (attributes_of(k, index) > 0) {
    // The first attribute's start bounds the name, so the tag's end need not be found.
    p = k.spans[index + 1].begin;
  } else {
    // For "<a />" at 0 the tag ends at 5: p goes from 4 to 3 at the '/', then to 2 over the space,
    // just past the name.
    p = tag_end_of(k, index) - 1;  // its '>'
    if (p > 0 && b[p - 1] == '/') --p;
  }
  while (p > k.spans[index].begin + 1 && is_markup_space(b[p - 1])) --p;
  return p;
}

uint32_t SourceText::end_name_end(uint32_t end) const {
  uint32_t p = end - 1;  // its '>'
  while (p > 0 && is_markup_space(b[p - 1])) --p;
  return p;
}

uint32_t SourceText::close_begin(uint32_t tag_end, uint32_t end) const {
  if (self_closing(tag_end)) return tag_end;
  // In "<a>x</a>", tag_end 3 and end 8, p stops at 5 and the result is 4.
  uint32_t p = end;
  while (p > tag_end && b[p - 1] != '<') --p;
  return p > tag_end ? p - 1 : tag_end;
}

uint32_t SourceText::value_quote(uint32_t begin) const {
  const void* equals = std::memchr(b + begin, '=', n - begin);  // a name holds none
  uint32_t p = equals != nullptr ? static_cast<uint32_t>(static_cast<const uint8_t*>(equals) - b) + 1 : n;
  while (p < n && b[p] != '"' && b[p] != '\'') ++p;
  return p;
}

uint32_t SourceText::line_start(uint32_t at) const {
  while (at > 0 && b[at - 1] != '\n' && b[at - 1] != '\r') --at;
  return at;
}

bool SourceText::begins_line(uint32_t at) const {
  while (at > 0 && (b[at - 1] == ' ' || b[at - 1] == '\t')) --at;
  return at == 0 || b[at - 1] == '\n' || b[at - 1] == '\r';
}

uint32_t SourceText::after_line_end(uint32_t at) const {
  while (at < n && (b[at] == ' ' || b[at] == '\t')) ++at;
  if (at >= n) return kNoPlace;
  // CR LF counts as one line end, so the result never falls between the two.
  if (b[at] == '\r') return at + 1 < n && b[at + 1] == '\n' ? at + 2 : at + 1;
  return b[at] == '\n' ? at + 1 : kNoPlace;
}

}  // namespace qm
