#include "loader/source_spans.h"

#include <bit>
#include <cstring>
#include <vector>

#include "loader/dialect.h"
#include "platform/byte_search.h"
#include "platform/charset.h"
#include "store/names.h"
#include "store/node_record.h"

namespace qm {
namespace {

bool is_space(uint8_t b) { return b == ' ' || b == '\t' || b == '\r' || b == '\n'; }

// An element whose end tag is still to come.
struct Open {
  uint32_t element;   // its record number
  uint32_t tag_end;   // past its start tag's '>'
  uint32_t name_length;
  bool has_child;
};

// The bytes' room after their end (kSourceSlack) lets the wide
// scans load past it.
static_assert(kSourceSlack >= kScanSlack);

struct Scan {
  const Tree& tree;
  KeptSource& kept;
  ContentWatcher& watcher;
  const uint8_t* b;
  uint32_t n;
  const uint32_t count = kept.record_count();
  const NameTable& names = *tree.name_slots;
  uint32_t p = 0;
  uint32_t record = 0;  // number of the next record to meet
  const StopBytes<1> lt{'<'};
  const StopBytes<1> double_quote{'"'};
  const StopBytes<1> single_quote{'\''};

  // The first `of` from `from` on, or n.
  uint32_t find(const StopBytes<1>& of, uint32_t from) const {
    uint32_t high = 0;
    return static_cast<uint32_t>(find_stop(b + from, b + n, of, &high) - b);
  }

  // The offset just past `what` from p on, or n + 1 when it is not there.
  uint32_t past(const char* what) const {
    const size_t len = std::strlen(what);
    for (uint32_t at = p; at + len <= n;) {
      const void* hit = std::memchr(b + at, what[0], n - at);
      if (hit == nullptr) break;
      at = static_cast<uint32_t>(static_cast<const uint8_t*>(hit) - b);
      if (at + len <= n && std::memcmp(b + at, what, len) == 0) return at + static_cast<uint32_t>(len);
      ++at;
    }
    return n + 1;
  }
  bool skip_past(const char* what) {
    p = past(what);
    return p <= n;
  }
  void skip_spaces() {
    while (p < n && is_space(b[p])) ++p;
  }
  // The first byte from `from` on that ends a name, or n.
  uint32_t name_end(uint32_t from) const {
    for (uint32_t at = from; at < n; at += kNameScanStep) {
      uint32_t high;
      for (uint32_t c = name_end_candidates(b + at, b + n, &high); c != 0; c &= c - 1) {
        const uint32_t i = at + static_cast<uint32_t>(std::countr_zero(c));
        if (ends_name_byte(b[i])) return i;
      }
    }
    return n;
  }
  // A DOCTYPE from its "<!DOCTYPE", with an internal subset whose strings,
  // comments and instructions may hold ']' and '>'.
  bool skip_doctype() {
    p += 9;
    int depth = 0;
    while (p < n) {
      const uint8_t c = b[p];
      if (c == '"' || c == '\'') {
        const void* q = std::memchr(b + p + 1, c, n - p - 1);
        if (q == nullptr) return false;
        p = static_cast<uint32_t>(static_cast<const uint8_t*>(q) - b) + 1;
      } else if (c == '<' && p + 3 < n && std::memcmp(b + p, "<!--", 4) == 0) {
        if (!skip_past("-->")) return false;
      } else if (c == '<' && p + 1 < n && b[p + 1] == '?') {
        if (!skip_past("?>")) return false;
      } else if (c == '[') {
        ++depth, ++p;
      } else if (c == ']') {
        --depth, ++p;
      } else if (c == '>' && depth <= 0) {
        ++p;
        return true;
      } else {
        ++p;
      }
    }
    return false;
  }

  // The record to meet next, if it is of the kind and has the name of the
  // bytes [from, to); its span begins at `begin`.
  bool meets(bool attribute, uint32_t begin, uint32_t from, uint32_t to) {
    if (record >= count || to == from) return false;
    const uint8_t* rec = kept.loaded_bytes(record);
    if ((rec[kRecordSize - 1] == kAttribute) != attribute) return false;
    const uint16_t slot = load_le16(rec + 8);
    if (slot == 0 || slot > names.slots.size() || names.slots[slot - 1] == nullptr) return false;
    if (!same_name(*names.slots[slot - 1], b + from, to - from)) return false;
    kept.spans[record].begin = begin;
    ++record;
    return true;
  }
  // Both may be read 8 bytes past `length`: a name entry has kNamePadding
  // zeros after its bytes, the file's bytes their slack.
  static bool same_bytes(const uint8_t* x, const uint8_t* y, uint32_t length) {
    static_assert(kNamePadding >= 8 && kSourceSlack >= 8);
    uint32_t i = 0;
    for (; i + 8 <= length; i += 8)
      if (load_le64(x + i) != load_le64(y + i)) return false;
    const uint32_t rest = length - i;
    if (rest == 0) return true;
    const uint64_t mask = ~uint64_t{0} >> (64 - 8 * rest);
    return ((load_le64(x + i) ^ load_le64(y + i)) & mask) == 0;
  }
  // The name as stored against the name as written: the same bytes, or
  // the same once converted as the load converted it.
  bool same_name(const NameEntry& name, const uint8_t* raw, uint32_t length) const {
    if (name.length == length && same_bytes(name.bytes, raw, length)) return true;
    if (length > 4 * kNameMax) return false;
    uint8_t converted[4 * kNameMax * 3];
    size_t produced;
    if (tree.holds_utf8 && !kept.file_utf8) {
      produced = sbcs_to_utf8(raw, length, converted);
    } else if (tree.holds_utf8) {
      produced = utf8_repair(raw, length, converted);
    } else if (!tree.holds_utf8 && kept.file_utf8) {
      produced = utf8_to_sbcs(raw, length, converted, '_');
    } else {
      return false;
    }
    return produced == name.length && std::memcmp(name.bytes, converted, produced) == 0;
  }

