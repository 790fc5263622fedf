// The plain-markup loop.
//
// On entry (read_plain_markup checks it, and reads nothing otherwise):
// nothing is pushed back into look_ahead, no processing instruction or
// declaration waits for its next character, no bytes put back are being
// read again (so the input is a block buffer, which has kInputSlack bytes
// after its fill for the wide loads), the load has not failed, and the
// buffer holds an unread byte.  The frame on top of the stack is the
// element being read, as the token code left it, and node_cursor is where
// the next record goes.
//
// While it runs, it reads a construct only when the buffer holds it whole
// and it is plain, and checks it whole before anything of it is stored: a
// text is copied into the text heap's capacity past next_text and made an
// entry only when it has ended as plain.  A construct it leaves is left
// untouched, unread from its first byte.  Its rules are the token code's:
// the classes and references of dialect.h and reference.h, the entries of
// text_entry.h, the records and frames of element_frame.h.
//
// On exit: input_pos is at the first byte it did not read, node_cursor at
// the next record; every element it ended has its chain closed and its
// record written, and the frames, the entries, text_cursor, node_buf,
// prev_node and name_buf / name_len are as the token code leaves them
// after the same tokens.  It stops at the end of the buffer, at the end of
// the root, and at anything unusual, which it hands to the token code for
// one token: a comment, a CDATA section, an instruction, a declaration, a
// reference that is not plain, a name that is cut or converted, a text
// that converts with a loss while the report still keeps notes (their
// places are the token code's), a text that follows text or lies beside a
// child, an end tag that does not name its element, a heap that cannot
// grow.
#include "loader/plain_markup.h"

#include <bit>
#include <cstring>

#include "frame/context.h"
#include "loader/input_reader.h"
#include "loader/lexer.h"
#include "loader/load_notes.h"
#include "loader/node_output.h"
#include "loader/reference.h"
#include "loader/text_entry.h"
#include "loader/text_reader.h"
#include "platform/byte_search.h"
#include "platform/bytes.h"
#include "platform/charset.h"
#include "platform/heap.h"
#include "frame/tree_registers.h"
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

// Where a text copied into the text heap ends.
struct Copied {
  const uint8_t* stop;  // the byte that ended it
  uint32_t length;      // its bytes in the heap, in the tree's form
  bool replaced;        // converted with a loss, to be noted when it is stored
};

// The bytes that stop a run of data, and of a value in either quotes.  A
// UTF-8 tree (XmlLineEnds) reads line ends as XML does (CR LF and a lone CR
// are LF; TAB, CR, LF and CR LF in a value a space each): its scans flag
// the control bytes, and a text that has any is mended once copied.
template <bool XmlLineEnds>
struct TextStops {
  const decltype(kTextStops)::Wide<XmlLineEnds> text = kTextStops.wide<XmlLineEnds>();
  const decltype(kDoubleQuotedStops)::Wide<XmlLineEnds> double_quoted = kDoubleQuotedStops.wide<XmlLineEnds>();
  const decltype(kSingleQuotedStops)::Wide<XmlLineEnds> single_quoted = kSingleQuotedStops.wide<XmlLineEnds>();
};

// A UTF-8 tree's line ends in a text just copied, in place: CR LF and a
// lone CR become LF, or in a value (`value`) a space, as do TAB and LF.
// Returns the new length.
uint32_t xml_line_ends(uint8_t* bytes, uint32_t length, bool value) {
  // Most texts flagged have bytes above 0x7F and no control byte at all.
  const uint32_t first = static_cast<uint32_t>(find_control(bytes, bytes + length) - bytes);
  uint32_t o = first;
  for (uint32_t i = first; i < length; ++i) {
    const uint8_t b = bytes[i];
    if (b == '\r') {
      bytes[o++] = value ? ' ' : '\n';
      if (i + 1 < length && bytes[i + 1] == '\n') ++i;
    } else if (value && (b == '\t' || b == '\n')) {
      bytes[o++] = ' ';
    } else {
      bytes[o++] = b;
    }
  }
  return o;
}

