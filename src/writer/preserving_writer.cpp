#include "writer/preserving_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frame/context.h"
#include "platform/charset.h"
#include "quillmar.h"
#include "store/kept_source.h"
#include "store/names.h"
#include "store/records.h"
#include "store/text_attributes.h"
#include "store/tree.h"
#include "writer/line_buffer.h"
#include "writer/line_text.h"
#include "writer/save_state.h"
#include "writer/serialiser.h"
#include "writer/source_style.h"
#include "writer/tree_reader.h"

namespace qm {
namespace {

constexpr size_t kNotFound = static_cast<size_t>(-1);

bool is_ascii(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] >= 0x80) return false;
  return true;
}

// An element whose children are being written: the file's bytes of its
// content are copied up to `pos`, its children as loaded (`before`) are
// matched against its children now (`now`).
struct Frame {
  uint32_t element = 0;
  uint32_t pos = 0;
  uint32_t content_end = 0;  // its end tag's '<' (its start tag's end for "<a/>")
  std::vector<uint32_t> before;
  std::vector<uint32_t> now;
  size_t next_now = 0;
  size_t next_before = 0;
  uint32_t last_copied = 0;   // the last child copied from the file
  bool opened = false;        // it was "<a/>" and has children now
  bool close_on_line = false; // its end tag goes on a line of its own after the nodes put
};

enum class TextKind : uint8_t { kValue, kData };

class Preserver {
 public:
  Preserver(Context& c, const KeptSource& k)
      : c_(c), k_(k), t_(tree_reader(c)), src_(k), out_(save_state().line) {
    // Each record is met once in the chains of children, and once more at
    // most where attributes are looked for.
    steps_left_ = 2 * uint64_t{(t_.next_node - 1) / kRecordSize} + 2;
    convert_up_ = !c.tree->holds_utf8 && k.file_utf8;
    convert_down_ = c.tree->holds_utf8 && !k.file_utf8;
  }

  void run() {
    if (unchanged()) return copy(0, src_.n);
    copy(0, span(1).begin);
    write_element(1);
    while (!stack_.empty()) step();
    copy(span(1).end, src_.n);
  }

 private:
  // ---- the tree now and as loaded ----
  bool original(uint32_t at) const { return is_record_offset(at, k_.next_node); }
  NodeRecord before(uint32_t at) const { return k_.loaded_at(at); }
  NodeRecord now(uint32_t at) const { return record_at(t_, at); }
  SourceSpan span(uint32_t at) const { return k_.spans[(at - 1) / kRecordSize]; }
  // The record's text (or an element's first node) is the one it loaded with.
  bool same_value(const NodeRecord& now, const NodeRecord& was) const {
    return now.value == was.value && (now.type == kElement || k_.rewritten.count(now.value) == 0);
  }
  bool same(const NodeRecord& a, const NodeRecord& b) const {
    return same_value(a, b) && a.name_slot == b.name_slot && a.type == b.type;
  }
  bool within() {
    if (steps_left_ != 0) {
      --steps_left_;
      return true;
    }
    if (save_state().write_status == 0) save_state().write_status = QUILLMAR_ERR_CYCLE;
    stack_.clear();
    return false;
  }

  // Nothing has changed since the load: the file is written as it was.
  bool unchanged() const {
    return c_.tree->next_node == k_.next_node && !k_.links_changed && k_.rewritten.empty() && k_.records_unchanged();
  }

  // No record of the loaded element at `e` and what it held was written
  // over, nor a text of theirs: its bytes are copied whole.
  bool untouched(uint32_t e) const {
    if (k_.links_changed) return false;
    const uint32_t first = (e - 1) / kRecordSize, end = k_.subtree_end(first);
    if (k_.written_between(first, end)) return false;
    if (k_.rewritten.empty()) return true;
    for (uint32_t i = first; i < end; ++i) {
      const NodeRecord r = k_.loaded(i);
      if (r.type != kElement && k_.rewritten.count(r.value) != 0) return false;
    }
    return true;
  }

