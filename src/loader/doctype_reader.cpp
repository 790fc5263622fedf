/*
 * Reads the pseudo-attributes of an XML declaration and the whole of a document type declaration,
 * collecting the entities the internal subset declares. Both work through a Reader, a cursor whose
 * word, name and literal stay put when they do not match, so alternatives can be tried in turn.
 * DoctypeReader checks the characters first, then goes through the root name, the external
 * identifier and the subset, and stops at the first fault. Entities enter the table as they are
 * read, so a failed call can leave earlier ones there.
 */
#include "loader/doctype_reader.h"

#include <cstring>
#include <string_view>

#include "loader/reference.h"
#include "platform/charset.h"
#include "quillmar.h"

namespace qm {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_ascii_name_start(char c) {
  // Any byte with its high bit set passes, which takes a multi-byte character into a name without
  // decoding it.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || (c & 0x80) != 0;
}
bool is_ascii_name_char(char c) {
  return is_ascii_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// A cursor over a declaration's text.
struct Reader {
  // Held by reference, and the views from name and literal point into it, so they last only as
  // long as this string does.
  const std::string& s;
  size_t i = 0;

  bool at_end() const { return i >= s.size(); }
  // The NUL given at the end lets a test such as peek() != '>' cover the end of the text as well.
  char peek() const { return at_end() ? '\0' : s[i]; }
  // Callers that require white space test the result; those that merely allow it ignore it.
  bool blanks() {
    const size_t from = i;
    while (!at_end() && is_blank(s[i])) ++i;
    return i != from;
  }
  // Matches a prefix only: whether a blank or anything else must follow the word is for the caller
  // to check.
  bool word(const char* w) {
    const size_t n = std::strlen(w);
    if (s.compare(i, n, w) != 0) return false;
    i += n;
    return true;
  }
  // A name (its characters past ASCII are taken as the checker took them
  // in the document's text); empty when none stands here.
  std::string_view name() {
    const size_t from = i;
    if (at_end() || !is_ascii_name_start(s[i])) return {};
    while (!at_end() && is_ascii_name_char(s[i])) ++i;
    return std::string_view(s).substr(from, i - from);
  }
  // A quoted literal's contents, or false when no quote stands here or it
  // does not close.
  bool literal(std::string_view* out) {
    const char q = peek();
    if (q != '"' && q != '\'') return false;
    // Looks for the same quote that opened, so the other kind may stand inside the literal.
    const size_t close = s.find(q, i + 1);
    if (close == std::string::npos) return false;
    *out = std::string_view(s).substr(i + 1, close - i - 1);
    i = close + 1;
    return true;
  }
};

std::string upper(std::string_view v) {
  std::string u(v);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return u;
}

DeclaredEncoding encoding_of(std::string_view name) {
  // Case does not count, so utf-8 and UTF-8 are the same. A name in neither list is kOther, which
  // is no error here.
  const std::string u = upper(name);
  if (u == "UTF-8" || u == "UTF8") return DeclaredEncoding::kUtf8;
  static const char* const kSingle[] = {"ISO-8859-1", "ISO8859-1", "ISO_8859-1", "LATIN1", "LATIN-1", "L1",
                                        "US-ASCII", "ASCII", "WINDOWS-1252", "CP1252"};
  for (const char* s : kSingle)
    if (u == s) return DeclaredEncoding::kSingleByte;
  return DeclaredEncoding::kOther;
}

bool is_encoding_name(std::string_view v) {
  if (v.empty() || !((v[0] >= 'a' && v[0] <= 'z') || (v[0] >= 'A' && v[0] <= 'Z'))) return false;
  for (const char c : v)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
          c == '-'))
      return false;
  return true;
}

// A pseudo-attribute: blanks, its name, '=' and a quoted value.
bool pseudo_attribute(Reader& r, const char* name, std::string_view* value) {
  // The cursor tells two failures apart. It is back at `from` when the attribute is absent, and
  // further on when its name was there but the '=' or the value is malformed. read_xml_declaration
  // compares r.i with its own `at` to accept the first and refuse the second.
  const size_t from = r.i;
  if (!r.blanks() || !r.word(name)) {
    r.i = from;
    return false;
  }
  r.blanks();
  if (!r.word("=")) return false;
  r.blanks();
  return r.literal(value);
}

}  // namespace