template <bool XmlLineEnds, bool Keep>
struct PlainReader {
  LoadState& ls;
  Context& c;
  const uint8_t* p;    // the next byte
  const uint8_t* end;  // the end of the bytes in the buffer
  uint32_t cursor;     // where the next record goes
  Form form;
  // Made once: made per text they cost more than the scan.
  const TextStops<XmlLineEnds> scan_stops;
  // The last name read, for name_buf when the loop ends: the token code
  // leaves each name it scans there (an end tag's behind its mark).
  const uint8_t* last_name = nullptr;
  uint16_t last_name_length = 0;
  bool last_name_ends_tag = false;
  const uint8_t* const kept_bytes;  // Keep: the kept buffer, where offsets count from

  explicit PlainReader(LoadState& state)
      : ls(state),
        c(*state.context),
        p(state.input + state.input_pos),
        end(state.input + state.input_fill),
        cursor(state.context->node_cursor),
        form(form_of(state)),
        kept_bytes(Keep ? state.source.data() : nullptr) {
    // A name met while the texts read otherwise may need converting now.
    if (ls.names_form != static_cast<uint8_t>(form)) {
      ls.name_sequence.reset();
      ls.names_form = static_cast<uint8_t>(form);
    }
  }

  // The first byte from `q` on that ends a name, or nullptr when none does
  // before `limit`; *highs gets bits set for bytes above 0x7F before it.
  static const uint8_t* delimiter_from(const uint8_t* q, const uint8_t* limit, uint32_t* highs) {
    for (; q < limit; q += kNameScanStep) {
      uint32_t high;
      for (uint32_t m = name_end_candidates(q, limit, &high); m != 0; m &= m - 1) {
        const int i = std::countr_zero(m);
        if (ends_name_byte(q[i])) {
          *highs |= high & ((1u << i) - 1);
          return q + i;
        }
      }
      *highs |= high;
    }
    return nullptr;
  }

  // The name from `from` (its first byte taken as it stands) up to its
  // delimiter, which must be in the buffer; nullptr for a name that is cut
  // at 128 bytes, or that the tree stores converted.
  const uint8_t* name_end(const uint8_t* from) const {
    const uint8_t* limit = static_cast<size_t>(end - from) > kNameMax ? from + kNameMax + 1 : end;
    uint32_t highs = *from & 0x80;
    const uint8_t* q = delimiter_from(from + 1, limit, &highs);
    return q != nullptr && (highs == 0 || form == Form::kAsRead) ? q : nullptr;
  }

  // A name found where it stands: where it ends, and its slot when it was
  // met before in this load (0 when it is new).
  struct FoundName {
    const uint8_t* end = nullptr;
    uint16_t slot = 0;
    const NameEntry* entry = nullptr;
    bool expected = false;  // it was the name expected next
  };

  // The name at `from` (its first byte taken as it stands), not yet
  // entered anywhere; false for a name that is cut or converted.
  [[gnu::always_inline]] bool find_name(const uint8_t* from, FoundName* found) const {
    // The name that followed the last one the last time, where expected.
    uint16_t length;
    found->slot = ls.name_sequence.next_at(ls.last_name_slot, from, end, &found->entry, &length);
    if (found->slot != 0) {
      found->end = from + length;
      found->expected = true;
      return true;
    }
    found->slot = ls.name_cache.find_at(from, end, form != Form::kAsRead, &found->entry, &length);
    if (found->slot != 0) {
      found->end = from + length;
      return true;
    }
    found->end = name_end(from);
    return found->end != nullptr;
  }

  // Its slot (and found.entry): a new one is entered in the table and the
  // cache; 0 when the table cannot take it (the load has then failed).  The
  // lookup registers are left as the table's lookup leaves them.
  [[gnu::always_inline]] uint16_t enter_name(const uint8_t* from, FoundName& found) {
    const uint16_t length = static_cast<uint16_t>(found.end - from);
    uint16_t slot = found.slot;
    const NameEntry* entry = found.entry;
    if (slot != 0) {
      c.lookup_slot = slot;
      c.name_found = true;
    } else {
      if (names_intern_hashed(from, length, name_hash(from, length)) != 0) {
        load_fail(ls);
        return 0;
      }
      slot = c.lookup_slot;
      entry = found.entry = names_entry(slot);
      ls.name_cache.add(from, length, slot, entry, is_ascii(entry));
    }
    if (!found.expected) ls.name_sequence.add(ls.last_name_slot, slot, entry);
    ls.last_name_slot = slot;
    return slot;
  }

