// The loader against a reference: the reading rules written out one
// character at a time, with the element parser and the declaration reader
// recursive as first described, run on many generated documents.  The
// loader, with its spans, its element stack and its waiting markup, must
// build the same records and texts.  The documents are short, which bounds
// the reference's recursion.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/charset.h"
#include "store/tree.h"
#include "test_load_host.h"

namespace {

using qmtest::LoadHost;

constexpr int kEnd = 0x100, kEndTag = 0x103, kStartTag = 0x105, kCdata = 0x106, kStored = -1;
enum Tok { kTEnd, kTName, kTSlash, kTGt, kTQuote, kTEquals, kTOther, kTCdata };

struct Rec {
  uint32_t value = 0, next = 0;
  std::string name;
  char type = 'E';
  bool text = false;
};

struct Reference {
  std::string in;
  size_t pos = 0;
  int cur = kEnd, la = ' ';
  int token = kTEnd;
  std::string name, entry;
  bool utf8 = false;
  uint32_t next_text = 1, text_cursor = 0, entry_start = 0, node_cursor = 1;
  std::map<uint32_t, std::string> texts;
  std::map<uint32_t, Rec> nodes;
  Rec node_buf;

  int read_char() { return pos < in.size() ? static_cast<uint8_t>(in[pos++]) : kEnd; }
  static bool delim(int c) { return std::string(" <>=\"'[/").find(static_cast<char>(c)) != std::string::npos && c < 256; }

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

  void begin() {
    entry_start = text_cursor = next_text;
    entry.clear();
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
    if (convert && utf8) entry = sbcs(entry, '?');
    texts[entry_start] = entry;
    next_text = entry_start + 4 + static_cast<uint32_t>(entry.size());
  }

  void scan_name() {
    name.clear();
    if (cur == kEnd) {
      la = kEnd;
      return;
    }
    name += static_cast<char>(cur & 0xFF);
    for (;;) {
      int c;
      do {
        if (la != ' ') {
          c = la;
          la = ' ';
        } else {
          c = read_char();
        }
      } while (c == '\r' || c == '\n' || c == '\t');
      cur = c;
      if (c == kEnd || delim(c) || name.size() == 128) break;
      name += static_cast<char>(c);
    }
    la = cur;
  }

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

  bool markup_declaration() {  // true: a comment, scanning goes on
    la = ' ';
    cur = read_char();
    if (cur == '-') {
      la = read_char();
      if (la != '-') return false;
      la = ' ';
      for (bool dash = false;;) {
        const int c = read_char();
        if (c == kEnd) break;
        if (c == '-' && dash) {
          read_char();
          break;
        }
        dash = c == '-';
      }
      return true;
    }
    if (cur == '[') {
      scan_name();
      if (name == "[CDATA") {
        la = ' ';
        begin();
        for (;;) {
          int c = read_char();
          if (c == kEnd) break;
          if (c == ']') {
            const int d = read_char();
            if (d == ']') break;
            app(']');
            if (d == kEnd) break;
            c = d;
          }
          app_by_rule(c, true);
        }
        end(false);
        cur = kCdata;
      }
    }
    return false;
  }

  bool processing_instruction() {  // true: skipped, scanning goes on
    next_sig();
    next_sig();
    scan_name();
    if (upper(name) == "XML") {
      declaration();
      return false;
    }
    for (;;) {
      const int c = read_char();
      if (c == kEnd) break;
      if (c == '?') {
        read_char();
        break;
      }
    }
    return true;
  }

  void declaration() {
    for (;;) {
      do next_sig();
      while (cur == ' ');
      if (cur == '?') {
        next_sig();
        next_sig();
        return;
      }
      if (cur == kEnd) return;
      scan_name();
      read_attr_value();
      name = upper(name);
      if (name == "ENCODING" && upper(texts[text_cursor]) == "UTF-8") utf8 = true;
    }
  }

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

  int decode(bool tabs) {
    std::string nm;
    for (;;) {
      const int c = nm.size() < 24 ? read_char() : kEnd;
      if (c == ';') break;
      if (c == kEnd) {
        app('&');
        for (char ch : nm) app_by_rule(static_cast<uint8_t>(ch), tabs);
        return kStored;
      }
      nm += static_cast<char>(c);
    }
    if (nm == "lt") return '<';
    if (nm == "gt") return '>';
    if (nm == "quot") return '"';
    if (nm == "amp") return '&';
    return ';';
  }

