// The loader against a reference: the reading rules written out one
// character at a time, with the element parser and the declaration reader
// recursive as first described, run on many generated documents.  The
// loader, with its spans, its element stack and its waiting markup, must
// build the same records and texts.  The documents are short, which bounds
// the reference's recursion.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "loader/input_decoder.h"
#include "platform/charset.h"
#include "store/tree.h"
#include "test_load_host.h"

namespace {

using qmtest::LoadHost;

// Markup codes lie above 0xFF, so cur can hold either a byte or a code without the two colliding.
constexpr int kEnd = 0x100, kEndTag = 0x103, kStartTag = 0x105, kCdata = 0x106, kStored = -1;
enum Tok { kTEnd, kTName, kTSlash, kTGt, kTQuote, kTEquals, kTOther, kTCdata };

// For type 'E', value is the offset of the first attribute or child; for the other types it is a
// key into texts. A next of 0 ends a list. element() fills one of these by position, so the order
// of the members matters.
struct Rec {
  uint32_t value = 0, next = 0;
  std::string name;
  char type = 'E';
  bool text = false;
};

// One object reads one document, as load() relies on the members' starting values. load() and the
// recursive element() take tokens from next_token(), which takes characters from next_sig().
// Comments, instructions and the declaration are dealt with inside next_sig(), so a token may come
// after several of them.
struct Reference {
  std::string in;
  size_t pos = 0;
  // cur is the character in hand and la one read ahead. A space in la means that nothing is held,
  // so a space that ends a name is dropped, not read again.
  int cur = kEnd, la = ' ';
  int token = kTEnd;
  std::string name, entry;
  bool utf8 = false, prologue = true;
  bool declaration_pending = false;  // the document starts with its declaration
  // Offsets start at 1, which leaves 0 to mean none. A text takes 4 bytes more than its length, so
  // "abc" at 1 puts the next entry at 8; a record takes 11.
  uint32_t next_text = 1, text_cursor = 0, entry_start = 0, node_cursor = 1;
  size_t conv_from = 0;  // bytes of the entry before it are final
  std::map<uint32_t, std::string> texts;
  std::map<uint32_t, Rec> nodes;
  Rec node_buf;

  int read_char() { return pos < in.size() ? static_cast<uint8_t>(in[pos++]) : kEnd; }
  static bool delim(int c) { return c == kEnd || (c < 256 && c != 0 && std::string(" <>=\"'[/\r\n\t").find(static_cast<char>(c)) != std::string::npos); }
  // Reads `word` if the input goes on with it.
  bool next_is(const std::string& word) {
    if (in.compare(pos, word.size(), word) != 0) return false;
    pos += word.size();
    return true;
  }
  // Only for bytes really read: kEnd took none from the input and must not be counted.
  void unread(size_t n) { pos -= n; }

  static std::string sbcs(const std::string& s, uint8_t replacement) {
    std::string out(s.size(), '\0');
    out.resize(qm::utf8_to_sbcs(reinterpret_cast<const uint8_t*>(s.data()), s.size(),
                                reinterpret_cast<uint8_t*>(out.data()), replacement));
    return out;
  }
  static std::string upper(std::string s) {
    for (char& ch : s)
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    return s;
  }

  // An entry is built by begin() or reopen(), then the appending functions, then end(), which
  // alone stores it and moves next_text.
  void begin() {
    entry_start = text_cursor = next_text;
    entry.clear();
    conv_from = 0;
  }
  // Opens the entry at `at` again when it is the last one.
  bool reopen(uint32_t at, bool as_read) {
    // Only the last entry can grow, as a longer text would run into the one after it. as_read says
    // that its bytes are still unconverted, so end() must convert them too; otherwise they are
    // final and a second conversion would spoil them.
    if (at == 0 || !texts.count(at) || at + 4 + texts[at].size() != next_text) return false;
    entry_start = text_cursor = at;
    entry = texts[at];
    conv_from = as_read ? 0 : entry.size();
    return true;
  }
  void app_char(uint32_t cp) {
    if (utf8) {
      uint8_t b[4];
      entry.append(reinterpret_cast<char*>(b), qm::utf8_encode(cp, b));
    } else {
      const int byte = qm::sbcs_byte_of(cp);
      app(byte < 0 ? '?' : byte);
    }
  }
  void app(int c) { entry += static_cast<char>(c); }
  void app_by_rule(int c, bool tabs) {
    if (tabs && c == '\t') {
      entry += "    ";
    } else {
      app(c);
    }
  }
  void end(bool convert) {
    // With "ab" already final and C3 A9 added, conv_from is 2 and only the two new bytes are
    // converted.
    if (convert && utf8) entry = entry.substr(0, conv_from) + sbcs(entry.substr(conv_from), '?');
    conv_from = entry.size();
    texts[entry_start] = entry;
    next_text = entry_start + 4 + static_cast<uint32_t>(entry.size());
  }

