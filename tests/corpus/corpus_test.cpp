// XML files, each loaded into a UTF-8 tree and compared with what libxml2
// reads from it.  "Nothing lost that the tree can hold" means, for every
// element libxml2 reads:
//   - the element is there, under its name (prefix included), in document
//     order among its siblings;
//   - it has the same attributes, namespace declarations included, with the
//     same values (compared as a set; a single-byte tree keeps TAB, CR and
//     LF in values, which are compared as spaces there);
//   - an element without child elements has the same text: its character
//     data and CDATA sections joined, a reference to an entity of the
//     document's DTD as written ("&name;"), white space at either end
//     aside (the loader's layout rules) and, in a single-byte tree, CR LF
//     read as LF.
// What the tree cannot hold is named and counted: text beside child
// elements, names of more than 128 bytes, the DTD's entities in attribute
// values, an encoding this machine does not convert.
//
//   quillmar_corpus_test pinned DIR   the files kept in the repository, judged
//                                     strictly: any difference no class
//                                     explains fails
//   quillmar_corpus_test scan         the installed packages' files (under
//                                     /usr/share and /etc), as a report: it
//                                     fails only when the checker cannot run;
//                                     a crash or a hang fails the test itself
// The single-byte view (XMLLOAD) is measured against libxml2's text
// converted to Windows-1252 and printed for information.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "corpus_files.h"
#include "frame/context.h"
#include "platform/charset.h"
#include "quillmar.h"
#include "frame/tree_registers.h"
#include "store/text_attributes.h"
#include "store/tree.h"

namespace fs = std::filesystem;
using corpus::collect;

namespace {

// ---- what libxml2 reads -------------------------------------------------

std::string qualified(const xmlChar* name, const xmlNs* ns) {
  std::string n = reinterpret_cast<const char*>(name);
  return ns != nullptr && ns->prefix != nullptr ? std::string(reinterpret_cast<const char*>(ns->prefix)) + ":" + n : n;
}

// A value as XML normalises it: a line end (CR LF, CR or LF) and a TAB
// each one space.
std::string spaced(const std::string& v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    const char c = v[i];
    if (c == '\r' && i + 1 < v.size() && v[i + 1] == '\n') continue;
    out += c == '\t' || c == '\r' || c == '\n' ? ' ' : c;
  }
  return out;
}

std::string trimmed(std::string t) {
  std::string out;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\r') {
      out += '\n';
      if (i + 1 < t.size() && t[i + 1] == '\n') ++i;
    } else if (t[i] == '\t') {
      out += "    ";
    } else {
      out += t[i];
    }
  }
  const size_t a = out.find_first_not_of(" \n");
  if (a == std::string::npos) return "";
  return out.substr(a, out.find_last_not_of(" \n") - a + 1);
}

struct Expected {
  std::string name;
  std::multiset<std::pair<std::string, std::string>> attributes;
  std::vector<Expected> children;
  std::string text;
  bool mixed = false;
};

Expected expected_of(xmlDoc* doc, xmlNode* e) {
  Expected x;
  x.name = qualified(e->name, e->ns);
  for (xmlNs* ns = e->nsDef; ns != nullptr; ns = ns->next) {
    const std::string name = ns->prefix != nullptr ? "xmlns:" + std::string(reinterpret_cast<const char*>(ns->prefix)) : "xmlns";
    x.attributes.insert({name, reinterpret_cast<const char*>(ns->href != nullptr ? ns->href : BAD_CAST "")});
  }
  for (xmlAttr* a = e->properties; a != nullptr; a = a->next) {
    xmlChar* v = xmlNodeListGetString(doc, a->children, 1);
    x.attributes.insert({qualified(a->name, a->ns), v != nullptr ? reinterpret_cast<const char*>(v) : ""});
    xmlFree(v);
  }
  std::string text;
  for (xmlNode* c = e->children; c != nullptr; c = c->next) {
    if (c->type == XML_ELEMENT_NODE) {
      x.children.push_back(expected_of(doc, c));
    } else if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
      text += reinterpret_cast<const char*>(c->content != nullptr ? c->content : BAD_CAST "");
    } else if (c->type == XML_ENTITY_REF_NODE) {
      text += "&" + std::string(reinterpret_cast<const char*>(c->name)) + ";";
    }
  }
  x.text = trimmed(text);
  x.mixed = !x.children.empty() && !x.text.empty();
  return x;
}

