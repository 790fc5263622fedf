#include "loader/plain_markup.h"

#include <cstring>

#include "frame/context.h"
#include "loader/input_reader.h"
#include "loader/lexer.h"
#include "loader/node_output.h"
#include "loader/text_reader.h"
#include "platform/byte_search.h"
#include "platform/bytes.h"
#include "platform/charset.h"
#include "platform/heap.h"
#include "store/names.h"
#include "store/tree.h"

namespace qm {
namespace {

// How a document's texts and names become the tree's.
enum class Form : uint8_t {
  kAsRead,        // a single-byte tree of a document not in UTF-8
  kUtf8ToSingle,  // a single-byte tree of a UTF-8 document: converted
  kUtf8,          // a UTF-8 tree of a UTF-8 document: kept where well-formed
  kSingleToUtf8,  // a UTF-8 tree of a single-byte document: converted
};

Form form_of(const LoadState& ls) {
  if (!ls.tree_utf8) return ls.tree->utf8 == 1 ? Form::kUtf8ToSingle : Form::kAsRead;
  return ls.declared_single_byte ? Form::kSingleToUtf8 : Form::kUtf8;
}

inline bool is_blank(uint8_t b) {
  constexpr uint64_t kBlanks = (1ull << ' ') | (1ull << '\t') | (1ull << '\r') | (1ull << '\n');
  return b <= ' ' && ((kBlanks >> b) & 1) != 0;
}

// Where a text copied into the text heap ends.
struct Copied {
  const uint8_t* stop;  // the byte that ended it
  uint32_t length;      // its bytes in the heap, in the tree's form
};

struct PlainReader {
  LoadState& ls;
  Context& c;
  const uint8_t* p;    // the next byte
  const uint8_t* end;  // the end of the bytes in the buffer
  uint32_t cursor;     // where the next record goes
  Form form;
  // The last name read, for name_buf when the loop ends: the token code
  // leaves each name it scans there (an end tag's behind its mark).
  const uint8_t* last_name = nullptr;
  uint16_t last_name_length = 0;
  bool last_name_ends_tag = false;

  explicit PlainReader(LoadState& state)
      : ls(state),
        c(*state.context),
        p(state.input + state.input_pos),
        end(state.input + state.input_fill),
        cursor(state.context->node_cursor),
        form(form_of(state)) {}

  // The name from `from` (its first byte taken as it stands) up to its
  // delimiter, which must be in the buffer; nullptr for a name that is cut
  // at 128 bytes, or that the tree stores converted.
  const uint8_t* name_end(const uint8_t* from) const {
    const uint8_t* limit = end - from > kNameMax ? from + kNameMax + 1 : end;
    uint8_t bits = *from;
    const uint8_t* q = from + 1;
    while (q < limit && !kNameDelimiter[*q]) bits |= *q++;
    if (q == limit) return nullptr;
    return (bits & 0x80) == 0 || form == Form::kAsRead ? q : nullptr;
  }

  // The slot of the name [from, to), entered in the table when it is new;
  // 0 when the table cannot take it, and the load has failed.  The lookup
  // registers are left as the table's lookup leaves them.
  uint16_t intern(const uint8_t* from, const uint8_t* to) {
    const uint16_t length = static_cast<uint16_t>(to - from);
    const NameEntry* entry = nullptr;
    uint16_t slot = ls.name_cache.find(from, length, &entry);
    if (slot != 0) {
      c.lookup_slot = slot;
      c.name_found = true;
      c.lookup_hash = entry->hash;
      c.lookup_len = length;
      return slot;
    }
    if (names_intern_hashed(from, length, name_hash(from, length)) != 0) {
      load_fail(ls);
      return 0;
    }
    slot = c.lookup_slot;
    ls.name_cache.add(from, length, slot, names_entry(slot));
    return slot;
  }

  bool text_room(uint64_t needed) {
    Heap& heap = *ls.text;
    if (needed <= heap.capacity) return true;
    if (heap_make_room(heap, needed)) return true;
    load_fail(ls);
    return false;
  }

  // After '&': the character of a plain reference and the byte after its
  // ';' (nullptr when it is none, or runs past the buffer).
  const uint8_t* reference(const uint8_t* name, int* ch) const {
    const uint8_t* semi = name;
    while (semi < end && semi - name < kReferenceNameMax && *semi != ';' && !ends_reference(*semi)) ++semi;
    if (semi == end || *semi != ';') return nullptr;
    // An ASCII character reads the same in every form; others are converted.
    const uint32_t cp = reference_character(name, static_cast<int>(semi - name));
    if (cp >= 0x80) return nullptr;
    *ch = static_cast<int>(cp);
    return semi + 1;
  }