  // Takes cur as the first byte unchecked, then reads to a delimiter or to 128 bytes. The
  // character it stopped at stays in cur and la; after 128 bytes it may still belong to the name,
  // which intern() looks into.
  void scan_name() {
    name.clear();
    if (cur == kEnd) {
      la = kEnd;
      return;
    }
    name += static_cast<char>(cur & 0xFF);
    for (;;) {
      int c;
      if (la != ' ') {
        c = la;
        la = ' ';
      } else {
        c = read_char();
      }
      cur = c;
      if (delim(c) || name.size() == 128) break;
      name += static_cast<char>(c);
    }
    la = cur;
  }

  // Passes over CR, LF and TAB but returns spaces, which next_token() skips. For a start tag it
  // returns kStartTag with the tag's name in name and the character after it in la.
  int next_sig() {
    for (;;) {
      if (la != ' ') {
        cur = la;
        la = ' ';
      } else {
        cur = read_char();
      }
      if (cur == '<') {
        la = read_char();
        if (la == kEnd) {
          la = ' ';
          cur = kEnd;
        } else if (la == '!') {
          if (markup_declaration()) continue;
        } else if (la == '/') {
          la = ' ';
          cur = kEndTag;
        } else if (la == '?') {
          if (processing_instruction()) continue;
        } else {
          cur = la;
          la = ' ';
          scan_name();
          cur = kStartTag;
        }
      }
      if (cur == '\r' || cur == '\n' || cur == '\t') continue;
      return cur;
    }
  }

  // Ends at the first "--" and takes one character more, whatever it is: "a--b" ends the comment
  // after the b.
  void skip_comment() {
    for (bool dash = false;;) {
      const int c = read_char();
      if (c == kEnd) break;
      if (c == '-' && dash) {
        read_char();
        break;
      }
      dash = c == '-';
    }
  }

  // question says whether the character before was '?', so that a '>' read first can already end
  // the instruction.
  void skip_to_pi_end(bool question) {
    for (;;) {
      const int c = read_char();
      if (c == kEnd || (question && c == '>')) return;
      question = c == '?';
    }
  }

  // After "<![CDATA[": its bytes to "]]>".
  void section() {
    for (;;) {
      int c = read_char();
      if (c == kEnd) return;
      if (c == ']') {
        // The whole run of ']' is counted before deciding: "x]]]>" gives n = 3 and stores "x]". A
        // run that ends in anything else is text, and the character after it goes through the
        // usual rule below.
        size_t n = 1;
        while ((c = read_char()) == ']') ++n;
        if (c == '>' && n >= 2) {
          entry.append(n - 2, ']');
          return;
        }
        entry.append(n, ']');
        if (c == kEnd) return;
      }
      app_by_rule(c, true);
    }
  }

  // Keeps nothing of the declaration. A '>' ends it only outside quotes and brackets: in
  // "[<!ENTITY e 'x>]'>]>" the first '>' is quoted, the second is inside the subset and the third
  // ends it.
  void doctype() {
    int quote = 0;
    bool subset = false;
    for (;;) {
      const int c = read_char();
      if (c == kEnd) return;
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (!subset) {
        if (c == '>') return;
        subset = c == '[';
      } else if (c == ']') {
        subset = false;
      } else if (c == '<') {
        // Comments and instructions are passed over whole, since an apostrophe in one would
        // otherwise open a quote.
        if (next_is("!--")) {
          skip_comment();
        } else if (next_is("?")) {
          skip_to_pi_end(false);
        }
      }
    }
  }