  void read_text() {
    if (la != ' ') {
      cur = la;
      la = ' ';
    }
    begin();
    int c = cur;
    while (c != '<' && c != kEnd) {
      if (c == '&') c = decode(true);
      if (c != kStored) app_by_rule(c, true);
      c = read_char();
    }
    end(true);
    cur = la = c;
  }

  void read_attr_value() {
    next_token(false);
    next_token(false);
    begin();
    int c = read_char();
    while (c != '"' && c != kEnd) {
      if (c == '&') c = decode(false);
      if (c != kStored) app(c);
      c = read_char();
    }
    end(true);
    cur = c;
  }

  void intern() {
    if (utf8) name = sbcs(name, '_');
  }

  uint32_t element(Rec& rec) {
    bool done = false, in_content = false, seen = false;
    uint32_t last_child = 0, last_attr = 0;
    while (!done && token != kTEnd) {
      next_token(in_content);
      switch (token) {
        case kTName: {
          seen = true;
          in_content = false;
          intern();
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
          rec.value = text_cursor;
          rec.type = 'C';
          rec.text = true;
          break;
        case kTOther:
          seen = true;
          if (in_content) {
            read_text();
            rec.value = text_cursor;
            rec.type = 'D';
            rec.text = true;
          } else {
            scan_name();
            intern();
            node_buf = Rec{0, node_cursor + 11, name, 'A', true};
            read_attr_value();
            node_buf.value = text_cursor;
            if (rec.value == 0) rec.value = node_cursor;
            last_attr = node_cursor;
            nodes[node_cursor] = node_buf;
            node_cursor += 11;
          }
          break;
        case kTSlash:
          if (in_content) {
            scan_name();
            next_token(in_content);
            seen = true;
          } else if (seen && cur == kEndTag) {
            scan_name();
          }
          done = true;
          break;
        case kTGt:
          in_content = true;
          break;
        default:
          break;
      }
      rec.next = node_cursor;
    }
    if (last_child == 0 && last_attr != 0) {
      node_buf.next = 0;
      nodes[last_attr] = node_buf;
    }
    if (last_child != 0) nodes[last_child].next = 0;
    return last_child;
  }

  // The records in LoadHost::records' form, or "" for no tree.
  std::string load(const std::string& document) {
    in = document;
    next_token(false);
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

const char* const kPieces[] = {
    "<a", "<b", "<r>", "</a>", "</b>", "</", ">", "/>", "/", " x=\"1\"", " y=\"a&amp;b\"", "=", "\"", "'", "text",
    " ", "  ", "\t", "\r\n", "\n", "&amp;", "&lt;", "&lt", "&", ";", "&#65;", "<!--", "-->", "--", "-", "<!", "<![CDATA[",
    "]]>", "]", "]]", "[", "<?xml", "<?XML", "<?pi", "?>", "?", " encoding=\"utf-8\"", " version=\"1.0\"",
    "\xC3\xA9", "\xCE\xA9", "\xFF", "\3", "\5", "\6", "<", "<<", "<!DOCTYPE", "tail", "&gt;", "&quot;", "<a/>",
    " Encoding=\"UTF-8\"", "&bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", "&bbbbbbbbbbbbbbbbbbbbbbb;",
    "<nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn",
};

std::string random_document(std::mt19937& rng) {
  std::string doc = rng() % 4 != 0 ? "<r>" : "";
  const int pieces = 1 + static_cast<int>(rng() % 40);
  for (int i = 0; i < pieces; ++i) {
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

TEST(LoadReference, GeneratedDocumentsBuildWhatTheReferenceBuilds) {
  std::mt19937 rng(20261222);
  LoadHost host;
  int mismatches = 0;
  for (int i = 0; i < 50000 && mismatches < 5; ++i) {
    const std::string doc = random_document(rng);
    Reference ref;
    const std::string want = ref.load(doc);
    // Leading spaces leave no trace, and put the document across a block boundary.
    const std::string input = (i % 3 == 0) ? std::string(4090 + rng() % 8, ' ') + doc : doc;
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