  // In the tree's form, in place; false when that form needs the token
  // code (a loss to note, a mending, a conversion that grows the text).
  bool to_tree_form(uint8_t* bytes, uint32_t* length) const {
    switch (form) {
      case Form::kAsRead:
        return true;
      case Form::kUtf8ToSingle: {
        bool replaced = false;
        const size_t n = utf8_to_sbcs(bytes, *length, bytes, '?', &replaced);
        *length = static_cast<uint32_t>(n);
        return !replaced;
      }
      case Form::kUtf8:
        return utf8_valid(bytes, *length);
      case Form::kSingleToUtf8:
        return false;
    }
    return false;
  }

  // Copies the text from `from` up to the first `last` byte into the text
  // heap, behind the length prefix of an entry at next_text that is not
  // made yet; each TAB becomes four spaces when `tabs`.  False when the
  // text is not plain: nothing is then stored.
  bool copy_text(const uint8_t* from, uint8_t last, bool tabs, Copied* out) {
    const StopBytes stops(last, '&', tabs ? '\t' : last);
    const uint64_t base = uint64_t{ls.tree->next_text} + 4;
    uint64_t n = 0;
    uint32_t high = 0;
    const uint8_t* q = from;
    for (;;) {
      const uint8_t* s = find_stop(q, end, stops, &high);
      if (s == end) return false;
      const size_t run = static_cast<size_t>(s - q);
      if (!text_room(base + n + run + 4 + kScanSlack)) return false;
      uint8_t* dst = ls.text->data + base + n;
      copy_wide(dst, q, run);
      n += run;
      if (*s == last) {
        out->stop = s;
        break;
      }
      if (*s == '\t') {
        std::memcpy(dst + run, "    ", 4);
        n += 4;
        q = s + 1;
        continue;
      }
      int ch;
      q = reference(s + 1, &ch);
      if (q == nullptr) return false;
      dst[run] = static_cast<uint8_t>(ch);
      ++n;
    }
    uint32_t length = static_cast<uint32_t>(n);
    if (high != 0 && !to_tree_form(ls.text->data + base, &length)) return false;
    out->length = length;
    return true;
  }

  // Makes the copied text the entry at next_text; returns its offset.
  uint32_t commit_text(uint32_t length) {
    Tree& tree = *ls.tree;
    Heap& heap = *ls.text;
    const uint32_t at = tree.next_text;
    if (heap.extent < at) std::memset(heap.data + heap.extent, 0, at - heap.extent);
    store_le32(heap.data + at, length);
    tree.next_text = at + 4 + length;
    heap.extent = tree.next_text;
    c.text_cursor = at;
    return at;
  }

  void remember_name(const uint8_t* name, size_t length, bool ends_tag) {
    last_name = name;
    last_name_length = static_cast<uint16_t>(length);
    last_name_ends_tag = ends_tag;
  }

  void leave_last_name() const {
    if (last_name == nullptr) return;
    uint16_t n = 0;
    if (last_name_ends_tag) c.name_buf[n++] = static_cast<uint8_t>(kEndTagMark);
    std::memcpy(c.name_buf + n, last_name, last_name_length);
    n = static_cast<uint16_t>(n + last_name_length);
    c.name_buf[n] = 0;
    c.name_len = n;
  }

  // name="value" or name='value' in a start tag.
  bool attribute(ElementFrame& f) {
    const uint8_t* name = p;
    const uint8_t* q = name_end(name);
    if (q == nullptr || *q != '=' || end - q < 2) return false;
    const uint8_t quote = q[1];
    if (quote != '"' && quote != '\'') return false;
    Copied value;
    if (!copy_text(q + 2, quote, false, &value)) return false;
    const uint16_t slot = intern(name, q);
    const uint32_t at = cursor;
    if (slot == 0 || !reserve_record_at_cursor(ls, at)) return false;
    remember_name(name, static_cast<size_t>(q - name), false);
    c.node_buf = NodeRecord{commit_text(value.length), at + kRecordSize, slot, kAttribute};
    put_record(ls, at, c.node_buf);
    c.prev_node = at;
    cursor = at + kRecordSize;
    if (f.record.value == 0) f.record.value = at;
    if (f.first_attr == 0) f.first_attr = at;
    f.last_attr = at;
    f.seen = true;
    f.record.next = cursor;
    p = value.stop + 1;
    return true;
  }