// `body` has to begin with the blank before "version". Returns npos when all of it was read,
// otherwise an index at or near the fault. `facts` is filled on the way, so it may hold an
// encoding even when an index is returned.
size_t read_xml_declaration(const std::string& body, DeclarationFacts* facts) {
  Reader r{body};
  std::string_view v;
  // The value must be "1." and at least one digit: 1.0 and 1.1 pass, while "1." is too short and
  // 2.0 starts wrongly.
  if (!pseudo_attribute(r, "version", &v) || v.size() < 3 || v.compare(0, 2, "1.") != 0 ||
      v.find_first_not_of("0123456789", 2) != std::string_view::npos) {
    r.blanks();
    return r.i;
  }
  size_t at = r.i;
  if (pseudo_attribute(r, "encoding", &v)) {
    if (!is_encoding_name(v)) return at;
    facts->encoding = encoding_of(v);
  } else if (r.i != at) {
    return r.i;
  }
  at = r.i;
  if (pseudo_attribute(r, "standalone", &v)) {
    if (v != "yes" && v != "no") return at;
    facts->standalone = v == "yes";
  } else if (r.i != at) {
    return r.i;
  }
  r.blanks();
  // The order of the attributes is fixed: an encoding that follows standalone is still unread
  // here, and its index is returned.
  return r.at_end() ? std::string::npos : r.i;
}

namespace {

// A parser for one declaration. Its methods return false only by way of fail, so a caller just
// passes false up and `problem` keeps the first fault.
struct DoctypeReader {
  Reader r;
  bool utf8;
  EntityTable& table;
  DoctypeProblem* problem;

  bool fail(size_t at, const char* message, uint8_t kind = QUILLMAR_XML_BAD_DOCTYPE) {
    problem->kind = kind;
    // A byte offset from the start of the declaration's text, so a method that works on a view
    // must add the view's own position.
    problem->index = at;
    problem->message = message;
    return false;
  }

  // Every character of the declaration is one XML allows.
  bool characters() {
    const auto* b = reinterpret_cast<const uint8_t*>(r.s.data());
    const size_t n = r.s.size();
    for (size_t i = 0; i < n;) {
      uint32_t cp = b[i];
      size_t k = 1;
      // When the document is not UTF-8, each byte is checked as a character of its own.
      if (cp >= 0x80 && utf8) {
        k = utf8_decode(b + i, n - i, &cp);
        if (k == 0) return fail(i, "bytes that are not UTF-8", QUILLMAR_XML_NOT_UTF8);
      }
      if (!is_document_character(cp))
        return fail(i, "a character XML does not allow", QUILLMAR_XML_FORBIDDEN_CHARACTER);
      i += k;
    }
    return true;
  }

  // SYSTEM "uri" or PUBLIC "id" "uri"; `system_optional` for a notation's.
  bool external_id(bool* found, bool system_optional = false) {
    *found = false;
    // A true result with `found` false means that neither keyword stood here and the cursor has
    // not moved. The identifiers are checked for their quotes and then dropped.
    std::string_view v;
    if (r.word("SYSTEM")) {
      *found = true;
      if (!r.blanks() || !r.literal(&v)) return fail(r.i, "a quoted system identifier expected");
      return true;
    }
    if (r.word("PUBLIC")) {
      *found = true;
      if (!r.blanks() || !r.literal(&v)) return fail(r.i, "a quoted public identifier expected");
      const size_t at = r.i;
      if (!r.blanks() || !r.literal(&v)) {
        if (system_optional) {
          r.i = at;
          return true;
        }
        return fail(r.i, "a quoted system identifier expected");
      }
    }
    return true;
  }