  // The attributes loaded with the element at `e`: the records right after it.
  uint32_t attributes_before(uint32_t e) const {
    uint32_t m = 0;
    while (original(e + (m + 1) * kRecordSize) && before(e + (m + 1) * kRecordSize).type == kAttribute) ++m;
    return m;
  }
  std::vector<uint32_t> attributes_now(uint32_t e, const NodeRecord& r) {
    std::vector<uint32_t> list;
    const bool text = r.type != kElement;
    uint32_t at = text ? text_attributes(*c_.tree, e) : r.value;
    while (!ends_chain(t_, at) && within()) {
      const NodeRecord a = now(at);
      if (a.type == kAttribute) {
        list.push_back(at);
      } else if (text || !t_.attribute_after_child) {
        break;
      }
      at = a.next;
    }
    return list;
  }
  std::vector<uint32_t> children_now(const NodeRecord& r) {
    std::vector<uint32_t> list;
    for (uint32_t at = r.value; !ends_chain(t_, at) && within();) {
      const NodeRecord child = now(at);
      if (child.type != kAttribute) list.push_back(at);
      at = child.next;
    }
    return list;
  }
  std::vector<uint32_t> children_before(const NodeRecord& r) const {
    std::vector<uint32_t> list;
    for (uint32_t at = r.value; !ends_chain_at(at, k_.next_node);) {
      const NodeRecord child = before(at);
      if (child.type != kAttribute) list.push_back(at);
      at = child.next;
    }
    return list;
  }

  // ---- output ----
  void copy(uint32_t from, uint32_t to) {
    if (to > from) line_copy(out_, src_.b + from, to - from);
  }
  void put(const char* s) { line_copy(out_, reinterpret_cast<const uint8_t*>(s), std::strlen(s)); }
  void put_byte(uint8_t b) { line_copy(out_, &b, 1); }

  void put_name(uint16_t slot) {
    const NameEntry* name = name_at(t_, slot);
    if (name == nullptr) return;
    uint8_t converted[kNameMax * 3];
    if (convert_up_) return line_copy(out_, converted, sbcs_to_utf8(name->bytes, name->length, converted));
    if (convert_down_) return line_copy(out_, converted, utf8_to_sbcs(name->bytes, name->length, converted, '_'));
    line_copy(out_, name->bytes, name->length);
  }

  // A text of the tree, escaped as the writer escapes it; in an attribute
  // quoted with ' that quote as a reference too; a UTF-8 tree's characters
  // that a single-byte file cannot hold as references.
  void put_text(const uint8_t* text, size_t length, TextKind kind, uint8_t quote) {
    LineCursor line(out_);
    bool first = true;
    auto run = [&](const uint8_t* p, size_t n) {
      if (kind == TextKind::kData && first) {
        put_data(line, p, n, convert_up_, escapes_);
      } else {
        put_escaped(line, p, n, convert_up_, kind == TextKind::kData, escapes_);
      }
      first = false;
    };
    if (!convert_down_) {
      const uint8_t* from = text;
      for (size_t i = 0; i < length; ++i) {
        if (quote != '\'' || text[i] != '\'') continue;
        run(from, static_cast<size_t>(text + i - from));
        line.room(6);
        line.put("&apos;");
        from = text + i + 1;
      }
      run(from, static_cast<size_t>(text + length - from));
    } else {
      // The escapes read a word past what they are given: the piece has room after it.
      std::vector<uint8_t> piece(length + kWideSlack);
      size_t used = 0;
      for (size_t i = 0; i < length;) {
        uint32_t cp;
        size_t n = utf8_decode(text + i, length - i, &cp);
        if (n == 0) n = 1, cp = text[i];
        const int byte = sbcs_byte_of(cp);
        if (byte >= 0 && !(quote == '\'' && cp == '\'')) {
          piece[used++] = static_cast<uint8_t>(byte);
        } else {
          run(piece.data(), used);
          used = 0;
          char ref[16];
          const int len = std::snprintf(ref, sizeof ref, cp == '\'' ? "&apos;" : "&#%u;", static_cast<unsigned>(cp));
          line.room(16);
          line.put(reinterpret_cast<const uint8_t*>(ref), static_cast<size_t>(len));
        }
        i += n;
      }
      run(piece.data(), used);
    }
    line.sync();
  }

  // A DATA or CDATA element's new text, between its tags.
  void write_content(const NodeRecord& r) {
    uint32_t length;
    const uint8_t* text = text_at(t_, r.value, &length);
    if (r.type == kCdata && fits_cdata(text, length) && !(convert_down_ && !is_ascii(text, length))) {
      put("<![CDATA[");
      if (convert_up_) {
        LineCursor line(out_);
        for (uint32_t i = 0; i < length; i += kShortText) {
          const uint32_t n = length - i < kShortText ? length - i : kShortText;
          line.room(utf8_capacity(n));
          line.out += sbcs_to_utf8(text + i, n, line.out);
        }
        line.sync();
      } else {
        line_copy(out_, text, length);
      }
      put("]]>");
      return;
    }
    put_text(text, length, TextKind::kData, 0);
  }

