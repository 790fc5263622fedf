/*
 * Checks an XML document for well-formedness as it arrives in blocks cut anywhere, and records the
 * first error with its place, a message and a quote of the text there. begin() comes first, then
 * feed() for the blocks in order, then end(). run() passes over plain stretches with a byte table
 * and hands the remaining characters to step(), a state machine whose state_, name_, collected_
 * and partial_ carry a construct from one block to the next. Open elements are kept as names
 * joined in stack_. The text of a referenced entity goes through a nested XmlCheck that shares the
 * entity table.
 */
#include "loader/xml_check.h"

#include <cstring>
#include <new>

#include "loader/doctype_reader.h"
#include "loader/load_places.h"
#include "loader/reference.h"
#include "platform/charset.h"

namespace qm {
namespace {

// What a byte is to the fast runs: a bit set stops the run of that kind.
constexpr uint8_t kStopsText = 1;      // character data
// Both quotes stop the run, since the table cannot know which one opened the value; step() and
// plain_value() compare with the quote that did.
constexpr uint8_t kStopsValue = 2;     // an attribute value
constexpr uint8_t kStopsComment = 4;
constexpr uint8_t kStopsSection = 8;   // a CDATA section
constexpr uint8_t kStopsInstruction = 16;
// Set on the bytes that do not go on a name, 0x80 and above included, so a test for a name
// character is a test for zero.
constexpr uint8_t kStopsName = 32;     // an ASCII name character goes on a name
constexpr uint8_t kBlank = 64;

// Built at compile time. A byte may carry several bits: ']' stops text and sections, while '-'
// stops comments but has no kStopsName, as it may stand inside a name. Bytes from 0x80 stop every
// run, which is how UTF-8 sequences get decoded and judged.
struct ByteKinds {
  uint8_t of[256] = {};
  constexpr ByteKinds() {
    for (int b = 0; b < 256; ++b) {
      const bool control = b < 0x20 && b != '\t' && b != '\n' && b != '\r';
      uint8_t k = 0;
      if (control || b >= 0x80) k |= kStopsText | kStopsValue | kStopsComment | kStopsSection | kStopsInstruction;
      if (b == '<' || b == '&' || b == ']') k |= kStopsText;
      if (b == '<' || b == '&' || b == '"' || b == '\'') k |= kStopsValue;
      if (b == '-') k |= kStopsComment;
      if (b == ']') k |= kStopsSection;
      if (b == '?') k |= kStopsInstruction;
      const bool name = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_' ||
                        b == ':' || b == '-' || b == '.';
      if (!name) k |= kStopsName;
      if (b == ' ' || b == '\t' || b == '\n' || b == '\r') k |= kBlank;
      of[b] = k;
    }
  }
};
constexpr ByteKinds kKinds;

bool is_blank(uint32_t cp) { return cp == ' ' || cp == '\t' || cp == '\n' || cp == '\r'; }


// Covers only what lies above ASCII; is_name_start() deals with ASCII itself. The gaps matter:
// U+00D7 and U+00F7, the multiplication and division signs, fall between the first ranges.
bool is_unicode_name_start(uint32_t cp) {
  return (cp >= 0xC0 && cp <= 0xD6) || (cp >= 0xD8 && cp <= 0xF6) || (cp >= 0xF8 && cp <= 0x2FF) ||
         (cp >= 0x370 && cp <= 0x37D) || (cp >= 0x37F && cp <= 0x1FFF) || (cp >= 0x200C && cp <= 0x200D) ||
         (cp >= 0x2070 && cp <= 0x218F) || (cp >= 0x2C00 && cp <= 0x2FEF) || (cp >= 0x3001 && cp <= 0xD7FF) ||
         (cp >= 0xF900 && cp <= 0xFDCF) || (cp >= 0xFDF0 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0xEFFFF);
}

// Judges the lead byte alone: 0xE2 gives 3 whatever follows. 0 means the byte can begin no
// sequence, as with 0x80 to 0xC1 and 0xF5 up. ASCII gives 0 too, so callers ask only from 0x80.
size_t sequence_length(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Fills from the right with a fixed number of digits, so hex(0x1F, 4) is "001F"; digits that do
// not fit are dropped.
std::string hex(uint32_t value, int digits) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string s(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) s[static_cast<size_t>(i)] = kHex[value & 0xF];
  return s;
}

std::string character_name(uint32_t cp) { return "U+" + hex(cp, cp > 0xFFFF ? 6 : 4); }

// A character reference or one of the five entities, whole in the block:
// the byte after its ';', or nullptr.
const uint8_t* plain_reference(const uint8_t* p, const uint8_t* end) {
  // The search goes no further than 12 bytes from the '&', so at most 11 bytes can stand between
  // it and the ';'. For "&amp;" semi stops 4 bytes on and length is 3. A longer reference, or one
  // cut by the block's end, is left to the steps.
  const uint8_t* semi = p + 1;
  while (semi != end && semi - p < 12 && *semi != ';') ++semi;
  if (semi == end || *semi != ';') return nullptr;
  const int length = static_cast<int>(semi - p - 1);
  return reference_character(p + 1, length) != kNoCharacter ? semi + 1 : nullptr;
}

// The byte after a UTF-8 character XML allows, or nullptr.
const uint8_t* plain_character(const uint8_t* p, const uint8_t* end) {
  uint32_t cp;
  // A sequence cut by the block's end and a malformed one both end up as nullptr here; run() then
  // tells them apart, keeping the first for the next block and failing on the second.
  const size_t k = utf8_decode(p, static_cast<size_t>(end - p), &cp);
  return k != 0 && is_document_character(cp) ? p + k : nullptr;
}

}  // namespace

void XmlCheck::begin(EntityTable& entities, XmlError& error, bool full) {
  *this = XmlCheck{};
  // Set after the assignment above, which would overwrite it. It points into this object, so a
  // copy made after begin() would still use this object's list.
  pending_ = &own_pending_;
  entities_ = &entities;
  // The table and the error stay the caller's and are written through these pointers until end()
  // has run.
  error_ = &error;
  error = XmlError{};
  entities.clear();
  full_ = full;
  state_ = kStart;
}

// Outside UTF-8 the characters behind bytes from 0x80 are not known here, so each of them is
// accepted in a name.
bool XmlCheck::is_name_start(uint32_t cp) const {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || cp == '_' || cp == ':';
  return chars_ != Chars::kUtf8 || is_unicode_name_start(cp);
}

bool XmlCheck::is_name_char(uint32_t cp) const {
  if (cp < 0x80) return (kKinds.of[cp] & kStopsName) == 0;
  if (chars_ != Chars::kUtf8) return true;
  // The middle dot, the combining marks and U+203F to U+2040 may go on a name but not begin one.
  return is_unicode_name_start(cp) || cp == 0xB7 || (cp >= 0x300 && cp <= 0x36F) || (cp >= 0x203F && cp <= 0x2040);
}

// Keeps names in the document's own bytes: a single-byte character stays one byte, a UTF-8 one is
// encoded again. Names built here can then be compared with those that run() and whole_tag() copy
// straight from the block.
void XmlCheck::add_name_char(uint32_t cp) {
  if (cp < 0x80 || chars_ != Chars::kUtf8) {
    name_.push_back(static_cast<char>(cp));
    return;
  }
  uint8_t bytes[4];
  // The encoding fills the buffer while the arguments are evaluated, before append reads it.
  name_.append(reinterpret_cast<const char*>(bytes), utf8_encode(cp, bytes));
}

// Counts lines and columns from the block's start, whose spot is in block_spot_, so it can place
// only what lies in the current block. The mark of a tag begun in an earlier block is therefore
// reported at the start of this one.
Spot XmlCheck::spot_of(uint64_t offset) const {
  // A place before the block in hand is taken at the block's start.
  if (offset < block_at_) offset = block_at_;
  // Keeps spot_after from reading beyond the block.
  if (offset > block_at_ + length_) offset = block_at_ + length_;
  Spot s = spot_after(block_spot_, block_, static_cast<size_t>(offset - block_at_), chars_ == Chars::kUtf8);
  if (s.line == 1 && byte_order_mark_ && s.column > 1) --s.column;  // the mark is no character of the line
  return s;
}

void XmlCheck::record(uint8_t kind, const Spot& spot, std::string message, const uint8_t* quote, const uint8_t* end) {
  XmlError& e = *error_;
  // Settles the check even when an error is already held, and the test below keeps that first
  // error. Code that sets state_ after a call that may fail would set the check going again.
  state_ = kSettled;
  if (e.kind != 0) return;
  e.kind = kind;
  e.spot = spot;
  if (message.size() >= sizeof e.message) message.resize(sizeof e.message - 1);
  std::memcpy(e.message, message.data(), message.size());
  e.message[message.size()] = '\0';
  // Both lengths are cut to one byte, which holds them as long as the two buffers are no larger
  // than 256 bytes.
  e.message_length = static_cast<uint8_t>(message.size());
  // The quote runs to its line's end, cut on a character's boundary.
  size_t n = 0;
  while (quote + n < end && n < sizeof e.quote - 1 && quote[n] != '\n' && quote[n] != '\r' &&
         (quote[n] >= 0x20 || quote[n] == '\t'))
    ++n;
  if (n == sizeof e.quote - 1)
    while (n > 0 && (quote[n] & 0xC0) == 0x80) --n;
  // At the document's end the block is null and n is 0; memcpy must not be given a null pointer
  // even for no bytes.
  if (n != 0) std::memcpy(e.quote, quote, n);
  e.quote[n] = '\0';
  e.quote_length = static_cast<uint8_t>(n);
}

// The quote can be taken only from the block in hand. For an offset outside it the quote starts at
// the block's end and comes out empty, while spot_of() moves the place to the nearest edge.
void XmlCheck::fail_at(uint8_t kind, uint64_t offset, std::string message) {
  const bool in_block = offset >= block_at_ && offset < block_at_ + length_;
  const uint8_t* quote = in_block ? block_ + (offset - block_at_) : block_ + length_;
  record(kind, spot_of(offset), std::move(message), quote, block_ + length_);
}

// The block has to last only for this call: what is needed later is copied into name_, stack_,
// collected_ or partial_. Running out of memory does not leave as an exception but sets
// out_of_memory_ and settles the check.
void XmlCheck::feed(const uint8_t* block, size_t length) {
  if (state_ == kSettled) return;
  try {
    feed_block(block, length);
  } catch (const std::bad_alloc&) {
    out_of_memory_ = true;
    state_ = kSettled;
  }
}

void XmlCheck::end() {
  try {
    end_document();
  } catch (const std::bad_alloc&) {
    out_of_memory_ = true;
    state_ = kSettled;
  }
}

void XmlCheck::feed_block(const uint8_t* block, size_t length) {
  block_ = block;
  length_ = length;
  const uint8_t* p = block;
  const uint8_t* end = block + length;
  // A character that the block before cut: its other bytes come first.
  while (partial_length_ != 0 && p != end) {
    // With E2 82 AC cut after its first byte, partial_length_ is 1 and partial_needed_ 3; this
    // block adds 82 and AC, and the character is decoded. If the block is shorter than that, the
    // loop ends and the next block goes on filling.
    partial_[partial_length_++] = *p++;
    if (partial_length_ < partial_needed_) continue;
    uint32_t cp;
    // Ends the loop, whichever way the decoding goes.
    partial_length_ = 0;
    // The character began in an earlier block, so its offset was saved there.
    at_ = partial_at_;
    if (utf8_decode(partial_, partial_needed_, &cp) == 0) {
      fail(QUILLMAR_XML_NOT_UTF8, "bytes that are not UTF-8 (0x" + hex(partial_[0], 2) + " ...)");
    } else {
      step(cp);
    }
  }
  if (state_ != kSettled && p != end) run(p, end);
  // Moved on only after run(), because spot_of() counts from the start of the block in hand. It
  // has to move together with block_at_.
  block_spot_ = spot_after(block_spot_, block, length, chars_ == Chars::kUtf8);  // for the blocks after it
  block_at_ += length;
}

// Each turn takes the longest plain run the state allows and then gives exactly one character to
// step(), which may change the state for the next turn. The result is always end: either the block
// is used up or the check has settled and the rest does not matter.
const uint8_t* XmlCheck::run(const uint8_t* p, const uint8_t* end) {
  const uint64_t base = block_at_;
  for (;;) {
    // The long runs, a byte at a time without the steps' dispatch.
    uint8_t stops = 0;
    switch (state_) {
      case kText:
        // Outside the root only white space and markup may stand, so each character goes to
        // text_char() to be judged.
        if (where_ != Where::kContent) break;
        // Text, then the tags that follow it, each read whole where it is
        // plain and in the block; anything else is the steps'.
        for (;;) {
          while (p != end && (kKinds.of[*p] & kStopsText) == 0) ++p;
          if (p == end) break;
          // In a document that is not UTF-8 a byte from 0x80 falls through to the test for '<'
          // below and leaves the loop, to be taken by step() as one character.
          if (*p == '&' || (*p >= 0x80 && chars_ == Chars::kUtf8)) {
            const uint8_t* q = *p == '&' ? plain_reference(p, end) : plain_character(p, end);
            if (q == nullptr) break;
            p = q;
            continue;
          }
          // ']' and control characters leave here, and so does a '<' that is the block's last
          // byte, since the kind of tag is not known yet.
          if (end - p < 2 || *p != '<') break;
          const uint8_t* q = p[1] == '/' ? whole_end_tag(p, end) : whole_tag(p, end);
          // Nothing was taken, so p still stands at the '<' and step() reads the same tag from its
          // beginning, finding the exact error if there is one.
          if (q == nullptr) break;
          p = q;
          // The root's end tag was just read: what follows is judged by the rules for the
          // epilogue.
          if (where_ != Where::kContent) break;
        }
        break;
      case kValue: stops = kStopsValue; break;
      case kComment: stops = kStopsComment; break;
      case kSection: stops = kStopsSection; break;
      case kInstruction: case kDeclaration: stops = kStopsInstruction; break;
      case kStartName: case kAttrName: case kEndName: case kTarget: case kEntityName: {
        if (name_.empty()) break;  // the first character is the steps' to judge
        const uint8_t* q = p;
        while (q != end && (kKinds.of[*q] & kStopsName) == 0) ++q;
        // A name may be gathered in pieces, from several blocks or around non-ASCII characters,
        // which end this run and are added by step().
        name_.append(reinterpret_cast<const char*>(p), static_cast<size_t>(q - p));
        p = q;
        break;
      }
      case kInTag: case kAfterAttrName: case kBeforeValue: case kAfterEndName:
        while (p != end && (kKinds.of[*p] & kBlank) != 0) {
          ++p;
          // Only kInTag asks for space_. Setting it in the other states does no harm, as it is
          // cleared after an element's name and at each closing quote.
          space_ = true;
        }
        break;
      case kDoctype:
        // Takes bytes up to the declaration's end or the block's. When it returns before the end,
        // state_ is kText or kSettled, so the byte at p is never read as part of the declaration.
        p = collect_doctype(p, end);
        if (state_ == kSettled) return end;
        break;
      default: break;
    }
    if (stops != 0) {
      // The XML declaration is parsed as a whole later, so its bytes are gathered; the other runs
      // are only passed over.
      if (state_ == kDeclaration) {
        const uint8_t* q = p;
        while (q != end && (kKinds.of[*q] & stops) == 0) ++q;
        collected_.append(reinterpret_cast<const char*>(p), static_cast<size_t>(q - p));
        p = q;
      } else {
        while (p != end && (kKinds.of[*p] & stops) == 0) ++p;
      }
    }
    if (p == end) return end;
    uint32_t cp = *p;
    size_t k = 1;
    if (cp >= 0x80 && chars_ == Chars::kUtf8) {
      k = sequence_length(*p);
      at_ = base + static_cast<uint64_t>(p - block_);
      if (k == 0) {
        fail(QUILLMAR_XML_NOT_UTF8, "bytes that are not UTF-8 (0x" + hex(*p, 2) + ")");
        return end;
      }
      // A cut sequence is at most 3 bytes here, and its trailing bytes are not judged until
      // feed_block() has the rest.
      if (static_cast<size_t>(end - p) < k) {
        partial_length_ = static_cast<uint8_t>(end - p);
        partial_needed_ = static_cast<uint8_t>(k);
        std::memcpy(partial_, p, partial_length_);
        partial_at_ = at_;
        return end;
      }
      if (utf8_decode(p, k, &cp) == 0) {
        fail(QUILLMAR_XML_NOT_UTF8, "bytes that are not UTF-8 (0x" + hex(*p, 2) + " ...)");
        return end;
      }
    }
    // The offset counts from the document's start: 10 bytes into a block that begins at 4096 it is
    // 4106.
    at_ = base + static_cast<uint64_t>(p - block_);
    step(cp);
    if (state_ == kSettled) return end;
    // step() has taken the character even where it handed it on from one state to another, so the
    // advance is made once, here.
    p += k;
  }
}

// The byte after a value's closing quote, when all of it is plain (ASCII
// or well-formed UTF-8, references that need no table) and in the block.
const uint8_t* XmlCheck::plain_value(const uint8_t* p, const uint8_t* end, uint8_t quote) const {
  // p starts just after the opening quote. In "it's" the other quote is only stepped over. A
  // general entity that is not predefined gives nullptr, so that reference_done() can look it up.
  for (;;) {
    while (p != end && (kKinds.of[*p] & kStopsValue) == 0) ++p;
    if (p == end) return nullptr;
    const uint8_t b = *p;
    if (b == quote) return p + 1;
    if (b == '"' || b == '\'') {
      ++p;
    } else if (b == '&') {
      p = plain_reference(p, end);
      if (p == nullptr) return nullptr;
    } else if (b >= 0x80 && chars_ == Chars::kUtf8) {
      p = plain_character(p, end);
      if (p == nullptr) return nullptr;
    } else {
      // '<' and control characters come here, and outside UTF-8 also bytes from 0x80; the steps
      // accept or refuse them.
      return nullptr;
    }
  }
}

// A start tag whose names are ASCII and whose values are plain, whole in
// the block: read at once, and the byte after its '>' returned; nullptr
// leaves it to the steps (nothing of it is taken then).
const uint8_t* XmlCheck::whole_tag(const uint8_t* p, const uint8_t* end) {
  // Bounds both the array on the stack and the search for duplicates, which compares each name
  // with all before it. A tag with a 33rd attribute goes to the steps.
  constexpr size_t kMostAttributes = 32;
  struct Span {
    const uint8_t* at;
    size_t length;
  } seen[kMostAttributes];
  size_t count = 0;
  const uint8_t* q = p + 1;
  // Tests the first byte only. In a name such as "aé" the scan below stops at the é, no white
  // space follows, and the attribute test returns nullptr.
  if (!is_name_start(*q) || *q >= 0x80) return nullptr;
  while (q != end && (kKinds.of[*q] & kStopsName) == 0) ++q;
  const uint8_t* name_end = q;
  for (;;) {
    bool space = false;
    while (q != end && (kKinds.of[*q] & kBlank) != 0) ++q, space = true;
    // Two bytes are needed to tell "/>" from a lone '/'. A '>' that is the block's last byte
    // therefore goes to the steps as well.
    if (end - q < 2) return nullptr;
    if (*q == '>' || (*q == '/' && q[1] == '>')) break;
    // Something like a="1"b="2" is turned down here without an error; the steps read it again and
    // record one.
    if (!space || *q >= 0x80 || !is_name_start(*q) || count == kMostAttributes) return nullptr;
    const uint8_t* a = q;
    while (q != end && (kKinds.of[*q] & kStopsName) == 0) ++q;
    // White space around '=' is allowed in XML but not on this path; the steps accept it.
    if (end - q < 2 || *q != '=' || (q[1] != '"' && q[1] != '\'')) return nullptr;
    const size_t length = static_cast<size_t>(q - a);
    for (size_t i = 0; i < count; ++i)
      if (seen[i].length == length && seen[i].at[0] == a[0] && std::memcmp(seen[i].at, a, length) == 0) return nullptr;
    seen[count++] = Span{a, length};
    q = plain_value(q + 2, end, q[1]);
    if (q == nullptr) return nullptr;
  }
  if (where_ == Where::kEpilog) return nullptr;
  // Opening and closing would cancel out, so the name is not put on the stack at all.
  if (*q == '/') return q + 2;  // an empty element inside the root
  // The start of a name is the stack's length before it is added: inside book and page, stack_ is
  // "bookpage" and starts_ holds 0 and 4. No separator is needed, as the innermost name runs to
  // the end.
  starts_.push_back(static_cast<uint32_t>(stack_.size()));
  stack_.append(reinterpret_cast<const char*>(p + 1), static_cast<size_t>(name_end - p - 1));
  return q + 1;
}

// An end tag of the open element, whole in the block.
const uint8_t* XmlCheck::whole_end_tag(const uint8_t* p, const uint8_t* end) {
  if (starts_.empty()) return nullptr;  // in an entity's text: the steps say why
  const std::string_view open = std::string_view(stack_).substr(starts_.back());
  const uint8_t* name = p + 2;
  // Asks for at least one byte beyond the name, where white space or '>' has to stand.
  if (static_cast<size_t>(end - name) <= open.size() || std::memcmp(name, open.data(), open.size()) != 0)
    return nullptr;
  const uint8_t* q = name + open.size();
  while (q != end && (kKinds.of[*q] & kBlank) != 0) ++q;
  // Also turns down a longer name that merely begins with the open one: for an open "a", "</ab>"
  // stops at the 'b'.
  if (q == end || *q != '>') return nullptr;
  close_element();
  return q + 1;
}

bool XmlCheck::close_element() {
  if (starts_.empty()) {
    // Reached only in an entity's text; in the document itself an end tag with nothing open is
    // refused by after_lt().
    fail_at(QUILLMAR_XML_BAD_TAG, mark_, "an end tag of an element the entity's text did not open");
    return false;
  }
  stack_.resize(starts_.back());
  starts_.pop_back();
  // An entity's text may hold several elements side by side with text between them, so there the
  // content goes on after the outermost one closes.
  if (starts_.empty() && !in_entity_) where_ = Where::kEpilog;
  return true;
}

// Takes one character. A state that ends on a character belonging to what follows changes state_
// and passes the same character on, so each construct needs no look-ahead.
void XmlCheck::step(uint32_t cp) {
  // kStart is left out because it calls step() again for the character, which is tested then.
  if (!is_document_character(cp) && state_ != kStart) {
    fail(QUILLMAR_XML_FORBIDDEN_CHARACTER, "character " + character_name(cp) + " is not allowed in XML");
    return;
  }
  switch (state_) {
    case kStart:
      // UTF-8's byte order mark, then the document.
      if (cp == 0xFEFF && at_ == 0) {
        byte_order_mark_ = true;
        state_ = kText;
        return;
      }
      state_ = kText;
      step(cp);
      return;
    case kText:
      text_char(cp);
      return;
    case kBrackets:
      if (cp == ']') {
        ++count_;
        return;
      }
      // count_ is the number of ']' in a row, so "]]]>" is caught too. In "a]]>" the '>' is at 3
      // and the error is placed at 1, the first of the two brackets.
      if (cp == '>' && count_ >= 2) {
        fail_at(QUILLMAR_XML_CDATA_END_IN_TEXT, at_ - 2, "\"]]>\" in character data");
        return;
      }
      // The character may be a '<' or '&' that has its own meaning in text, so it is not just
      // dropped.
      state_ = kText;
      text_char(cp);
      return;
    case kLt:
      after_lt(cp);
      return;
    case kBang:
      bang(cp);
      return;
    case kComment:
      if (cp == '-') state_ = kCommentDash;
      return;
    case kCommentDash:
      state_ = cp == '-' ? kCommentDashes : kComment;
      return;
    case kCommentDashes:
      // After "--" only '>' is accepted, which also refuses a comment that ends in "--->".
      if (cp == '>') {
        state_ = kText;
        return;
      }
      fail_at(QUILLMAR_XML_DOUBLE_DASH, at_ - 2, "\"--\" inside a comment");
      return;
    case kSection:
      if (cp == ']') {
        state_ = kSectionBrackets;
        count_ = 1;
      }
      return;
    case kSectionBrackets:
      if (cp == ']') {
        ++count_;
      } else if (cp == '>' && count_ >= 2) {
        state_ = kText;
      } else {
        state_ = kSection;
      }
      return;
    case kTarget:
      // A first character that cannot start a name leaves name_ empty, which end_of_target()
      // reports.
      if (is_name_char(cp) && !(name_.empty() && !is_name_start(cp))) {
        add_name_char(cp);
        return;
      }
      end_of_target();
      // The character that ended the target is judged again as what follows it. For the XML
      // declaration it must be white space, which collected_ holds already.
      if (state_ == kAfterTarget) step(cp);
      else if (state_ == kDeclaration && !is_blank(cp)) fail(QUILLMAR_XML_BAD_DECLARATION, "malformed XML declaration");
      return;
    case kAfterTarget:
      if (is_blank(cp)) {
        state_ = kInstruction;
      } else if (cp == '?') {
        state_ = kTargetQuestion;
      } else {
        fail(QUILLMAR_XML_BAD_INSTRUCTION, "white space expected after the processing instruction's target");
      }
      return;
    case kTargetQuestion:
      if (cp == '>') {
        state_ = kText;
        return;
      }
      fail(QUILLMAR_XML_BAD_INSTRUCTION, "white space expected after the processing instruction's target");
      return;
    case kInstruction:
      if (cp == '?') state_ = kInstructionQuestion;
      return;
    case kInstructionQuestion:
      if (cp == '>') state_ = kText;
      else if (cp != '?') state_ = kInstruction;
      return;
    case kDeclaration:
      if (cp == '?') {
        state_ = kDeclarationQuestion;
      } else {
        uint8_t bytes[4];
        collected_.append(reinterpret_cast<const char*>(bytes), cp < 0x80 ? (bytes[0] = static_cast<uint8_t>(cp), 1)
                                                                          : utf8_encode(cp, bytes));
      }
      return;
    case kDeclarationQuestion:
      if (cp == '>') {
        declaration_done();
        return;
      }
      // The '?' held back turned out to be part of the declaration's body, so it is put in before
      // the character after it.
      collected_ += '?';
      state_ = kDeclaration;
      step(cp);
      return;
    case kStartName:
      if (is_name_char(cp)) {
        add_name_char(cp);
        return;
      }
      end_of_start_name();
      if (state_ == kInTag) step(cp);
      return;
    case kInTag:
      if (is_blank(cp)) {
        space_ = true;
      } else if (cp == '>') {
        close_start_tag(false);
      } else if (cp == '/') {
        state_ = kSlash;
      } else if (is_name_start(cp)) {
        // Refuses a="1"b="2": the closing quote cleared space_ and nothing has set it since.
        if (!space_) {
          fail(QUILLMAR_XML_SPACE_EXPECTED, "white space expected between attributes");
          return;
        }
        name_.clear();
        add_name_char(cp);
        mark_ = at_;
        state_ = kAttrName;
      } else {
        fail(QUILLMAR_XML_BAD_TAG, cp == '<' ? "'>' expected: the start tag is not closed"
                                              : "an attribute name, '>' or \"/>\" expected in a start tag");
      }
      return;
    case kAttrName:
      if (is_name_char(cp)) {
        add_name_char(cp);
        return;
      }
      // On false the attribute was given twice and the check has settled, so the state must not be
      // changed any more.
      if (!end_of_attr_name()) return;
      state_ = kAfterAttrName;
      step(cp);
      return;
    case kAfterAttrName:
      if (is_blank(cp)) return;
      if (cp == '=') {
        state_ = kBeforeValue;
        return;
      }
      fail(QUILLMAR_XML_EQUALS_EXPECTED, "'=' expected after attribute " + attributes_.back());
      return;
    case kBeforeValue:
      if (is_blank(cp)) return;
      if (cp == '"' || cp == '\'') {
        quote_ = static_cast<uint8_t>(cp);
        state_ = kValue;
        return;
      }
      fail(QUILLMAR_XML_UNQUOTED_VALUE, "attribute value without quotes");
      return;
    case kValue:
      // In an entity's text quote_ is 0, so there both kinds of quote are ordinary characters of
      // the value.
      if (cp == quote_) {
        state_ = kInTag;
        space_ = false;
      } else if (cp == '<') {
        fail(QUILLMAR_XML_LT_IN_VALUE, "'<' in an attribute value");
      } else if (cp == '&') {
        // References are read by the same states in text and in values; this is the state they go
        // back to.
        after_ref_ = kValue;
        mark_ = at_;
        state_ = kReference;
      }
      return;
    case kSlash:
      if (cp == '>') {
        close_start_tag(true);
        return;
      }
      fail(QUILLMAR_XML_BAD_TAG, "'>' expected after '/' in a start tag");
      return;
    case kEndName:
      if (is_name_char(cp) && !(name_.empty() && !is_name_start(cp))) {
        add_name_char(cp);
        return;
      }
      end_of_end_name();
      if (state_ == kAfterEndName) step(cp);
      return;
    case kAfterEndName:
      if (is_blank(cp)) return;
      if (cp == '>') {
        state_ = kText;
        return;
      }
      fail(QUILLMAR_XML_BAD_TAG, "'>' expected to end the end tag");
      return;
    case kReference:
      if (cp == '#') {
        state_ = kCharRef;
        return;
      }
      if (!is_name_start(cp)) {
        fail_at(QUILLMAR_XML_BAD_REFERENCE, mark_, "'&' that starts no reference (write &amp;)");
        return;
      }
      name_.clear();
      add_name_char(cp);
      state_ = kEntityName;
      return;
    case kEntityName:
      if (is_name_char(cp)) {
        add_name_char(cp);
        return;
      }
      if (cp != ';') {
        fail_at(QUILLMAR_XML_BAD_REFERENCE, mark_, "reference &" + name_ + " without ';'");
        return;
      }
      reference_done();
      return;
    case kCharRef:
      hex_ = cp == 'x';
      value_ = 0;
      count_ = 0;
      state_ = kCharRefDigits;
      // The 'x' is used up, but any other character is already the first digit: "&#65;" passes its
      // 6 on here.
      if (!hex_) step(cp);
      return;
    case kCharRefDigits: {
      uint32_t digit = 16;
      if (cp >= '0' && cp <= '9') digit = cp - '0';
      else if (hex_ && (cp | 0x20) >= 'a' && (cp | 0x20) <= 'f') digit = (cp | 0x20) - 'a' + 10;
      if (digit < 16 && digit < (hex_ ? 16u : 10u)) {
        // Once past 0x10FFFF the value stays as it is, so no number of digits can overflow it, and
        // it is still refused at the ';'. For "&#65;" it goes from 6 to 6 * 10 + 5 = 65.
        value_ = value_ > 0x10FFFF ? value_ : value_ * (hex_ ? 16 : 10) + digit;
        ++count_;
        return;
      }
      // count_ is 0 for "&#;" and "&#x;", which would otherwise pass as character 0.
      if (cp != ';' || count_ == 0) {
        fail_at(QUILLMAR_XML_BAD_REFERENCE, mark_, "malformed character reference");
        return;
      }
      character_reference_done();
      return;
    }
    case kDoctype:
    case kSettled:
      return;
  }
}

void XmlCheck::text_char(uint32_t cp) {
  if (cp == '<') {
    // The place of the '<' is kept because errors in the markup's first characters are reported
    // there, not where they are noticed.
    mark_ = at_;
    state_ = kLt;
    return;
  }
  if (where_ != Where::kContent) {
    if (is_blank(cp)) return;
    if (where_ == Where::kProlog) {
      fail(QUILLMAR_XML_BEFORE_ROOT, "text before the root element");
    } else {
      fail(QUILLMAR_XML_AFTER_ROOT, "text after the root element");
    }
    return;
  }
  if (cp == '&') {
    after_ref_ = kText;
    mark_ = at_;
    state_ = kReference;
  } else if (cp == ']') {
    state_ = kBrackets;
    // A "]]>" in text is an error, so brackets are counted from the first one.
    count_ = 1;
  }
}

void XmlCheck::after_lt(uint32_t cp) {
  if (cp == '/') {
    if (where_ != Where::kContent) {
      fail_at(where_ == Where::kProlog ? QUILLMAR_XML_BEFORE_ROOT : QUILLMAR_XML_AFTER_ROOT, mark_,
              where_ == Where::kProlog ? "end tag before the root element" : "end tag after the root element");
      return;
    }
    name_.clear();
    state_ = kEndName;
    return;
  }
  if (cp == '!') {
    word_.clear();
    state_ = kBang;
    return;
  }
  if (cp == '?') {
    // Left empty for kTarget, which has to judge the first character itself.
    name_.clear();
    state_ = kTarget;
    return;
  }
  if (!is_name_start(cp)) {
    fail_at(QUILLMAR_XML_NAME_EXPECTED, mark_, "a name expected after '<' (write &lt; for the character)");
    return;
  }
  if (where_ == Where::kEpilog) {
    fail_at(QUILLMAR_XML_SECOND_ROOT, mark_, "a second root element");
    return;
  }
  if (where_ == Where::kProlog && !full_) {
    // Settles without an error; end_document() then reports the document as not checked.
    state_ = kSettled;  // only the prologue is checked: the root's start ends the work
    return;
  }
  name_.clear();
  add_name_char(cp);
  // The lists belong to one tag. They are cleared when the next begins, since a tag can end in
  // more than one way.
  attributes_.clear();
  many_attributes_.clear();
  state_ = kStartName;
}

void XmlCheck::bang(uint32_t cp) {
  // The word grows until it equals one of the three openings or can no longer become one. A
  // character above ASCII is kept as '?', which none of them contains.
  word_.push_back(static_cast<char>(cp < 0x80 ? cp : '?'));
  const auto is_start_of = [&](const char* w) { return std::strncmp(w, word_.c_str(), word_.size()) == 0; };
  if (word_ == "--") {
    state_ = kComment;
  } else if (word_ == "[CDATA[") {
    if (where_ != Where::kContent) {
      fail_at(where_ == Where::kProlog ? QUILLMAR_XML_BEFORE_ROOT : QUILLMAR_XML_AFTER_ROOT, mark_,
              "a CDATA section outside the root element");
      return;
    }
    state_ = kSection;
  } else if (word_ == "DOCTYPE") {
    if (where_ != Where::kProlog || doctype_seen_) {
      fail_at(QUILLMAR_XML_MISPLACED_DOCTYPE, mark_,
              doctype_seen_ ? "a second document type declaration" : "a document type declaration after the root");
      return;
    }
    doctype_seen_ = true;
    // Put back so that positions in collected_ count from the declaration's '<', the place that
    // dtd_spot_ describes.
    collected_ = "<!DOCTYPE";
    dtd_at_ = mark_;
    // Worked out now, because this block may be gone when the declaration ends.
    dtd_spot_ = spot_of(mark_);
    dtd_mode_ = 0;
    dtd_quote_ = 0;
    dtd_run_ = 0;
    state_ = kDoctype;
  } else if (!is_start_of("--") && !is_start_of("[CDATA[") && !is_start_of("DOCTYPE")) {
    fail_at(QUILLMAR_XML_BAD_MARKUP, mark_, "\"<!\" that starts no comment or CDATA section");
  }
}

void XmlCheck::end_of_target() {
  if (name_.empty()) {
    fail(QUILLMAR_XML_NAME_EXPECTED, "a processing instruction without a target");
    return;
  }
  if (name_ == "xml") {
    // The declaration must be the very first thing: at offset 0, or at 3 after the three bytes of
    // a byte order mark.
    if (in_entity_ || mark_ != (byte_order_mark_ ? 3u : 0u)) {
      fail_at(QUILLMAR_XML_MISPLACED_DECLARATION, mark_, "an XML declaration not at the start of the document");
      return;
    }
    collected_.assign(1, ' ');  // the white space after the target, which the body starts with
    name_.clear();
    state_ = kDeclaration;
    return;
  }
  // Only other spellings such as "XML" or "Xml" are left by now. A longer target such as
  // "xml-stylesheet" is not affected.
  if (name_.size() == 3 && (name_[0] | 0x20) == 'x' && (name_[1] | 0x20) == 'm' && (name_[2] | 0x20) == 'l') {
    fail_at(QUILLMAR_XML_RESERVED_TARGET, mark_, "the processing instruction target " + name_ + " is reserved");
    return;
  }
  state_ = kAfterTarget;
}

void XmlCheck::end_of_start_name() {
  // The first start tag is the root's.
  if (where_ == Where::kProlog) where_ = Where::kContent;
  starts_.push_back(static_cast<uint32_t>(stack_.size()));
  stack_ += name_;
  space_ = false;
  state_ = kInTag;
}

bool XmlCheck::end_of_attr_name() {
  bool twice = false;
  if (attributes_.size() < 16) {
    for (const std::string& a : attributes_) twice |= a == name_;
  } else {
    // Up to 16 names are compared one by one; the 17th fills the set with those before it, and
    // from then on each name costs one insertion.
    if (many_attributes_.empty()) many_attributes_.insert(attributes_.begin(), attributes_.end());
    twice = !many_attributes_.insert(name_).second;
  }
  // Kept in order as well, since the error for a missing '=' names the last one.
  attributes_.push_back(name_);
  if (twice) {
    fail_at(QUILLMAR_XML_DUPLICATE_ATTRIBUTE, mark_, "attribute " + name_ + " given twice");
    return false;
  }
  return true;
}

void XmlCheck::close_start_tag(bool empty) {
  state_ = kText;
  if (empty) close_element();
}

void XmlCheck::end_of_end_name() {
  if (name_.empty()) {
    fail(QUILLMAR_XML_NAME_EXPECTED, "a name expected after \"</\"");
    return;
  }
  // close_element() finds nothing open and records the error.
  if (starts_.empty()) {
    close_element();
    return;
  }
  const std::string_view open = std::string_view(stack_).substr(starts_.back());
  if (open != name_) {
    fail_at(QUILLMAR_XML_END_TAG_MISMATCH, mark_,
            "end tag </" + name_ + "> does not match <" + std::string(open) + ">");
    return;
  }
  close_element();
  state_ = kAfterEndName;
}

void XmlCheck::reference_done() {
  // Done before the tests, because a failure below settles the check and must have the last word.
  state_ = after_ref_;
  const bool in_value = after_ref_ == kValue;
  if (predefined_entity(name_) != 0) return;
  Entity* e = entities_->find(name_);
  const std::string ref = "&" + name_ + ";";
  // Whether an undeclared entity is an error depends on what the table has seen; if it is not, the
  // reference is passed over.
  if (e == nullptr) {
    if (entities_->undeclared_is_error()) fail_at(QUILLMAR_XML_UNDECLARED_ENTITY, mark_, "undeclared entity " + ref);
    return;
  }
  if (e->unparsed) {
    fail_at(QUILLMAR_XML_UNPARSED_ENTITY, mark_, "a reference to the unparsed entity " + ref);
    return;
  }
  if (e->external) {
    if (in_value) fail_at(QUILLMAR_XML_ENTITY_IN_VALUE, mark_, "the external entity " + ref + " in an attribute value");
    return;
  }
  // Comes before the entity's flags are read, and recursion is tested first, so a text that refers
  // to itself is never queued.
  classify(*entities_, *e);
  if (e->recursive) {
    fail_at(QUILLMAR_XML_RECURSIVE_ENTITY, mark_, "the entity " + ref + " refers to itself");
  } else if (in_value && (e->markup || e->reaches_external)) {
    fail_at(QUILLMAR_XML_ENTITY_IN_VALUE, mark_,
            e->markup ? "the entity " + ref + " puts '<' in an attribute value"
                      : "the entity " + ref + " brings an external entity into an attribute value");
  } else if (e->reaches_undeclared && entities_->undeclared_is_error()) {
    fail_at(QUILLMAR_XML_UNDECLARED_ENTITY, mark_, "the entity " + ref + " refers to an undeclared entity");
  } else if (!(in_value ? e->checked_in_value : e->checked_in_content)) {
    (in_value ? e->checked_in_value : e->checked_in_content) = true;
    // The flag was set before queuing, so a text is queued at most once for content and once for
    // values, however often it is referred to.
    pending_->push_back(EntityText{e, in_value, name_});
    // A nested check only adds to the list it was lent; the loop of the document's own check takes
    // it from there. Thus no more than one nested check exists at a time.
    if (!in_entity_) check_entity_texts();
  }
}

void XmlCheck::check_entity_texts() {
  // Each entity's text once, the entities it refers to after it: a list,
  // not a recursion, however deep they nest.
  while (!pending_->empty() && state_ != kSettled) {
    // A copy, because checking the text may add to the list and move its elements.
    const EntityText t = pending_->back();
    pending_->pop_back();
    check_entity_text(t, *pending_);
  }
}

void XmlCheck::check_entity_text(const EntityText& t, std::vector<EntityText>& pending) {
  XmlError inner;
  XmlCheck text;
  // Set up by hand, since begin() would clear the entity table that is being used.
  text.entities_ = entities_;
  text.error_ = &inner;
  text.chars_ = chars_;
  text.in_entity_ = true;
  text.pending_ = &pending;
  text.where_ = Where::kContent;
  text.state_ = t.in_value ? kValue : kText;
  text.after_ref_ = text.state_;
  text.quote_ = 0;  // a value's text ends with the text, at no quote
  text.feed(reinterpret_cast<const uint8_t*>(t.entity->text.data()), t.entity->text.size());
  text.end_entity_text();
  // The nested feed() turned the exception into a flag; thrown again, it reaches the outer feed(),
  // which marks this check.
  if (text.out_of_memory_) throw std::bad_alloc();
  if (inner.kind != 0)
    fail_at(inner.kind, mark_, "in the entity &" + t.name + ";: " + std::string(inner.message, inner.message_length));
}

void XmlCheck::end_entity_text() {
  if (state_ == kSettled) return;
  at_ = block_at_;
  if (partial_length_ != 0) {
    fail(QUILLMAR_XML_NOT_UTF8, "its text ends inside a UTF-8 sequence");
  } else if (state_ >= kReference && state_ <= kCharRefDigits) {
    fail(QUILLMAR_XML_BAD_REFERENCE, "its text ends inside a reference");
  } else if (state_ != kText && state_ != kBrackets && state_ != kValue) {
    // A value is a proper end only for a value's text. One left open in a tag passes this test but
    // is caught by the next, as its element is already on starts_.
    fail(QUILLMAR_XML_UNFINISHED, "its text ends inside markup");
  } else if (!starts_.empty()) {
    fail(QUILLMAR_XML_MISSING_END_TAG, "its text ends inside <" + stack_.substr(starts_.back()) + ">");
  }
  state_ = kSettled;
}

void XmlCheck::character_reference_done() {
  state_ = after_ref_;
  if (!is_document_character(value_))
    fail_at(QUILLMAR_XML_BAD_CHARACTER_REFERENCE, mark_, "a character reference to a character XML does not allow");
}

void XmlCheck::declaration_done() {
  state_ = kText;
  DeclarationFacts facts;
  const size_t bad = read_xml_declaration(collected_, &facts);
  if (bad != std::string::npos) {
    // mark_ is the '<' and "<?xml" takes 5 bytes, so index 0 of collected_ is the blank after it.
    // With mark_ at 0, index 1 is offset 6, where "version" would begin.
    fail_at(QUILLMAR_XML_BAD_DECLARATION, mark_ + 5 + bad, "malformed XML declaration");
    return;
  }
  entities_->standalone = facts.standalone;
  if (byte_order_mark_ || converted_) return;  // UTF-8, whatever it declares
  // Holds from the next character on, as run() looks at chars_ afresh for each one.
  if (facts.encoding == DeclaredEncoding::kSingleByte) chars_ = Chars::kSingleByte;
  if (facts.encoding == DeclaredEncoding::kOther) chars_ = Chars::kUnknown;
}

const uint8_t* XmlCheck::collect_doctype(const uint8_t* p, const uint8_t* end) {
  // Its end is found a byte at a time, over quoted strings, the internal
  // subset and the comments and instructions in it; it is read whole then.
  enum : uint8_t { kHead, kSubset, kSubsetLt, kSubsetBang, kSubsetBangDash, kSubsetComment, kSubsetInstruction,
                   kInDeclaration, kTail };
  // The mode, the open quote and the run length are members, so the search goes on in the next
  // block where this one stopped.
  const uint8_t* from = p;
  bool done = false;
  for (; p != end && !done; ++p) {
    const uint8_t b = *p;
    switch (dtd_mode_) {
      case kHead:
        // Inside a quoted string '>' and '[' mean nothing, so a system identifier may contain
        // them.
        if (dtd_quote_ != 0) {
          if (b == dtd_quote_) dtd_quote_ = 0;
        } else if (b == '"' || b == '\'') {
          dtd_quote_ = b;
        } else if (b == '[') {
          dtd_mode_ = kSubset;
        } else if (b == '>') {
          done = true;
        }
        break;
      case kSubset:
        if (b == ']') dtd_mode_ = kTail;
        else if (b == '<') dtd_mode_ = kSubsetLt;
        break;
      case kSubsetLt:
        dtd_mode_ = b == '!' ? kSubsetBang : b == '?' ? kSubsetInstruction : b == ']' ? kTail : kSubset;
        dtd_run_ = 0;
        break;
      case kSubsetBang:
        dtd_mode_ = b == '-' ? kSubsetBangDash : kInDeclaration;
        if (b == '"' || b == '\'') dtd_quote_ = b;
        if (b == '>') dtd_mode_ = kSubset;
        break;
      case kSubsetBangDash:
        dtd_mode_ = b == '-' ? kSubsetComment : kInDeclaration;
        dtd_run_ = 0;
        break;
      case kSubsetComment:
        // Tested before the count is changed, so dtd_run_ is the number of dashes just before the
        // '>'. It begins at 0 after "<!--", so "<!-->" does not close the comment.
        if (b == '>' && dtd_run_ >= 2) dtd_mode_ = kSubset;
        dtd_run_ = b == '-' ? dtd_run_ + 1 : 0;
        break;
      case kSubsetInstruction:
        // Needs a '?' directly before the '>'. The opening one does not count, so "<?>" stays
        // open.
        if (b == '>' && dtd_run_ != 0) dtd_mode_ = kSubset;
        dtd_run_ = b == '?' ? 1 : 0;
        break;
      case kInDeclaration:
        if (dtd_quote_ != 0) {
          if (b == dtd_quote_) dtd_quote_ = 0;
        } else if (b == '"' || b == '\'') {
          dtd_quote_ = b;
        } else if (b == '>') {
          dtd_mode_ = kSubset;
        }
        break;
      case kTail:
        if (b == '>') done = true;
        break;
    }
  }
  // The loop steps once more after done is set, so the closing '>' is included.
  collected_.append(reinterpret_cast<const char*>(from), static_cast<size_t>(p - from));
  if (done) {
    doctype_done();
    // doctype_done() may have recorded an error, which must stay settled.
    if (state_ != kSettled) state_ = kText;
  }
  return p;
}

void XmlCheck::doctype_done() {
  DoctypeProblem problem;
  const bool utf8 = chars_ == Chars::kUtf8;
  if (read_doctype(collected_, utf8, *entities_, &problem)) return;
  // The place of the problem, counted from the declaration's start.
  const size_t n = problem.index < collected_.size() ? problem.index : collected_.size();
  const auto* bytes = reinterpret_cast<const uint8_t*>(collected_.data());
  // Uses the gathered text rather than fail_at(), as the declaration may have begun in blocks that
  // are no longer at hand.
  record(problem.kind, spot_after(dtd_spot_, bytes, n, utf8), problem.message, bytes + n, bytes + collected_.size());
}

void XmlCheck::end_document() {
  if (state_ == kSettled) {
    // A check of the prologue alone that met the root without an error says nothing about the
    // rest, so it does not count as checked.
    error_->checked = full_ || error_->kind != 0;
    return;
  }
  // No bytes are left to quote; with a length of 0 the place becomes the end of the document.
  block_ = nullptr;
  length_ = 0;
  at_ = block_at_;
  const auto unfinished = [&](const char* what) {
    fail(QUILLMAR_XML_UNFINISHED, std::string("the document ends inside ") + what);
  };
  if (partial_length_ != 0) {
    fail(QUILLMAR_XML_NOT_UTF8, "the document ends inside a UTF-8 sequence");
  } else {
    switch (state_) {
      case kStart:
      case kText:
      case kBrackets:
        if (where_ == Where::kContent) {
          // Content means an element is open: the last one to close moves where_ to the epilogue,
          // so back() has an entry.
          const std::string open = stack_.substr(starts_.back());
          fail(QUILLMAR_XML_MISSING_END_TAG, "the document ends inside <" + open + ">: its end tag is missing");
        } else if (where_ == Where::kProlog) {
          fail(QUILLMAR_XML_NO_ROOT, "no root element");
        }
        break;
      case kComment: case kCommentDash: case kCommentDashes: unfinished("a comment"); break;
      case kSection: case kSectionBrackets: unfinished("a CDATA section"); break;
      case kTarget: case kAfterTarget: case kTargetQuestion: case kInstruction: case kInstructionQuestion:
        unfinished("a processing instruction");
        break;
      case kDeclaration: case kDeclarationQuestion: unfinished("the XML declaration"); break;
      case kDoctype: unfinished("the document type declaration"); break;
      case kReference: case kEntityName: case kCharRef: case kCharRefDigits: unfinished("a reference"); break;
      case kEndName: case kAfterEndName: unfinished("an end tag"); break;
      default: unfinished("a tag"); break;
    }
  }
  error_->checked = full_;
  state_ = kSettled;
}

}  // namespace qm