  // An entity's value: character references expanded, entity references
  // kept; no parameter entity reference may stand in it here.
  bool entity_value(std::string_view v, size_t at, std::string* out) {
    // `at` is the offset of the value's first character. As an example, x&#65;&b;&#233; comes out
    // as xA&b;&#233;, with only the ASCII reference replaced.
    for (size_t i = 0; i < v.size(); ++i) {
      const char c = v[i];
      if (c == '%') return fail(at + i, "a parameter entity reference inside a declaration of the internal subset");
      if (c != '&') {
        out->push_back(c);
        continue;
      }
      const size_t semi = v.find(';', i + 1);
      // Refusing an empty reference here is what makes reading ref[0] below valid.
      if (semi == std::string_view::npos || semi == i + 1)
        return fail(at + i, "'&' that starts no reference in an entity's value", QUILLMAR_XML_BAD_REFERENCE);
      const std::string_view ref = v.substr(i + 1, semi - i - 1);
      if (ref[0] != '#') {
        for (size_t k = 0; k < ref.size(); ++k)
          if (!(k == 0 ? is_ascii_name_start(ref[k]) : is_ascii_name_char(ref[k])))
            return fail(at + i, "a malformed reference in an entity's value", QUILLMAR_XML_BAD_REFERENCE);
        out->append(v.substr(i, semi - i + 1));
        // Stops on the ';' and leaves the loop's ++i to step past it.
        i = semi;
        continue;
      }
      const uint32_t cp =
          reference_character(reinterpret_cast<const uint8_t*>(ref.data()), static_cast<int>(ref.size()));
      if (cp == kNoCharacter)
        return fail(at + i, "a character reference to no character XML allows", QUILLMAR_XML_BAD_CHARACTER_REFERENCE);
      // An ASCII character is the same byte however the document reads;
      // another is given when the entity is used, in the form of the text
      // it goes into.
      if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
      } else {
        out->append(v.substr(i, semi - i + 1));
      }
      i = semi;
    }
    return true;
  }

  bool entity_declaration() {
    if (!r.blanks()) return fail(r.i, "white space expected after <!ENTITY");
    bool parameter = false;
    if (r.peek() == '%') {
      ++r.i;
      parameter = true;
      if (!r.blanks()) return fail(r.i, "white space expected after '%'");
    }
    const std::string_view name = r.name();
    if (name.empty()) return fail(r.i, "an entity name expected", QUILLMAR_XML_NAME_EXPECTED);
    if (!r.blanks()) return fail(r.i, "white space expected after the entity's name");
    Entity e;
    std::string_view v;
    // Taken before literal moves the cursor: one past the quote, where the value's contents begin.
    const size_t value_at = r.i + 1;
    if (r.literal(&v)) {
      if (!entity_value(v, value_at, &e.text)) return false;
    } else {
      bool external;
      if (!external_id(&external)) return false;
      if (!external) return fail(r.i, "a quoted value, SYSTEM or PUBLIC expected in an entity declaration");
      e.external = true;
      const size_t at = r.i;
      if (r.blanks() && r.word("NDATA")) {
        if (parameter) return fail(r.i, "NDATA in a parameter entity's declaration");
        if (!r.blanks() || r.name().empty()) return fail(r.i, "a notation name expected after NDATA");
        e.unparsed = true;
      } else {
        // Without NDATA the blanks are given back, and the common ending below skips them again.
        r.i = at;
      }
    }
    r.blanks();
    if (r.peek() != '>') return fail(r.i, "'>' expected to end the entity declaration");
    ++r.i;
    // Stored only once the '>' has been seen, so a malformed declaration adds nothing. Parameter
    // entities and redeclared predefined ones are checked like the rest, but left out of the
    // table.
    if (!parameter && predefined_entity(name) == 0) table.declare(std::string(name), std::move(e));
    return true;
  }

  // An element, attribute list or notation declaration: not read, but its
  // quoted strings are passed over whole; an attribute list's are default
  // values, which may not hold a '<'.
  bool other_declaration(bool values) {
    for (;;) {
      if (r.at_end()) return fail(r.i, "a markup declaration without its '>'");
      const char c = r.peek();
      if (c == '>') {
        ++r.i;
        return true;
      }
      std::string_view v;
      if (c == '"' || c == '\'') {
        // Offset of the string's contents. In "x<y" the '<' is found at 1, so the fault is
        // reported at at + 1.
        const size_t at = r.i + 1;
        if (!r.literal(&v)) return fail(r.i, "a quoted string that does not close");
        if (values && v.find('<') != std::string_view::npos)
          return fail(at + v.find('<'), "'<' in an attribute's default value", QUILLMAR_XML_LT_IN_VALUE);
        continue;
      }
      // Outside quotes a '<' means that the next declaration began before this one ended; without
      // this test the scan would run on to that one's '>'.
      if (c == '<') return fail(r.i, "'>' expected to end the markup declaration");
      ++r.i;
    }
  }