  // ---- elements ----
  // Writes the loaded element at `e` from its '<' on: its start tag, and
  // either all the rest or, for an element with children, a frame that
  // writes them.
  void write_element(uint32_t e) {
    if (untouched(e)) return copy(span(e).begin, span(e).end);
    const NodeRecord r = now(e), was = before(e);
    const SourceSpan sp = span(e);
    const uint32_t tag_end = src_.tag_end_of(k_, (e - 1) / kRecordSize);
    const uint32_t content_end = src_.close_begin(tag_end, sp.end);
    const bool renamed = r.name_slot != was.name_slot;
    std::vector<uint32_t> children;
    if (r.type == kElement) children = children_now(r);
    const bool opens = src_.self_closing(tag_end) && !children.empty();
    write_start_tag(e, r, was, sp, tag_end, renamed, opens);
    if (r.type != kElement) {
      if (same_value(r, was)) {
        copy(tag_end, content_end);
      } else {
        write_content(r);
      }
      return write_end_tag(r, content_end, sp.end, renamed);
    }
    if (src_.self_closing(tag_end) && !opens) return;
    Frame f;
    f.element = e;
    f.pos = tag_end;
    f.content_end = content_end;
    f.before = children_before(was);
    f.now = std::move(children);
    f.opened = opens;
    stack_.push_back(std::move(f));
  }

  void write_start_tag(uint32_t e, const NodeRecord& r, const NodeRecord& was, const SourceSpan& sp,
                       uint32_t tag_end, bool renamed, bool opens) {
    (void)was;
    const std::vector<uint32_t> attributes = attributes_now(e, r);
    const uint32_t loaded = attributes_before(e);
    bool as_loaded = !renamed && !opens && attributes.size() == loaded;
    for (uint32_t i = 0; as_loaded && i < loaded; ++i) {
      const uint32_t a = e + (i + 1) * kRecordSize;
      as_loaded = attributes[i] == a && same(now(a), before(a));
    }
    if (as_loaded) return copy(sp.begin, tag_end);
    const uint32_t name_end = src_.start_name_end(k_, (e - 1) / kRecordSize);
    if (renamed) {
      put("<");
      put_name(r.name_slot);
    } else {
      copy(sp.begin, name_end);
    }
    const uint8_t quote = loaded > 0 ? src_.b[src_.value_quote(span(e + kRecordSize).begin)] : '"';
    for (const uint32_t a : attributes) {
      const NodeRecord ar = now(a);
      const bool own = a > e && a <= e + loaded * kRecordSize && ar.name_slot == before(a).name_slot;
      uint32_t length;
      const uint8_t* value = text_at(t_, ar.value, &length);
      if (own) {
        const SourceSpan as = span(a);
        copy(a == e + kRecordSize ? name_end : span(a - kRecordSize).end, as.begin);
        if (same_value(ar, before(a))) {
          copy(as.begin, as.end);
        } else {
          const uint32_t q = src_.value_quote(as.begin);
          copy(as.begin, q + 1);
          put_text(value, length, TextKind::kValue, src_.b[q]);
          put_byte(src_.b[q]);
        }
      } else {
        put(" ");
        put_name(ar.name_slot);
        put_byte('=');
        put_byte(quote);
        put_text(value, length, TextKind::kValue, quote);
        put_byte(quote);
      }
    }
    const uint32_t tail = loaded > 0 ? span(e + loaded * kRecordSize).end : name_end;
    if (!opens) return copy(tail, tag_end);
    uint32_t slash = tag_end - 2;
    while (slash > tail && (src_.b[slash - 1] == ' ' || src_.b[slash - 1] == '\t')) --slash;
    copy(tail, slash);
    put(">");
  }

  void write_end_tag(const NodeRecord& r, uint32_t content_end, uint32_t end, bool renamed) {
    if (!renamed) return copy(content_end, end);
    put("</");
    put_name(r.name_slot);
    copy(src_.end_name_end(end), end);
  }