  // A start tag at p ('<' and a name): its record and its attributes'.
  // Leaves p past the tag; *empty when it ended with "/>".
  bool start_tag(Open* open, bool* empty) {
    const uint32_t from = p;
    const uint32_t to = name_end(p + 1);
    *open = Open{record, 0, to - from - 1, false};
    if (!meets(false, from, from + 1, to)) return false;
    p = to;
    for (;;) {
      const uint32_t before = p;
      skip_spaces();
      if (p >= n) return false;
      if (b[p] == '>') {
        open->tag_end = ++p;
        *empty = false;
        return true;
      }
      if (b[p] == '/') {
        if (p + 1 >= n || b[p + 1] != '>') return false;
        p += 2;
        *empty = true;
        kept.spans[open->element].end = p;
        return true;
      }
      if (p == before) return false;  // an attribute needs white space before it
      const uint32_t attribute = record;
      const uint32_t name_from = p;
      p = name_end(p);
      if (!meets(true, name_from, name_from, p)) return false;
      skip_spaces();
      if (p >= n || b[p] != '=') return false;
      ++p;
      skip_spaces();
      if (p >= n || (b[p] != '"' && b[p] != '\'')) return false;
      p = find(b[p] == '"' ? double_quote : single_quote, p + 1);
      if (p >= n) return false;
      kept.spans[attribute].end = ++p;
    }
  }

  // An end tag at p ("</"): it must close `open`.
  bool end_tag(const Open& open) {
    const uint32_t content_end = p;
    const uint32_t from = p + 2;
    const uint32_t to = name_end(from);
    const uint32_t begin = kept.spans[open.element].begin;
    if (to - from != open.name_length || !same_bytes(b + from, b + begin + 1, open.name_length)) return false;
    p = to;
    skip_spaces();
    if (p >= n || b[p] != '>') return false;
    kept.spans[open.element].end = ++p;
    watcher.element(ElementContent{open.element, open.tag_end, content_end, open.has_child});
    return true;
  }

  // Markup that is no tag: a comment, a CDATA section or an instruction.
  // 0 when p holds none, -1 when it is cut short.
  int other_markup() {
    if (p + 3 < n && std::memcmp(b + p, "<!--", 4) == 0) return skip_past("-->") ? 1 : -1;
    if (p + 8 < n && std::memcmp(b + p, "<![CDATA[", 9) == 0) return skip_past("]]>") ? 1 : -1;
    if (p + 1 < n && b[p + 1] == '?') return skip_past("?>") ? 1 : -1;
    return 0;
  }

  bool prologue() {
    for (;;) {
      skip_spaces();
      if (p + 1 >= n || b[p] != '<') return false;
      if (p + 8 < n && std::memcmp(b + p, "<!DOCTYPE", 9) == 0) {
        if (!skip_doctype()) return false;
        continue;
      }
      const int other = other_markup();
      if (other < 0) return false;
      if (other == 0) return b[p + 1] != '!' && b[p + 1] != '/';
    }
  }

  bool document() {
    p = kept.start;
    // A prologue read otherwise than the loader read it (an instruction or
    // a declaration whose quotes hold "?>") would map another element's
    // bytes to the root.
    if (!prologue() || p != kept.root) return false;
    std::vector<Open> open;
    Open element;
    bool empty;
    if (!start_tag(&element, &empty)) return false;
    if (!empty) open.push_back(element);
    while (!open.empty()) {
      p = find(lt, p);
      if (p + 1 >= n) return false;
      if (b[p + 1] == '/') {
        if (!end_tag(open.back())) return false;
        open.pop_back();
        continue;
      }
      const int other = other_markup();
      if (other < 0) return false;
      if (other > 0) continue;
      if (b[p + 1] == '!') return false;
      open.back().has_child = true;
      if (!start_tag(&element, &empty)) return false;
      if (!empty) open.push_back(element);
    }
    return record == count;
  }
};

}  // namespace

bool map_source_spans(const Tree& tree, KeptSource& kept, ContentWatcher& watcher) {
  if (kept.bytes.size() >= 0xFFFFFFF0u || tree.name_slots == nullptr) return false;
  // Every span is written by a pass that succeeds.
  if (!kept.spans.allocate(kept.record_count())) return false;
  Scan scan{tree, kept, watcher, kept.bytes.data(), static_cast<uint32_t>(kept.bytes.size())};
  if (scan.document()) return true;
  kept.spans.release();
  return false;
}

}  // namespace qm