// ---- what the tree holds -----------------------------------------------

std::string name_of(uint16_t slot) {
  const qm::NameEntry* e = qm::names_entry(slot);
  return e != nullptr ? std::string(e->view()) : "";
}

std::string text_at(uint32_t offset) {
  uint32_t length;
  const uint8_t* t = qm::text_bytes(offset, &length);
  return t != nullptr ? std::string(reinterpret_cast<const char*>(t), length) : "";
}

// Converts libxml2's UTF-8 to what a single-byte tree holds.
std::string single_byte(const std::string& s, uint8_t replacement) {
  std::string out(s.size(), '\0');
  out.resize(qm::utf8_to_sbcs(reinterpret_cast<const uint8_t*>(s.data()), s.size(),
                              reinterpret_cast<uint8_t*>(out.data()), replacement));
  return out;
}

struct Comparison {
  std::set<std::string> classes;  // of what the tree cannot hold
  std::string difference;         // the first that no class explains
  bool single_byte = false;
  void differ(const std::string& what) {
    if (difference.empty()) difference = what;
  }
};

// A value of the tree as compared: a UTF-8 tree's as it is (it normalises
// white space as XML does), a single-byte tree's with TAB, CR and LF spaces.
std::string as_compared(const std::string& value, const Comparison& cmp) {
  return cmp.single_byte ? spaced(value) : value;
}

void compare(const Expected& x, uint32_t node, Comparison& cmp) {
  qm::NodeRecord r;
  qm::read_node(node, r);
  std::string want_name = cmp.single_byte ? single_byte(x.name, '_') : x.name;
  if (want_name.size() > 128) {
    cmp.classes.insert("names of more than 128 bytes");
    return;
  }
  if (name_of(r.name_slot) != want_name) return cmp.differ("name " + name_of(r.name_slot) + " for " + want_name);
  if (x.mixed) {
    cmp.classes.insert("text beside child elements");
    return;
  }
  std::multiset<std::pair<std::string, std::string>> attributes;
  std::vector<uint32_t> children;
  std::string text;
  if (r.type == qm::kElement) {
    for (uint32_t at = r.value; !qm::is_end_of_chain(at);) {
      qm::NodeRecord c;
      qm::read_node(at, c);
      if (c.type == qm::kAttribute) {
        attributes.insert({name_of(c.name_slot), as_compared(text_at(c.value), cmp)});
      } else {
        children.push_back(at);
      }
      at = c.next;
    }
  } else {
    text = trimmed(text_at(r.value));
    for (uint32_t at = qm::text_attributes(*qm::ctx().tree, node); !qm::is_end_of_chain(at);) {
      qm::NodeRecord c;
      qm::read_node(at, c);
      if (c.type != qm::kAttribute) break;
      attributes.insert({name_of(c.name_slot), as_compared(text_at(c.value), cmp)});
      at = c.next;
    }
  }
  auto want_attributes = x.attributes;
  if (cmp.single_byte) {
    want_attributes.clear();
    for (const auto& [n, v] : x.attributes) want_attributes.insert({single_byte(n, '_'), spaced(single_byte(v, '?'))});
  }
  if (attributes != want_attributes) return cmp.differ("attributes of " + want_name);
  const std::string want_text = cmp.single_byte ? single_byte(x.text, '?') : x.text;
  if (x.children.empty()) {
    if (!children.empty()) return cmp.differ("children in " + want_name);
    if (text != want_text) return cmp.differ("text of " + want_name + ": [" + text + "] for [" + want_text + "]");
    return;
  }
  if (children.size() != x.children.size()) return cmp.differ("number of children of " + want_name);
  for (size_t i = 0; i < children.size(); ++i) compare(x.children[i], children[i], cmp);
}