  bool comment() {
    // The first "--" must be the one that ends the comment, so <!-- a -- b --> fails at the inner
    // pair, and so does an ending of --->.
    const size_t end = r.s.find("--", r.i);
    if (end == std::string::npos) return fail(r.i, "a comment without its end");
    if (end + 2 >= r.s.size() || r.s[end + 2] != '>')
      return fail(end, "\"--\" inside a comment", QUILLMAR_XML_DOUBLE_DASH);
    r.i = end + 3;
    return true;
  }

  bool instruction() {
    const size_t at = r.i;
    const std::string_view target = r.name();
    if (target.empty()) return fail(r.i, "a processing instruction without a target", QUILLMAR_XML_NAME_EXPECTED);
    // The whole target is compared, in any case: xml and Xml are refused, while xml-stylesheet
    // passes.
    if (upper(target) == "XML") return fail(at, "an XML declaration inside the document type declaration",
                                            QUILLMAR_XML_MISPLACED_DECLARATION);
    const size_t end = r.s.find("?>", r.i);
    if (end == std::string::npos) return fail(r.i, "a processing instruction without its end");
    // <?a?> needs no blank since nothing follows the target; in <?a+b?> the '+' is reported.
    if (end != r.i && !is_blank(r.s[r.i]))
      return fail(r.i, "white space expected after the processing instruction's target",
                  QUILLMAR_XML_BAD_INSTRUCTION);
    r.i = end + 2;
    return true;
  }

  bool subset() {
    for (;;) {
      r.blanks();
      if (r.at_end()) return fail(r.i, "the internal subset does not end with ']'");
      if (r.peek() == ']') {
        ++r.i;
        return true;
      }
      if (r.peek() == '%') {
        ++r.i;
        if (r.name().empty() || r.peek() != ';')
          return fail(r.i, "a malformed parameter entity reference", QUILLMAR_XML_BAD_REFERENCE);
        ++r.i;
        // The reference is checked for form but not expanded, so the table records that
        // declarations may be missing from it.
        table.declarations_unread = true;
        continue;
      }
      const size_t at = r.i;
      if (r.word("<!--")) {
        if (!comment()) return false;
      } else if (r.word("<?")) {
        if (!instruction()) return false;
      } else if (r.word("<!ENTITY")) {
        if (!entity_declaration()) return false;
      } else if (r.word("<!ELEMENT") || r.word("<!NOTATION") || r.word("<!ATTLIST")) {
        // The chain of tests does not tell which keyword matched, so the text is compared again at
        // `at`; 9 is the length of "<!ATTLIST".
        const bool values = r.s.compare(at, 9, "<!ATTLIST") == 0;
        if (!r.blanks()) return fail(r.i, "white space expected after the declaration's keyword");
        if (!other_declaration(values)) return false;
      } else {
        return fail(at, "a markup declaration expected in the internal subset");
      }
    }
  }

  bool read() {
    // Comes before any parsing, so a bad character anywhere is reported ahead of a syntax error,
    // and with no entity declared yet.
    if (!characters()) return false;
    // The text must start with "<!DOCTYPE", 9 bytes long; that is not tested here.
    r.i = 9;  // after "<!DOCTYPE"
    if (!r.blanks()) return fail(r.i, "white space expected after <!DOCTYPE");
    if (r.name().empty()) return fail(r.i, "the root element's name expected", QUILLMAR_XML_NAME_EXPECTED);
    const size_t at = r.i;
    bool external = false;
    if (r.blanks()) {
      if (!external_id(&external)) return false;
      // Blanks without an identifier after them are optional, as in <!DOCTYPE a [ or <!DOCTYPE a[,
      // and are skipped again below.
      if (!external) r.i = at;
    }
    // An external identifier is not followed, so what it would declare is unread too.
    if (external) table.declarations_unread = true;
    r.blanks();
    if (r.peek() == '[') {
      ++r.i;
      if (!subset()) return false;
      r.blanks();
    }
    if (r.peek() != '>') return fail(r.i, "'>' expected to end the document type declaration");
    return true;
  }
};

}  // namespace

// `problem` is written only when the result is false.
bool read_doctype(const std::string& text, bool utf8, EntityTable& table, DoctypeProblem* problem) {
  DoctypeReader reader{Reader{text}, utf8, table, problem};
  return reader.read();
}

}  // namespace qm