  bool markup_declaration() {  // true: a comment or a declaration, scanning goes on
    la = ' ';
    if (next_is("--")) {
      skip_comment();
      return true;
    }
    if (next_is("[CDATA[")) {
      la = ' ';
      begin();
      section();
      // Stored as read: content() may carry on with this entry, and converts it all if text
      // follows.
      end(false);
      cur = kCdata;
      return false;
    }
    if (prologue && next_is("DOCTYPE")) {
      doctype();
      return true;
    }
    // Any other "<!", and a DOCTYPE once the root has been found, loses these two characters, and
    // reading goes on with the next one.
    cur = read_char();
    return false;
  }

  bool processing_instruction() {  // true: skipped, scanning goes on
    // la still holds the '?', so the first call gives that and the second the first character of
    // the name.
    next_sig();
    next_sig();
    scan_name();
    if (upper(name) == "XML" && declaration_pending) {
      declaration_pending = false;
      declaration();
      // declaration() has already put what follows it into cur, so next_sig() must hand that on
      // instead of reading further.
      return false;
    }
    const int d = la;
    la = ' ';
    // '?' is no delimiter, so in "<?pi?>" it becomes the end of the name and the '>' closes the
    // instruction. For the same reason d is '?' only when the name was cut at 128 bytes.
    if (d == kEnd || (!name.empty() && name.back() == '?' && d == '>')) return true;
    skip_to_pi_end(d == '?');
    return true;
  }

  void declaration() {
    for (;;) {
      do next_sig();
      while (cur == ' ');
      if (cur == '?') {
        // The first call takes the '>', the second what comes after the declaration. The values
        // read here become texts that no record points to, and the encoding was settled in load().
        next_sig();
        next_sig();
        return;
      }
      if (cur == kEnd) return;
      scan_name();
      read_attr_value();
      name = upper(name);
    }
  }

  // in_content decides what '/' is: text in content, elsewhere the start of "/>", whose '>' the
  // extra next_sig() takes. A zero byte ends the document just as kEnd does.
  void next_token(bool in_content) {
    do next_sig();
    while (cur == ' ');
    switch (cur) {
      case 0: case kEnd: token = kTEnd; break;
      case kStartTag: token = kTName; break;
      case '/':
        token = in_content ? kTOther : kTSlash;
        if (!in_content) next_sig();
        break;
      case '>': token = kTGt; break;
      case '"': token = kTQuote; break;
      case '=': token = kTEquals; break;
      case kEndTag: token = kTSlash; break;
      case kCdata: token = kTCdata; break;
      default: token = kTOther; break;
    }
  }

  static bool ends_ref(int c) { return c != kEnd && c < 256 && std::string(" \t\r\n<&\"'>").find(static_cast<char>(c)) != std::string::npos; }

  // Gives 65 for "#65" and for "#x41" (4 * 16 + 1), and 0xFFFFFFFF for what is no number or no
  // character XML allows, such as "#0". Testing the bound at each digit keeps v from overflowing
  // on a long run of digits.
  static uint32_t numeric(const std::string& nm) {
    if (nm.size() < 2 || nm[0] != '#') return 0xFFFFFFFF;
    const bool hex = nm[1] == 'x';
    const std::string digits = nm.substr(hex ? 2 : 1);
    if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos) return 0xFFFFFFFF;
    uint64_t v = 0;
    for (char d : digits) {
      v = v * (hex ? 16 : 10) + static_cast<uint64_t>(std::isdigit(static_cast<uint8_t>(d)) ? d - '0' : (d | 0x20) - 'a' + 10);
      if (v > 0x10FFFF) return 0xFFFFFFFF;
    }
    const bool ok = v == 9 || v == 10 || v == 13 || (v >= 0x20 && v <= 0xD7FF) || (v >= 0xE000 && v <= 0xFFFD) || v >= 0x10000;
    return ok ? static_cast<uint32_t>(v) : 0xFFFFFFFF;
  }

