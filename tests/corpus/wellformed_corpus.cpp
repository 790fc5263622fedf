// The strict load's verdict on real files beside libxml2's, each as it is
// and damaged in a few ways that real hand edits damage files.  A file
// libxml2 reads that is reported malformed, a file libxml2 rejects that
// loads, or a first error more than a line away from libxml2's is a
// difference; it prints how close the two places are.
//
//   quillmar_wellformed_corpus pinned DIR   the files kept in the repository:
//                                           any difference fails
//   quillmar_wellformed_corpus scan         the installed packages' files
//                                           (under /usr/share), as a report
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "quillmar.h"

namespace fs = std::filesystem;

namespace {

constexpr uintmax_t kLargest = 2u << 20;
constexpr size_t kMostFiles = 1500;

std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool is_utf16(const std::string& bytes) {
  return bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0;
}

// A file that starts with markup, in UTF-16 or an encoding whose bytes are
// ASCII's for ASCII.
bool is_candidate(const std::string& bytes) {
  if (is_utf16(bytes)) return true;
  const size_t first = bytes.find_first_not_of(" \t\r\n", bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0);
  return first != std::string::npos && bytes[first] == '<';
}

std::vector<fs::path> files(const std::vector<std::string>& roots) {
  std::vector<fs::path> out;
  for (const std::string& root : roots) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) continue;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end && out.size() < kMostFiles; it.increment(ec)) {
      std::error_code e2;
      const std::string ext = it->path().extension().string();
      if (ext != ".xml" && ext != ".svg" && ext != ".ui" && ext != ".xsl" && ext != ".rng") continue;
      if (!it->is_regular_file(e2) || it->is_symlink(e2) || it->file_size(e2) > kLargest || e2) continue;
      out.push_back(it->path());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

struct Verdict {
  bool error = false;
  int line = 0;
  int column = 0;
  std::string message;
};

// libxml2's first error of XML itself; namespaces and validity aside, and
// nothing read from outside the document.
Verdict libxml2_verdict(const std::string& doc) {
  Verdict v;
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  xmlSetStructuredErrorFunc(&v, [](void* data, xmlError* e) {
    auto* out = static_cast<Verdict*>(data);
    // An undeclared entity in a document whose DTD refers to what is not
    // read is no error of well-formedness (libxml2 tells it as an error too).
    if (out->error || e->level < XML_ERR_ERROR || e->domain == XML_FROM_NAMESPACE ||
        e->code == XML_WAR_UNDECLARED_ENTITY)
      return;
    out->error = true;
    out->line = e->line;
    out->column = e->int2;
    out->message = e->message != nullptr ? e->message : "";
    while (!out->message.empty() && out->message.back() == '\n') out->message.pop_back();
  });
  xmlDocPtr d = xmlCtxtReadMemory(ctxt, doc.data(), static_cast<int>(doc.size()), "doc.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_HUGE);
  if (d != nullptr) xmlFreeDoc(d);
  xmlFreeParserCtxt(ctxt);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  return v;
}

Verdict quillmar_verdict(const std::string& doc, const fs::path& scratch) {
  {
    std::ofstream out(scratch, std::ios::binary);
    out.write(doc.data(), static_cast<std::streamsize>(doc.size()));
  }
  uint16_t heap;
  const uint32_t tree = quillmar_load(scratch.c_str(), &heap, QUILLMAR_STRICT | QUILLMAR_UTF8_TREE);
  if (tree != 0) XMLCLOSETREE(tree);
  quillmar_xml_error e{};
  Verdict v;
  v.error = quillmar_load_error(&e) != 0;
  v.line = static_cast<int>(e.line);
  v.column = static_cast<int>(e.column);
  v.message.assign(e.message, e.message_length);
  if (!v.error && tree == 0) {
    // No tree for another reason (a read, memory): told as an error of its own.
    v.error = true;
    v.message = "no tree";
  }
  return v;
}

// Damage as hand edits make it; "" when the document has no place for it.
std::string damaged(const std::string& doc, int how) {
  const size_t root = doc.find('<', doc.find("?>") == std::string::npos ? 0 : doc.find("?>"));
  std::string d = doc;
  switch (how) {
    case 0:  // cut short, in the middle
      return doc.size() > 64 ? doc.substr(0, doc.size() / 2) : "";
    case 1: {  // a value's opening quote lost
      const size_t at = doc.find("=\"", root);
      return at == std::string::npos ? "" : d.erase(at + 1, 1);
    }
    case 2: {  // an end tag's name misspelt
      const size_t at = doc.find("</", root);
      if (at == std::string::npos || at + 2 >= doc.size() || !std::isalpha(static_cast<unsigned char>(doc[at + 2])))
        return "";
      d[at + 2] = doc[at + 2] == 'Q' ? 'R' : 'Q';
      return d;
    }
    case 3: {  // a raw '&' in the first text
      const size_t at = doc.find(">\n", root);
      return at == std::string::npos ? "" : d.insert(at + 1, " fish & chips ");
    }
    case 4:  // a second root
      return doc + "\n<another/>\n";
    case 5: {  // a control character in the middle
      const size_t at = doc.find('\n', doc.size() / 2);
      return at == std::string::npos ? "" : d.insert(at, "\x01");
    }
    default:
      return "";
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const bool pinned = mode == "pinned" && argc == 3;
  if (!pinned && !(mode == "scan" && argc == 2)) {
    std::fprintf(stderr, "usage: quillmar_wellformed_corpus pinned DIR | scan\n");
    return 2;
  }
  const std::vector<fs::path> all = files(pinned ? std::vector<std::string>{argv[2]} : std::vector<std::string>{"/usr/share"});
  if (pinned && all.empty()) {
    std::fprintf(stderr, "wellformed corpus: no files in %s\n", argv[2]);
    return 1;
  }
  const fs::path scratch = fs::temp_directory_path() / ("quillmar-wellformed-" + std::to_string(::getpid()) + ".xml");
  QUILLMAR('n');
  size_t read = 0, judged = 0, rejected = 0, same_line = 0, near = 0, failures = 0;
  for (const fs::path& p : all) {
    const std::string original = read_bytes(p);
    if (!is_candidate(original)) continue;
    ++read;
    // The damages are edits of bytes that stand for ASCII characters.
    const int last_damage = is_utf16(original) ? -1 : 5;
    for (int how = -1; how <= last_damage; ++how) {
      const std::string doc = how < 0 ? original : damaged(original, how);
      if (doc.empty()) continue;
      const Verdict lib = libxml2_verdict(doc);
      const Verdict ours = quillmar_verdict(doc, scratch);
      ++judged;
      const std::string what = p.string() + (how < 0 ? "" : " (damage " + std::to_string(how) + ")");
      if (lib.error != ours.error) {
        ++failures;
        const auto told = [](const Verdict& v) {
          return v.error ? std::to_string(v.line) + ":" + std::to_string(v.column) + " " + v.message : "reads it";
        };
        std::printf("DIFFERS %s: libxml2 %s, quillmar %s\n", what.c_str(), told(lib).c_str(), told(ours).c_str());
        continue;
      }
      if (!lib.error) continue;
      ++rejected;
      // libxml2 names the place its parser stood when it gave up: the line
      // of the construct, or the next when that ended one.
      const int lines_apart = std::abs(lib.line - ours.line);
      if (lines_apart == 0) ++same_line;
      if (lines_apart == 0 && std::abs(lib.column - ours.column) <= 12) ++near;
      if (lines_apart > 1) {
        ++failures;
        std::printf("FAR %s: libxml2 %d:%d %s; quillmar %d:%d %s\n", what.c_str(), lib.line, lib.column,
                    lib.message.c_str(), ours.line, ours.column, ours.message.c_str());
      }
    }
  }
  std::error_code ec;
  fs::remove(scratch, ec);
  std::printf("wellformed corpus: %zu files, %zu documents judged; %zu rejected by both, the first error on the same "
              "line %zu times, within 12 columns %zu times; %zu failures\n",
              read, judged, rejected, same_line, near, failures);
  // The scan is a report: what it finds depends on what is installed.
  return pinned && failures != 0 ? 1 : 0;
}