  // The top element has ended: its parent takes over, or the root is done.
  void element_ended(std::vector<ElementFrame>& stack) {
    if (stack.size() > 1) close_child(ls, stack, cursor);
  }

  // What follows a start tag's name: an attribute, '>' or "/>".
  bool in_start_tag(std::vector<ElementFrame>& stack, ElementFrame& f) {
    switch (*p) {
      case '>':
        f.in_content = true;
        ++p;
        f.record.next = cursor;
        return true;
      case '/':
        if (end - p < 2 || p[1] != '>') return false;
        p += 2;
        f.done = true;
        f.record.next = cursor;
        element_ended(stack);
        return true;
      case 0: case '"': case '=': case '<':
        return false;
      default:
        return attribute(f);
    }
  }

  // "<name": the child's record is reserved and its frame pushed.
  bool start_tag(std::vector<ElementFrame>& stack, ElementFrame& f) {
    if (holds_text(f.record)) return false;  // a child beside text is out of reach, and noted
    const uint8_t* name = p + 1;
    const uint8_t* q = name_end(name);
    if (q == nullptr) return false;
    const uint16_t slot = intern(name, q);
    const uint32_t at = cursor;
    if (slot == 0 || !reserve_record_at_cursor(ls, at)) return false;
    cursor = at + kRecordSize;
    remember_name(name, static_cast<size_t>(q - name), false);
    f.seen = true;
    f.in_content = false;
    f.had_child = true;
    if (f.record.value == 0) f.record.value = at;
    ElementFrame child;
    child.record = NodeRecord{0, 0, slot, kElement};
    child.record_at = at;
    stack.push_back(child);  // f is not used past this point
    p = q;
    return true;
  }

  // "</name>" naming the element itself; any other end tag is the token
  // code's, which notes a stray one.
  bool end_tag(std::vector<ElementFrame>& stack, ElementFrame& f) {
    const NameEntry* e = names_entry(f.record.name_slot);
    if (e == nullptr || e->length >= kNameMax) return false;
    const uint8_t* name = p + 2;
    if (end - name <= e->length || name[e->length] != '>') return false;
    for (uint16_t i = 0; i < e->length; ++i)
      if (name[i] != e->bytes[i] || kNameDelimiter[name[i]]) return false;
    remember_name(name, e->length, true);
    p = name + e->length + 1;
    f.seen = true;
    f.done = true;
    f.record.next = cursor;
    element_ended(stack);
    return true;
  }

  // Character data up to a tag, as the element's text.
  bool text(ElementFrame& f) {
    // Beside a child it is skipped, and after text it is joined: the token
    // code's work.  A byte 0 where data would start ends the document.
    if (f.had_child || holds_text(f.record) || *p == 0) return false;
    Copied t;
    if (!copy_text(p, '<', true, &t)) return false;
    if (end - t.stop < 2 || t.stop[1] == '!' || t.stop[1] == '?') return false;  // markup inside the data
    f.record.value = commit_text(t.length);
    f.record.type = kData;
    f.seen = true;
    f.record.next = cursor;
    p = t.stop;
    return true;
  }

  bool in_content(std::vector<ElementFrame>& stack, ElementFrame& f) {
    if (*p != '<') return text(f);
    if (end - p < 2) return false;
    switch (p[1]) {
      case '/':
        return end_tag(stack, f);
      case '!': case '?':
        return false;
      default:
        return start_tag(stack, f);
    }
  }

  bool run(std::vector<ElementFrame>& stack) {
    bool read_any = false;
    for (;;) {
      while (p != end && is_blank(*p)) ++p;
      if (p == end) break;
      ElementFrame& f = stack.back();
      const bool read = f.in_content || f.had_child ? in_content(stack, f) : in_start_tag(stack, f);
      if (!read) break;
      read_any = true;
      if (stack.back().done) break;  // the root: the builder ends it
    }
    if (!ls.failed) input_consume_to(ls, p);
    c.node_cursor = cursor;
    leave_last_name();
    return read_any;
  }
};

}  // namespace

bool read_plain_markup(LoadState& ls, std::vector<ElementFrame>& stack) {
  if (ls.look_ahead != kEmptySlot || !ls.awaiting.empty() || ls.replaying || ls.failed) return false;
  if (ls.input_pos == ls.input_fill) return false;
  PlainReader reader(ls);
  return reader.run(stack);
}

}  // namespace qm