  // Keep: the loop's record of the tags it reads, when the input is the
  // kept buffer, by record number at offsets from kept_bytes.
  SourceSpan* loop_span(uint32_t at) {
    const size_t i = (at - 1) / kRecordSize;
    return i < ls.loop_spans.size() ? &ls.loop_spans[i] : nullptr;
  }
  uint32_t offset(const uint8_t* q) const { return static_cast<uint32_t>(q - kept_bytes); }

  static bool is_ascii(const NameEntry* e) {
    uint8_t bits = 0;
    for (uint16_t i = 0; i < e->length; ++i) bits |= e->bytes[i];
    return bits < 0x80;
  }

  // Room in the text heap for `needed` bytes.  A heap that cannot grow is
  // left to the token code, which asks for no more than it stores.
  bool text_room(uint64_t needed) const {
    Heap& heap = *ls.text;
    return needed <= heap.capacity || heap_make_room(heap, needed);
  }

  // After '&': the character of a plain reference and the byte after its
  // ';' (nullptr when it is none, or runs past the buffer).  A UTF-8 tree's
  // line ends are mended after the copy: a TAB, LF or CR a reference gives,
  // which stays what it is, is the token code's.
  const uint8_t* reference(const uint8_t* name, uint32_t* ch) const {
    const ReferenceRead r = read_reference_at(name, end);
    if (r.kind != ReferenceRead::kCharacter || (XmlLineEnds && r.character < 0x20)) return nullptr;
    *ch = r.character;
    return name + r.length;
  }

  // A character above ASCII from a reference, at dst: in UTF-8, as the
  // token code stores it before the text is put in the tree's form, for a
  // UTF-8 document; nullptr for any other, whose character is converted.
  [[gnu::noinline]] uint8_t* put_character_above_ascii(uint8_t* dst, uint32_t ch) const {
    if (form != Form::kUtf8 && form != Form::kUtf8ToSingle) return nullptr;
    return dst + utf8_encode(ch, dst);
  }