  // ---- children ----
  size_t loaded_index(const Frame& f, uint32_t child) const {
    if (!original(child) || now(child).type != before(child).type) return kNotFound;
    const auto it = std::lower_bound(f.before.begin(), f.before.end(), child);
    return it != f.before.end() && *it == child ? static_cast<size_t>(it - f.before.begin()) : kNotFound;
  }

  void step() {
    Frame& f = stack_.back();
    if (f.next_now == f.now.size()) return finish();
    const uint32_t child = f.now[f.next_now++];
    const size_t k = loaded_index(f, child);
    if (k == kNotFound || k < f.next_before) return insert(f, child);
    for (size_t j = f.next_before; j < k; ++j) cut(f, f.before[j]);
    copy(f.pos, span(child).begin);
    f.pos = span(child).end;
    f.next_before = k + 1;
    f.last_copied = child;
    write_element(child);  // may push: f is not used after it
  }

  void finish() {
    Frame& f = stack_.back();
    for (size_t j = f.next_before; j < f.before.size(); ++j) cut(f, f.before[j]);
    const NodeRecord r = now(f.element), was = before(f.element);
    const uint32_t begin = span(f.element).begin;
    if (f.close_on_line) {
      put_indent_of(begin);
    } else {
      copy(f.pos, f.content_end);
    }
    if (f.opened) {
      put("</");
      put_name(r.name_slot);
      put(">");
    } else {
      write_end_tag(r, f.content_end, span(f.element).end, r.name_slot != was.name_slot);
    }
    stack_.pop_back();
  }

  // A loaded child that is not there any more: its bytes go, with its line
  // when it stood alone on it, or else with the spaces that part it from
  // what stands before it on the line (after it, when it began the line).
  void cut(Frame& f, uint32_t child) {
    const SourceSpan sp = span(child);
    uint32_t from = sp.begin, to = sp.end;
    const uint32_t after = src_.after_line_end(to);
    const bool begins_line = src_.begins_line(from);
    if (begins_line && after != kNoPlace && after <= f.content_end && src_.line_start(from) >= f.pos) {
      from = src_.line_start(from);
      to = after;
    } else if (begins_line) {
      while (to < f.content_end && (src_.b[to] == ' ' || src_.b[to] == '\t')) ++to;
    } else {
      while (from > f.pos && (src_.b[from - 1] == ' ' || src_.b[from - 1] == '\t')) --from;
    }
    copy(f.pos, from);
    f.pos = to;
  }

  void put_indent_of(uint32_t at) {
    if (src_.begins_line(at)) copy(src_.line_start(at), at);
  }

  // A child that was not loaded there: on a line of its own, indented like
  // its siblings, when the content around it is laid out in lines; else
  // where it stands, on the line.
  void insert(Frame& f, uint32_t child) {
    if (!style_known_) {
      style_ = source_style(k_);
      style_known_ = true;
    }
    const uint32_t parent_at = span(f.element).begin;
    bool own_line = false;
    if (style_.eol_length != 0) {
      if (src_.is_line_end(f.pos) && f.pos > span(f.element).begin) {
        own_line = true;
      } else if (const uint32_t after = src_.after_line_end(f.pos); after != kNoPlace && after <= f.content_end) {
        copy(f.pos, after);
        f.pos = after;
        own_line = true;
      } else if (const uint32_t end = rest_of_line(f); end != kNoPlace) {
        copy(f.pos, end);
        f.pos = end;
        own_line = true;
      } else if (src_.begins_line(parent_at) && blank(f.pos, f.content_end)) {
        if (!f.close_on_line) line_copy(out_, style_.eol, style_.eol_length);
        f.close_on_line = true;
        own_line = true;
      }
    }
    LineLayout& layout = out_.layout;
    const LineLayout saved = layout;
    if (own_line) {
      margin_of(f);
      layout.eol[0] = style_.eol[0];
      layout.eol[1] = style_.eol[1];
      layout.eol_length = style_.eol_length;
      layout.indent_char = style_.unit.empty() ? ' ' : static_cast<uint8_t>(style_.unit[0]);
      layout.level = static_cast<uint8_t>(style_.unit.size());
      layout.margin = reinterpret_cast<const uint8_t*>(margin_.data());
      layout.margin_length = static_cast<uint32_t>(margin_.size());
    } else {
      layout.eol_length = 0;
      layout.level = 0;
      layout.margin = nullptr;
      layout.margin_length = 0;
    }
    save_state().utf8 = convert_up_;
    write_node_alone(c_, child, 0);
    layout = saved;
  }

