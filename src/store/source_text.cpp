#include "store/source_text.h"

#include <cstring>

#include "store/name_delimiters.h"
#include "store/node_record.h"

namespace qm {

uint32_t SourceText::name_end(uint32_t from) const {
  while (from < n && !kNameDelimiter[b[from]]) ++from;
  return from;
}

uint32_t SourceText::tag_end(uint32_t begin) const {
  uint32_t p = name_end(begin + 1);
  while (p < n && b[p] != '>') {
    if (b[p] == '"' || b[p] == '\'') {
      const void* q = std::memchr(b + p + 1, b[p], n - p - 1);
      if (q == nullptr) return n;
      p = static_cast<uint32_t>(static_cast<const uint8_t*>(q) - b);
    }
    ++p;
  }
  return p < n ? p + 1 : n;
}

uint32_t SourceText::tag_end_of(const KeptSource& k, uint32_t index) const {
  uint32_t last = index;
  while (last + 1 < k.record_count() && k.records[size_t{last + 1} * kRecordSize + 10] == kAttribute) ++last;
  if (last == index) return tag_end(k.spans[index].begin);
  const void* gt = std::memchr(b + k.spans[last].end, '>', n - k.spans[last].end);
  return gt != nullptr ? static_cast<uint32_t>(static_cast<const uint8_t*>(gt) - b) + 1 : n;
}

uint32_t SourceText::close_begin(uint32_t tag_end, uint32_t end) const {
  if (self_closing(tag_end)) return tag_end;
  uint32_t p = end;
  while (p > tag_end && b[p - 1] != '<') --p;
  return p > tag_end ? p - 1 : tag_end;
}

uint32_t SourceText::value_quote(uint32_t begin) const {
  uint32_t p = name_end(begin);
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
  if (b[at] == '\r') return at + 1 < n && b[at + 1] == '\n' ? at + 2 : at + 1;
  return b[at] == '\n' ? at + 1 : kNoPlace;
}

}  // namespace qm