  // In the tree's form, in place; false when that form needs the token
  // code (a mending, a conversion that grows the text, a loss whose note
  // the report still keeps, with its place).  *replaced is set for a loss
  // that is only counted.
  bool to_tree_form(uint8_t* bytes, uint32_t* length, bool* replaced) const {
    switch (form) {
      case Form::kAsRead:
        return true;
      case Form::kUtf8ToSingle: {
        const size_t n = utf8_to_sbcs(bytes, *length, bytes, '?', replaced);
        *length = static_cast<uint32_t>(n);
        return !*replaced || !keeps_notes(ls);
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
  // made yet; `stops` are `last`, '&' and for data a TAB, which becomes
  // four spaces.  False when the text is not plain: nothing is then stored.
  template <size_t N, bool C>
  [[gnu::always_inline]] bool copy_text(const uint8_t* from, uint8_t last, const StopBytes<N, C>& stops, Copied* out) {
    const uint64_t base = uint64_t{ls.tree->next_text} + kEntryPrefix;
    // Room for all the buffer holds: the text is no longer, but for TABs.
    if (!text_room(base + static_cast<size_t>(end - from) + kScanSlack)) return false;
    uint8_t* start = ls.text->data + base;
    uint8_t* dst = start;
    uint32_t high = 0;
    const uint8_t* q = from;
    for (;;) {
      const uint8_t* s = copy_to_stop(q, end, stops, dst, &high);
      if (s == end) return false;
      const size_t run = static_cast<size_t>(s - q);
      dst += run;
      if (*s == last) {
        out->stop = s;
        break;
      }
      if (*s == '\t') {
        const size_t done = static_cast<size_t>(dst - start);
        if (!text_room(base + done + sizeof kTabAsSpaces + static_cast<size_t>(end - s) + kScanSlack)) return false;
        start = ls.text->data + base;  // the heap may have moved
        dst = start + done;
        dst = put_tab(dst);
        q = s + 1;
        continue;
      }
      uint32_t ch;
      q = reference(s + 1, &ch);
      if (q == nullptr) return false;
      if (ch < 0x80) {
        *dst++ = static_cast<uint8_t>(ch);
      } else {
        // Flagged, so that the text is put in the tree's form.  Its UTF-8
        // is never longer than the reference.
        dst = put_character_above_ascii(dst, ch);
        if (dst == nullptr) return false;
        high |= 0x80;
      }
    }
    uint32_t length = static_cast<uint32_t>(dst - start);
    if constexpr (XmlLineEnds) {
      if (high != 0) length = xml_line_ends(start, length, last != '<');  // the text is whole in the buffer
    }
    out->replaced = false;
    if (high != 0 && !to_tree_form(start, &length, &out->replaced)) return false;
    out->length = length;
    return true;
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

  // The bytes at `name` (16 readable) are the entry's name.
  static bool same_name(const uint8_t* name, const NameEntry* e) {
    const uint16_t n = e->length;
    if (n > 16) return std::memcmp(name, e->bytes, n) == 0;
    const uint64_t lo_mask = n >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1;
    const uint64_t hi_mask = n >= 16 ? ~uint64_t{0} : n <= 8 ? 0 : (uint64_t{1} << (8 * (n - 8))) - 1;
    // The entry's padding is zeros: its 16 bytes are the name's, masked.
    return (load_le64(name) & lo_mask) == load_le64(e->bytes) && (load_le64(name + 8) & hi_mask) == load_le64(e->bytes + 8);
  }

  // name="value" or name='value' in a start tag.
  bool attribute(ElementFrame& f) {
    const uint8_t* name = p;
    FoundName found;
    if (!find_name(name, &found)) return false;
    const uint8_t* q = found.end;
    if (*q != '=' || end - q < 2) return false;
    const uint8_t quote = q[1];
    if (quote != '"' && quote != '\'') return false;
    Copied value;
    const bool copied = quote == '"' ? copy_text(q + 2, '"', scan_stops.double_quoted, &value)
                                     : copy_text(q + 2, '\'', scan_stops.single_quoted, &value);
    if (!copied) return false;
    const uint16_t slot = enter_name(name, found);
    const uint32_t at = cursor;
    // A name the tag has had is the token code's, which notes it.
    if (slot == 0 || repeats_attribute(ls, f, slot, at) || !reserve_record_at_cursor(ls, at)) return false;
    remember_name(name, static_cast<size_t>(q - name), false);
    if (value.replaced) count_unkept_note(ls);
    append_attribute(ls, f, at, slot, commit_entry(ls, value.length));
    // An attribute with no white space before it is left to the span pass,
    // which does not take it.
    if constexpr (Keep) {
      if (is_blank(name[-1])) {
        if (SourceSpan* span = loop_span(at)) *span = SourceSpan{offset(name), offset(value.stop + 1)};
      }
    }
    cursor = at + kRecordSize;
    f.record.next = cursor;
    p = value.stop + 1;
    return true;
  }

  // "<name": the child's record is reserved and its frame pushed.
  bool start_tag(std::vector<ElementFrame>& stack, ElementFrame& f) {
    if (holds_text(f.record)) return false;  // a child beside text is out of reach, and noted
    const uint8_t* name = p + 1;
    FoundName found;
    if (!find_name(name, &found)) return false;
    const uint8_t* q = found.end;
    const uint16_t slot = enter_name(name, found);
    const uint32_t at = cursor;
    if (slot == 0 || !reserve_record_at_cursor(ls, at)) return false;
    cursor = at + kRecordSize;
    if constexpr (Keep) {
      if (SourceSpan* span = loop_span(at)) span->begin = offset(p);
    }
    remember_name(name, static_cast<size_t>(q - name), false);
    push_child(stack, at, slot, found.entry);  // f is stale now
    p = q;
    return true;
  }

  // "</name>" naming the element itself; any other end tag is the token
  // code's, which notes a stray one.
  bool end_tag(ElementFrame& f) {
    const NameEntry* e = f.name;
    if (e == nullptr || e->length >= kNameMax) return false;
    const uint16_t n = e->length;
    const uint8_t* name = p + 2;
    // Its bytes are the element's name's, none of which past the first
    // ends a name (they were read as one), and neither does the first here.
    if (end - name <= n || name[n] != '>' || ends_name_byte(name[0]) || !same_name(name, e)) return false;
    remember_name(name, n, true);
    p = name + n + 1;
    f.seen = true;
    f.done = true;
    f.record.next = cursor;
    return true;
  }

  // Character data up to a tag, as the element's text.
  bool text(ElementFrame& f) {
    // Beside a child it is skipped, and after text it is joined: the token
    // code's work.  A byte 0 where data would start ends the document.
    if (f.had_child || holds_text(f.record) || token_of(*p, true) == kTokenEnd) return false;
    Copied t;
    if (!copy_text(p, '<', scan_stops.text, &t)) return false;
    if (end - t.stop < 2 || opens_other_markup(t.stop[1])) return false;  // markup inside the data
    if (t.replaced) count_unkept_note(ls);
    f.record.value = commit_entry(ls, t.length);
    f.record.type = kData;
    f.seen = true;
    f.record.next = cursor;
    p = t.stop;
    return true;
  }

  // The start tag of the element `f` ended before p.
  void note_tag_end(const ElementFrame& f) {
    if (f.record_at == 0) return;
    if (SourceSpan* span = loop_span(f.record_at)) span->end = offset(p);
  }

  // Reads on while the constructs are plain.  `f` is the element on top,
  // `content` whether it is in its content (its start tag closed, or a
  // child read); an element that ends hands over to its parent, which is
  // then in its content.
  bool run(std::vector<ElementFrame>& stack) {
    const uint8_t* const begin = p;
    ElementFrame* f = &stack.back();
    bool content = f->in_content || f->had_child;
    for (;;) {
      // One space, as between attributes, needs no wide scan.
      if (p != end && is_blank(*p) && ++p != end && is_blank(*p)) p = skip_blanks(p + 1, end);
      if (p == end) break;
      if (!content) {
        const uint8_t b = *p;
        if (b == '>') {
          f->in_content = content = true;
          ++p;
          f->record.next = cursor;
          if constexpr (Keep) note_tag_end(*f);
          continue;
        }
        if (b == '/') {
          if (end - p < 2 || p[1] != '>') break;
          p += 2;
          f->done = true;
          f->record.next = cursor;
          if constexpr (Keep) note_tag_end(*f);
        } else {
          // What is no attribute's name here is a token of its own, or
          // markup; the token code reads both.
          if (b == '<' || token_of(b, false) != kTokenOther || !attribute(*f)) break;
          continue;
        }
      } else if (*p != '<') {
        if (!text(*f)) break;
        continue;
      } else {
        if (end - p < 2) break;
        const uint8_t b = p[1];
        if (opens_other_markup(b)) break;
        if (b != '/') {
          if (!start_tag(stack, *f)) break;
          f = &stack.back();
          content = false;
          continue;
        }
        if (!end_tag(*f)) break;
      }
      // The element on top has ended: its parent goes on, or the builder
      // ends the root.
      if (stack.size() == 1) break;
      close_child(ls, stack, cursor);
      f = &stack.back();
      content = true;
    }
    if (!ls.failed) input_consume_to(ls, p);
    c.node_cursor = cursor;
    leave_last_name();
    return p != begin;
  }
};

// Each form's loop in a function of its own, as the one loop was before
// the forms were told apart: inlined together they ran slower.
template <bool XmlLineEnds, bool Keep>
[[gnu::noinline]] bool read_plain(LoadState& ls, std::vector<ElementFrame>& stack) {
  PlainReader<XmlLineEnds, Keep> reader(ls);
  return reader.run(stack);
}

}  // namespace

#ifndef QUILLMAR_PLAIN_MARKUP_KEEPING

// The input is the kept buffer, read in place.
static bool reads_kept_bytes(const LoadState& ls) {
  const uint8_t* from = ls.source.data();
  return ls.keeping_source && from != nullptr && !ls.loop_spans.empty() && ls.input >= from && ls.input + ls.input_fill <= from + ls.source.size();
}

bool read_plain_markup(LoadState& ls, std::vector<ElementFrame>& stack) {
  if (ls.look_ahead != kEmptySlot || !ls.awaiting.empty() || ls.replaying || ls.failed) return false;
  if (ls.input_pos == ls.input_fill) return false;
  if (reads_kept_bytes(ls)) return read_plain_markup_keeping(ls, stack);
  return ls.tree_utf8 ? read_plain<true, false>(ls, stack) : read_plain<false, false>(ls, stack);
}

#else

bool read_plain_markup_keeping(LoadState& ls, std::vector<ElementFrame>& stack) {
  return ls.tree_utf8 ? read_plain<true, true>(ls, stack) : read_plain<false, true>(ls, stack);
}

#endif

}  // namespace qm