  // Past the line end that ends the line of the child copied last, when
  // that child began its line and only white space and whole comments
  // follow it there; else kNoPlace.
  uint32_t rest_of_line(const Frame& f) const {
    if (f.last_copied == 0 || !src_.begins_line(span(f.last_copied).begin)) return kNoPlace;
    uint32_t p = f.pos;
    while (p < f.content_end) {
      const uint8_t c = src_.b[p];
      if (c == '\n' || c == '\r') return src_.after_line_end(p);
      if (c == '<') {
        if (f.content_end - p < 7 || std::memcmp(src_.b + p, "<!--", 4) != 0) return kNoPlace;
        uint32_t q = p + 4;
        while (q + 3 <= f.content_end && std::memcmp(src_.b + q, "-->", 3) != 0) {
          if (src_.b[q] == '\n' || src_.b[q] == '\r') return kNoPlace;  // a comment of more lines
          ++q;
        }
        if (q + 3 > f.content_end) return kNoPlace;
        p = q + 3;
      } else if (c != ' ' && c != '\t') {
        return kNoPlace;
      } else {
        ++p;
      }
    }
    return kNoPlace;
  }

  bool blank(uint32_t from, uint32_t to) const {
    for (uint32_t i = from; i < to; ++i)
      if (src_.b[i] != ' ' && src_.b[i] != '\t') return false;
    return true;
  }

  // The indentation of a new child: that of the child copied before it, or
  // of the next one still to come, or the parent's and one level more.
  void margin_of(const Frame& f) {
    auto indent_of = [&](uint32_t at) {
      margin_.assign(reinterpret_cast<const char*>(src_.b + src_.line_start(at)), at - src_.line_start(at));
    };
    if (f.last_copied != 0 && src_.begins_line(span(f.last_copied).begin)) return indent_of(span(f.last_copied).begin);
    for (size_t j = f.next_before; j < f.before.size(); ++j) {
      const uint32_t next = f.before[j];
      if (src_.begins_line(span(next).begin) &&
          std::find(f.now.begin() + static_cast<std::ptrdiff_t>(f.next_now), f.now.end(), next) != f.now.end())
        return indent_of(span(next).begin);
    }
    const uint32_t parent_at = span(f.element).begin;
    if (src_.begins_line(parent_at)) {
      indent_of(parent_at);
    } else {
      margin_.clear();
    }
    margin_ += style_.unit;
  }

  Context& c_;
  const KeptSource& k_;
  TreeReader t_;
  SourceText src_;
  LineBuffer& out_;
  uint64_t steps_left_ = 0;  // records a save may read in chains before it takes them for a cycle
  bool convert_up_ = false;    // a single-byte tree of a UTF-8 file
  bool convert_down_ = false;  // a UTF-8 tree of a single-byte file
  Escapes escapes_{};
  std::vector<Frame> stack_;
  SourceStyle style_;
  bool style_known_ = false;
  std::string margin_;
};

// The names and texts of the records made since the load are ASCII: a
// UTF-8 tree of a single-byte file can write them as they are.
bool new_records_fit(const TreeReader& t, const KeptSource& k) {
  for (uint32_t at = k.next_node; at < t.next_node; at += kRecordSize) {
    const NodeRecord r = record_at(t, at);
    const NameEntry* name = name_at(t, r.name_slot);
    if (name != nullptr && !is_ascii(name->bytes, name->length)) return false;
    uint32_t length = 0;
    const uint8_t* text = r.type == kElement ? nullptr : text_at(t, r.value, &length);
    if (text != nullptr && !is_ascii(text, length)) return false;
  }
  return true;
}

}  // namespace

bool can_preserve(const Context& c) {
  const Tree& tree = *c.tree;
  const KeptSource* k = tree.kept.get();
  if (k == nullptr || tree.utf8 != k->utf8_flag || tree.next_node < k->next_node || k->spans.empty()) return false;
  if (k->nodes != tree.nodes || tree.nodes == nullptr || tree.nodes->extent < k->next_node) return false;
  const TreeReader t = tree_reader(c);
  const NodeRecord root = record_at(t, 1);
  if (root.type != k->loaded_type(0)) return false;
  if (tree.holds_utf8 && !k->file_utf8 && !new_records_fit(t, *k)) return false;
  return kept_well_formed(*k);
}

void write_preserved(Context& c) {
  Preserver(c, *c.tree->kept).run();
}

}  // namespace qm