  // After '&': -2 when nothing is left over, else the character to read next.
  int decode() {
    std::string nm;
    int c;
    for (;;) {
      // At 24 bytes the name is given up without another read, hence -2. A number padded with
      // zeros to that length is therefore kept as written.
      c = nm.size() < 24 ? read_char() : -2;
      if (c == ';' || c == -2 || c == kEnd || ends_ref(c)) break;
      nm += static_cast<char>(c);
    }
    if (c == ';') {
      const std::map<std::string, int> known = {{"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"amp", '&'}, {"apos", '\''}};
      const uint32_t cp = known.count(nm) ? static_cast<uint32_t>(known.at(nm)) : numeric(nm);
      if (cp != 0xFFFFFFFF) {
        // Goes round app_by_rule(), so "&#9;" in data stores one TAB where a written TAB becomes
        // four spaces.
        app_char(cp);
        return -2;
      }
      entry += "&" + nm + ";";
      return -2;
    }
    entry += "&" + nm;
    // The character that broke the reference off has been read and is the caller's to handle: in
    // "&lt<b>" it is the '<' of a tag.
    return c;
  }

  static bool blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

  // Character data from `first` (or after the section just stored at
  // `at`), with comments, instructions and sections inside it; 'D' or 'C'.
  char content(int kind, int first, uint32_t at) {  // kind 0 text, 1 more text, 2 more section, 3 after section
    bool text = kind != 3;
    // Earlier text is already converted, a section is not, which decides as_read. If the entry is
    // no longer the last one, a new entry is begun and the record will point to that.
    if (!((kind == 1 && reopen(at, false)) || (kind >= 2 && reopen(at, true)))) begin();
    // White space after a section is stored on trial from this mark on. If a tag follows, it is
    // cut off again and the type stays 'C'; if other text follows, it is kept and the type becomes
    // 'D'. Another section moves the mark, which keeps the blanks between the two.
    size_t blank_from = text ? std::string::npos : entry.size();
    int c = text ? first : read_char();
    for (;;) {
      if (c == kEnd) break;
      if (c == '<') {
        if (next_is("!--")) {
          skip_comment();
        } else if (next_is("![CDATA[")) {
          section();
          if (!text) blank_from = entry.size();
        } else if (next_is("?")) {
          skip_to_pi_end(false);
        } else {
          // next_sig() must see the tag from its '<'.
          unread(1);
          break;
        }
        c = read_char();
        continue;
      }
      if (blank_from != std::string::npos && !blank(c)) {
        blank_from = std::string::npos;
        text = true;
      }
      if (c == '&') {
        c = decode();
        if (c != -2) continue;
      } else {
        app_by_rule(c, true);
      }
      c = read_char();
    }
    if (blank_from != std::string::npos) entry.resize(blank_from);
    const char type = text ? 'D' : 'C';
    end(type == 'D');
    cur = c;
    la = ' ';
    return type;
  }

  // Text after a child is not stored; the '<' is left for next_sig().
  void skip_text() {
    while (pos < in.size() && in[pos] != '<') ++pos;
  }

  void read_attr_value() {
    // These two tokens are the '=' and the opening quote in a well-formed attribute, but neither
    // is checked. Without an apostrophe here the value runs to the next '"'.
    next_token(false);
    next_token(false);
    const int quote = cur == '\'' ? '\'' : '"';
    begin();
    int c = read_char();
    while (c != quote && c != kEnd) {
      if (c == '&') {
        c = decode();
        if (c != -2) continue;
      } else {
        // No tab rule: a TAB in a value stays one byte.
        app(c);
      }
      c = read_char();
    }
    end(true);
    cur = c;
  }

  // Must follow scan_name() directly, as it needs the character left in la. The limit is 128
  // characters but scan_name() counts bytes, so a cut name is read on to at most 512 bytes, enough
  // for 128 characters of four bytes.
  void intern() {
    if (!utf8) return;
    bool ascii = true;
    for (char ch : name) ascii &= static_cast<uint8_t>(ch) < 0x80;
    if (ascii) return;
    std::string raw = name;
    int last = la;
    if (raw.size() == 128 && !delim(last)) {
      raw += static_cast<char>(last);
      last = -2;
      while (raw.size() < 512) {
        const int c = read_char();
        if (delim(c)) {
          last = c;
          break;
        }
        raw += static_cast<char>(c);
      }
    }
    // 128 converted characters at the most; the rest is read on.
    size_t used = 0, chars = 0;
    while (used < raw.size() && chars < 128) {
      uint32_t cp;
      const size_t k = qm::utf8_decode(reinterpret_cast<const uint8_t*>(raw.data()) + used, raw.size() - used, &cp);
      used += k == 0 ? 1 : k;
      ++chars;
    }
    name = sbcs(raw.substr(0, used), '_');
    if (used == raw.size()) {
      cur = la = last == -2 ? ' ' : last;
      return;
    }
    // With 200 two-byte characters and a delimiter, 400 bytes are gathered and 256 used; the other
    // 144 and the delimiter are put back, 145 in all.
    std::string back = raw.substr(used);
    if (last != -2 && last != kEnd) back += static_cast<char>(last);
    pos -= back.size();
    la = ' ';
    cur = static_cast<uint8_t>(back[0]);
  }

  static bool holds_text(const Rec& r) { return r.type == 'D' || r.type == 'C'; }

  // A record that already holds text has it continued, as more of a section or more text. For an
  // element with attributes, value now changes from the first attribute to the text.
  void text_of(Rec& rec, int kind, int first) {
    uint32_t at = kind == 3 ? text_cursor : rec.value;
    if (holds_text(rec) && kind == 0) kind = rec.type == 'C' ? 2 : 1;
    rec.type = content(kind, first, at);
    rec.value = text_cursor;
    rec.text = true;
  }

  // Reads from after the element's name to its end. kTEnd stops the loop at every level, so
  // elements left open are still recorded. The name in an end tag is read but not compared: "</b>"
  // also closes an "<a>".
  uint32_t element(Rec& rec) {
    bool done = false, in_content = false, seen = false, had_child = false;
    uint32_t last_child = 0, last_attr = 0;
    while (!done && token != kTEnd) {
      const bool inside = in_content || had_child;
      next_token(inside);
      switch (token) {
        case kTName: {
          seen = true;
          in_content = false;
          had_child = true;
          intern();
          // The place is taken before the recursion, so an element comes before its descendants:
          // in "<r><a><b/></a><c/></r>" r is at 1, a at 12, b at 23 and c at 34.
          const uint32_t child_at = node_cursor;
          node_cursor += 11;
          Rec child;
          child.name = name;
          if (rec.value == 0) rec.value = child_at;
          element(child);
          nodes[child_at] = child;
          last_child = child_at;
          break;
        }
        case kTCdata:
          seen = true;
          if (had_child) {
          } else if (holds_text(rec)) {
            // The section already has an entry of its own, which takes the place of the earlier
            // text.
            rec.value = text_cursor;
            rec.type = 'C';
          } else {
            text_of(rec, 3, 0);
          }
          break;
        case kTOther:
          seen = true;
          if (had_child) {
            skip_text();
          } else if (in_content) {
            text_of(rec, 0, cur);
          } else {
            scan_name();
            intern();
            // The name is copied before the value is read, as read_attr_value() may scan another
            // one. next already points to the place after this record, and is set to 0 below if
            // nothing is to follow.
            node_buf = Rec{0, node_cursor + 11, name, 'A', true};
            read_attr_value();
            node_buf.value = text_cursor;
            if (rec.value == 0) rec.value = node_cursor;
            last_attr = node_cursor;
            nodes[node_cursor] = node_buf;
            node_cursor += 11;
          }
          break;
        case kTQuote:
        case kTEquals:
        case kTGt:
          // Content may begin with one of these characters, and there they are text.
          if (in_content && !had_child) {
            seen = true;
            text_of(rec, 0, cur);
          } else if (token == kTGt) {
            in_content = true;
          }
          break;
        case kTSlash:
          if (inside) {
            scan_name();
            next_token(true);
            seen = true;
          } else if (seen && cur == kEndTag) {
            scan_name();
          }
          done = true;
          break;
        default:
          break;
      }
      // After the last token this is the place just past the element's subtree, where a following
      // sibling would go.
      rec.next = node_cursor;
    }
    if (last_child == 0 && last_attr != 0) {
      // No child was read, so no deeper call has overwritten node_buf and it still holds the last
      // attribute.
      node_buf.next = 0;
      nodes[last_attr] = node_buf;
    }
    // The last attribute otherwise leads on to the first child.
    if (last_child != 0 && last_attr != 0 && holds_text(rec)) nodes[last_attr].next = 0;  // children out of reach
    if (last_child != 0) nodes[last_child].next = 0;
    return last_child;
  }

  // The records in LoadHost::records' form, or "" for no tree.
  std::string load(const std::string& document) {
    in = document;
    // How the document is read comes from its start, as the library's own
    // look at it says (tested by a table of its own).
    const qm::DocumentStart start =
        qm::look_at_document_start(reinterpret_cast<const uint8_t*>(in.data()), in.size());
    declaration_pending = start.declaration;
    if (start.bytes == qm::DocumentStart::Bytes::kUtf8Mark) {
      pos = 3;
      utf8 = true;
    }
    if (qm::encoding_family(start.encoding) == qm::EncodingFamily::kUtf8) utf8 = true;
    next_token(false);
    prologue = false;
    // Anything but a start tag first gives no tree, for which the tests compare "".
    if (token != kTName) return "";
    intern();
    node_cursor = 12;
    Rec root;
    root.name = name;
    element(root);
    nodes[1] = root;
    nodes[1].next = 0xFFFFFFFF;
    std::string out;
    for (uint32_t at = 1; at < node_cursor; at += 11) {
      const Rec& r = nodes[at];
      out += std::to_string(at) + " " + r.name + " " + r.type + " ";
      out += r.type == 'E' ? std::to_string(r.value) : "'" + texts[r.value] + "'";
      out += " " + (r.next == 0xFFFFFFFF ? std::string("-1") : std::to_string(r.next)) + "|";
    }
    return out + "next " + std::to_string(node_cursor);
  }
};

// Pieces are joined without regard to sense, so most constructs also turn up cut short or
// misplaced. The bytes 3, 5 and 6 are the low bytes of kEndTag, kStartTag and kCdata.
const char* const kPieces[] = {
    "<a", "<b", "<r>", "</a>", "</b>", "</", ">", "/>", "/", " x=\"1\"", " y=\"a&amp;b\"", "=", "\"", "'", "text",
    " ", "  ", "\t", "\r\n", "\n", "&amp;", "&lt;", "&lt", "&", ";", "&#65;", "<!--", "-->", "--", "-", "<!", "<![CDATA[",
    "]]>", "]", "]]", "[", "<?xml", "<?XML", "<?pi", "?>", "?", " encoding=\"utf-8\"", " version=\"1.0\"",
    "\xC3\xA9", "\xCE\xA9", "\xFF", "\3", "\5", "\6", "<", "<<", "<!DOCTYPE", "tail", "&gt;", "&quot;", "<a/>",
    " Encoding=\"UTF-8\"", "&bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", "&bbbbbbbbbbbbbbbbbbbbbbb;",
    " v='x\"y'", "&#xE9;", "&#x4E2D;", "&#9;", "&#0;", "&apos;", "&nbsp;", "& ", "&<", "<?pi?>", "<?pi a?b?>", "\r",
    "<!DOCTYPE r [<!ENTITY e 'x>]'><!-- ] -->]>", " SYSTEM \"a>b\"", "<![CDATA[x]]>", " encoding='utf8'",
    "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
    "<nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn",
    // Names that share their first bytes, or differ only past 8 or 16 of
    // them, met in changing orders; references that give ASCII characters.
    "<ab", "<abc", "</ab>", "</abc>", " ab=\"1\"", " abc='2'", " a=\"\"", "<abcdefghijklmnopq", "<abcdefghijklmnopr",
    " abcdefghi=\"x\"", " abcdefghj=\"y\"", "</abcdefghijklmnopq>", "&#32;", "&#x41;", "&#127;", "&#128;", "&#0065;",
    "</r>", "<r ", "/><",
};

std::string random_document(std::mt19937& rng) {
  std::string doc = rng() % 16 == 0 ? "\xEF\xBB\xBF" : "";
  doc += rng() % 4 != 0 ? "<r>" : "";
  const int pieces = 1 + static_cast<int>(rng() % 40);
  for (int i = 0; i < pieces; ++i) {
    // The two picks beyond the table stand for a zero byte and for a random byte.
    const uint32_t pick = rng() % (std::size(kPieces) + 2);
    if (pick == std::size(kPieces)) {
      doc += std::string(1, '\0');
    } else if (pick == std::size(kPieces) + 1) {
      doc += static_cast<char>(rng() % 256);
    } else {
      doc += kPieces[pick];
    }
  }
  return doc;
}

// Documents that repeat a few generated pieces many times over, as real
// ones repeat their patterns, with changes here and there: what the loader
// learns of a document's names must never stand for what is written.
TEST(LoadReference, DocumentsThatRepeatThemselvesBuildWhatTheReferenceBuilds) {
  // A fixed seed, used with plain remainders, gives the same documents on every run.
  std::mt19937 rng(20261224);
  LoadHost host;
  int mismatches = 0;
  for (int i = 0; i < 400 && mismatches < 5; ++i) {
    std::string pattern[3];
    for (std::string& p : pattern) {
      p = random_document(rng);
      // A byte order mark counts only at the start of a document, and the patterns are placed
      // inside the root.
      if (p.compare(0, 3, "\xEF\xBB\xBF") == 0) p.erase(0, 3);
    }
    std::string doc = rng() % 2 ? "<?xml version=\"1.0\" encoding=\"utf-8\"?>" : "";
    doc += "<r>";
    const int repeats = 5 + static_cast<int>(rng() % 60);
    // One pick in eight takes one of the two other patterns, which breaks the repetition at
    // irregular places.
    for (int k = 0; k < repeats; ++k) doc += pattern[rng() % 8 == 0 ? 1 + rng() % 2 : 0];
    Reference ref;
    const std::string want = ref.load(doc);
    const uint32_t tree = host.load(doc);
    const std::string got = tree != 0 ? LoadHost::records(tree) : "";
    if (tree != 0) XMLCLOSETREE(tree);
    if (got != want) {
      ++mismatches;
      ADD_FAILURE() << "document: " << ::testing::PrintToString(doc) << "\n   want: " << want << "\n    got: " << got;
    }
  }
}

TEST(LoadReference, GeneratedDocumentsBuildWhatTheReferenceBuilds) {
  std::mt19937 rng(20261222);
  LoadHost host;
  int mismatches = 0;
  for (int i = 0; i < 50000 && mismatches < 5; ++i) {
    const std::string doc = random_document(rng);
    // The reference is new for each document while the host is kept, so anything one load leaves
    // behind for the next would show as a mismatch.
    Reference ref;
    const std::string want = ref.load(doc);
    // Leading spaces leave no trace, and put the document across a block boundary.
    // (A byte order mark and a declaration count only as the first bytes.)
    const bool shifted = i % 3 == 0 && doc.compare(0, 3, "\xEF\xBB\xBF") != 0 &&
                         !qm::look_at_document_start(reinterpret_cast<const uint8_t*>(doc.data()), doc.size()).declaration;
    // 4090 to 4097 spaces: the first block of 4096 ends up to six bytes into the document, or at
    // or just before its start.
    const std::string input = shifted ? std::string(4090 + rng() % 8, ' ') + doc : doc;
    const uint32_t tree = host.load(input);
    const std::string got = tree != 0 ? LoadHost::records(tree) : "";
    if (tree != 0) {
      EXPECT_EQ(qm::tree_of(tree)->utf8 == 1, ref.utf8);
      XMLCLOSETREE(tree);
    }
    if (got != want) {
      ++mismatches;
      ADD_FAILURE() << "document: " << ::testing::PrintToString(doc) << "\n   want: " << want << "\n    got: " << got;
    }
  }
}

}  // namespace