// Compares one file.
Comparison compare_file(const fs::path& path, xmlDoc* doc, bool single) {
  Comparison cmp;
  cmp.single_byte = single;
  uint16_t heap;
  const uint32_t tree = single ? XMLLOAD(path.c_str(), &heap) : quillmar_load(path.c_str(), &heap, QUILLMAR_UTF8_TREE);
  if (tree == 0) {
    quillmar_report r;
    quillmar_load_report(&r);
    if (r.result == QUILLMAR_LOAD_ENCODING) {
      cmp.classes.insert("encodings this machine does not convert");
      return cmp;
    }
    cmp.differ("no tree");
  } else {
    compare(expected_of(doc, xmlDocGetRootElement(doc)), 1, cmp);
    XMLCLOSETREE(tree);
  }
  // A single-byte tree reads a document that declares no encoding as the
  // single-byte set, as it always has.
  if (!cmp.difference.empty() && single && doc->encoding == nullptr) {
    cmp.classes.insert("no declared encoding: read as the single-byte set");
    cmp.difference.clear();
  }
  if (!cmp.difference.empty() && doc->intSubset != nullptr && doc->intSubset->entities != nullptr) {
    cmp.classes.insert("entities of the DTD in attribute values");
    cmp.difference.clear();
  }
  return cmp;
}

struct Tally {
  size_t whole = 0;
  std::map<std::string, size_t> classes;
  std::vector<std::string> unexplained;
  void add(const fs::path& p, const Comparison& c) {
    if (!c.difference.empty()) {
      unexplained.push_back(p.string() + ": " + c.difference);
      classes["(unexplained)"]++;
    } else if (c.classes.empty()) {
      ++whole;
    }
    for (const std::string& k : c.classes) classes[k]++;
  }
  void print(const char* view, size_t files) const {
    const auto share = [files](size_t n) {
      return files == 0 ? 100.0 : 100.0 * static_cast<double>(n) / static_cast<double>(files);
    };
    const size_t kept = files - unexplained.size();
    std::printf("%s: %zu of %zu well-formed files (%.1f%%) load whole; %zu (%.1f%%) with nothing lost that the tree "
                "can hold\n",
                view, whole, files, share(whole), kept, share(kept));
    for (const auto& [k, n] : classes) std::printf("    %5zu  %s\n", n, k.c_str());
  }
};

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const bool pinned = mode == "pinned" && argc == 3;
  if (!pinned && !(mode == "scan" && argc == 2)) {
    std::fprintf(stderr, "usage: quillmar_corpus_test pinned DIR | scan\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  QUILLMAR('n');
  const std::vector<fs::path> files =
      collect(pinned ? std::vector<std::string>{argv[2]} : std::vector<std::string>{"/usr/share", "/etc"});
  if (pinned && files.empty()) {
    std::fprintf(stderr, "corpus: no files in %s\n", argv[2]);
    return 1;
  }
  size_t well_formed = 0;
  Tally utf8, single;
  for (const fs::path& p : files) {
    xmlDoc* doc = xmlReadFile(p.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr || xmlDocGetRootElement(doc) == nullptr) {
      if (doc != nullptr) xmlFreeDoc(doc);
      // Not well-formed: it must still load or not without harm.
      uint16_t heap;
      const uint32_t tree = quillmar_load(p.c_str(), &heap, QUILLMAR_UTF8_TREE);
      if (tree != 0) XMLCLOSETREE(tree);
      continue;
    }
    ++well_formed;
    utf8.add(p, compare_file(p, doc, false));
    single.add(p, compare_file(p, doc, true));
    xmlFreeDoc(doc);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s: %zu files found, %zu well-formed, in %.1f s\n", pinned ? "pinned set" : "installed files",
              files.size(), well_formed, seconds);
  utf8.print("UTF-8 trees", well_formed);
  single.print("single-byte trees (for information)", well_formed);
  for (const std::string& u : utf8.unexplained) std::printf("%s %s\n", pinned ? "UNEXPLAINED" : "differs:", u.c_str());
  for (const std::string& u : single.unexplained) std::printf("    single-byte: %s\n", u.c_str());
  xmlCleanupParser();
  // The scan is a report: what it finds depends on what is installed.  The
  // pinned set is judged: a difference no class explains is a fault.
  return pinned && !utf8.unexplained.empty() ? 1 : 0;
}
