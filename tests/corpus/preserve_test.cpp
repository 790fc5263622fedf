// The installed packages' well-formed XML files (libxml2 says which), and the
// pinned files of the repository, each loaded with QUILLMAR_KEEP_SOURCE into
// a UTF-8 tree, as the tool loads them:
//   - saved with QUILLMAR_SAVE_PRESERVE and no edit, the file comes back byte
//     for byte (goal: 99.9% of the files; each other one is named); a file
//     the load converts to UTF-8 (UTF-16, Shift_JIS, ...) keeps nothing and
//     is saved as a plain save writes it (every such file; a failure fails
//     the test);
//   - after one edit, (a) an attribute set to a new value, (b) an element
//     added under the root's first child element, (c) one element removed,
//     the lines that differ from the file's are those of the edit alone
//     (goal: 99% of the edits), and the file saved reads back as the tree
//     that was edited (every edit; a failure fails the test).
#include <libxml/parser.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <vector>

#include "corpus_files.h"
#include "loader/input_decoder.h"
#include "quillmar.h"
#include "store/kept_source.h"
#include "store/tree.h"

namespace fs = std::filesystem;

namespace {

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

const std::string& scratch() {
  static const std::string dir = [] {
    // Memory, where the host has it: each save syncs its file.
    char name[] = "/dev/shm/quillmar-preserve-XXXXXX";
    if (mkdtemp(name) != nullptr) return std::string(name);
    char disk[] = "/tmp/quillmar-preserve-XXXXXX";
    return std::string(mkdtemp(disk) != nullptr ? disk : "/tmp");
  }();
  return dir;
}

// The tree as XMLSAVE writes it: what two trees must share to be the same.
std::string plain_of(uint32_t tree) {
  const std::string out = scratch() + "/plain.xml";
  if (quillmar_save(out.c_str(), tree, 0) != 0) return "(no save)";
  return read_all(out);
}

std::string reread_plain(const std::string& bytes) {
  const std::string in = scratch() + "/again.xml";
  std::ofstream(in, std::ios::binary) << bytes;
  uint16_t heap;
  const uint32_t tree = quillmar_load(in.c_str(), &heap, QUILLMAR_UTF8_TREE);
  if (tree == 0) return "(no tree)";
  std::string plain = plain_of(tree);
  XMLCLOSETREE(tree);
  return plain;
}

// True when `after` is `before` with at most the lines that hold
// [from, to) changed: everything before the first of them and after the
// last is the same.
bool only_lines_of(const std::string& before, const std::string& after, size_t from, size_t to) {
  size_t first = before.rfind('\n', from == 0 ? 0 : from - 1);
  first = first == std::string::npos || from == 0 ? 0 : first + 1;
  size_t last = before.find('\n', to == 0 ? 0 : to - 1);
  last = last == std::string::npos ? before.size() : last + 1;
  const size_t tail = before.size() - last;
  return after.size() >= first + tail && after.compare(0, first, before, 0, first) == 0 &&
         after.compare(after.size() - tail, tail, before, last, tail) == 0;
}

struct Tally {
  size_t files = 0, identical = 0, edits = 0, local = 0, wrong = 0, converted = 0;
  std::vector<std::string> not_identical, not_local, misread, converted_kept;
};

// True when the load reads the file through a converter: UTF-16, or an
// ASCII-based encoding other than UTF-8 and the single-byte sets.
bool is_converted(const std::string& source) {
  const auto* b = reinterpret_cast<const uint8_t*>(source.data());
  const qm::DocumentStart start = qm::look_at_document_start(b, source.size() < 4096 ? source.size() : 4096);
  if (start.bytes == qm::DocumentStart::Bytes::kUtf16Le || start.bytes == qm::DocumentStart::Bytes::kUtf16Be) return true;
  return start.bytes == qm::DocumentStart::Bytes::kAsciiBased && qm::encoding_family(start.encoding) == qm::EncodingFamily::kOther;
}

const qm::KeptSource* kept_of(uint32_t tree) {
  const qm::Tree* t = qm::tree_of(tree);
  return t != nullptr ? t->kept.get() : nullptr;
}

// One edit of the file: the saved bytes against the source, and the tree
// read back against the tree edited.  [from, to) is the part of the file
// the edit may touch.
void check_edit(const fs::path& path, const std::string& source, const char* what,
                bool (*edit)(uint32_t tree, const qm::KeptSource& k, size_t* from, size_t* to), Tally& tally) {
  uint16_t heap;
  const uint32_t tree = quillmar_load(path.c_str(), &heap, QUILLMAR_UTF8_TREE | QUILLMAR_KEEP_SOURCE);
  const qm::KeptSource* k = tree != 0 ? kept_of(tree) : nullptr;
  size_t from = 0, to = 0;
  if (k == nullptr || !edit(tree, *k, &from, &to)) {
    if (tree != 0) XMLCLOSETREE(tree);
    return;
  }
  const std::string out = scratch() + "/edited.xml";
  const uint32_t status = quillmar_save(out.c_str(), tree, QUILLMAR_SAVE_PRESERVE);
  const std::string expected = plain_of(tree);
  XMLCLOSETREE(tree);
  ++tally.edits;
  const std::string saved = status == 0 ? read_all(out) : std::string();
  if (status != 0 || reread_plain(saved) != expected) {
    ++tally.wrong;
    tally.misread.push_back(path.string() + " (" + what + ")");
    return;
  }
  if (only_lines_of(source, saved, from, to)) {
    ++tally.local;
  } else {
    tally.not_local.push_back(path.string() + " (" + what + ")");
  }
}

// The first element's record (by offset) with an attribute, and its first child element.
bool set_attribute(uint32_t tree, const qm::KeptSource& k, size_t* from, size_t* to) {
  for (uint32_t at = 12; at < k.next_node; at += 11) {
    quillmar_node info;
    if (quillmar_node_info(tree, at, &info) != 0 || info.type != QUILLMAR_ATTRIBUTE) continue;
    // Only an attribute the tree reaches: its owner is an element found
    // from the root or a data element's.
    const qm::SourceSpan s = k.spans[(at - 1) / 11];
    if (quillmar_set_value(tree, at, 13, "quillmar-edit") != 0) return false;
    *from = s.begin, *to = s.end;
    return true;
  }
  return false;
}

uint32_t first_child_element(uint32_t tree, uint32_t node) {
  for (uint32_t i = 1;; ++i) {
    const uint32_t child = quillmar_find_child(tree, node, nullptr, i);
    if (child == 0) return 0;
    quillmar_node info;
    if (quillmar_node_info(tree, child, &info) == 0 && info.type == QUILLMAR_ELEMENT) return child;
  }
}

bool add_element(uint32_t tree, const qm::KeptSource& k, size_t* from, size_t* to) {
  const uint32_t parent = first_child_element(tree, 1);
  if (parent == 0) return false;
  if (XMLADDCHILDELMNT(tree, parent, QUILLMAR_DATA, 5, "quillmar-added", "added") == 0) return false;
  const qm::SourceSpan s = k.spans[(parent - 1) / 11];
  *from = s.begin, *to = s.end;
  return true;
}

bool remove_element(uint32_t tree, const qm::KeptSource& k, size_t* from, size_t* to) {
  const uint32_t parent = first_child_element(tree, 1);
  const uint32_t victim = parent != 0 && quillmar_find_child(tree, parent, nullptr, 1) != 0
                              ? quillmar_find_child(tree, parent, nullptr, 1)
                              : quillmar_find_child(tree, 1, nullptr, 1);
  if (victim == 0 || quillmar_remove(tree, victim) != 0) return false;
  const qm::SourceSpan s = k.spans[(victim - 1) / 11];
  *from = s.begin, *to = s.end;
  return true;
}

void check_file(const fs::path& path, Tally& tally) {
  const std::string source = read_all(path.string());
  uint16_t heap;
  const uint32_t tree = quillmar_load(path.c_str(), &heap, QUILLMAR_UTF8_TREE | QUILLMAR_KEEP_SOURCE);
  const std::string out = scratch() + "/same.xml";
  const bool kept = tree != 0 && kept_of(tree) != nullptr;
  if (is_converted(source)) {
    ++tally.converted;
    const bool plain = tree != 0 && !kept && quillmar_save(out.c_str(), tree, QUILLMAR_SAVE_PRESERVE) == 0 &&
                       read_all(out) == plain_of(tree);
    if (!plain) tally.converted_kept.push_back(path.string() + (tree == 0 ? " (no tree)" : ""));
    if (tree != 0) XMLCLOSETREE(tree);
    return;
  }
  ++tally.files;
  if (tree != 0 && quillmar_save(out.c_str(), tree, QUILLMAR_SAVE_PRESERVE) == 0 && read_all(out) == source) {
    ++tally.identical;
  } else {
    tally.not_identical.push_back(path.string() + (tree == 0 ? " (no tree)" : kept ? "" : " (no source kept)"));
  }
  if (tree != 0) XMLCLOSETREE(tree);
  check_edit(path, source, "set an attribute", set_attribute, tally);
  check_edit(path, source, "add an element", add_element, tally);
  check_edit(path, source, "remove an element", remove_element, tally);
}

double share(size_t part, size_t whole) { return whole == 0 ? 100.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole); }

}  // namespace

int main(int argc, char** argv) {
  QUILLMAR('n');
  std::vector<fs::path> files = corpus::collect({"/usr/share", "/etc"});
  for (const fs::path& p : corpus::collect(std::vector<std::string>(argv + 1, argv + argc)))  // the pinned folders
    files.push_back(p);
  Tally tally;
  for (const fs::path& p : files) {
    xmlDoc* doc = xmlReadFile(p.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    const bool well_formed = doc != nullptr && xmlDocGetRootElement(doc) != nullptr;
    if (doc != nullptr) xmlFreeDoc(doc);
    if (well_formed) check_file(p, tally);
  }
  std::printf("%zu well-formed files: %zu (%.2f%%) come back byte for byte\n", tally.files, tally.identical,
              share(tally.identical, tally.files));
  for (const std::string& f : tally.not_identical) std::printf("    not identical: %s\n", f.c_str());
  std::printf("%zu converted files keep nothing and are saved plain; %zu do not\n", tally.converted,
              tally.converted_kept.size());
  for (const std::string& f : tally.converted_kept) std::printf("    CONVERTED, NOT SAVED PLAIN: %s\n", f.c_str());
  std::printf("%zu edits: %zu (%.2f%%) touch only their own lines; %zu read back wrong\n", tally.edits, tally.local,
              share(tally.local, tally.edits), tally.wrong);
  for (const std::string& f : tally.not_local) std::printf("    not local: %s\n", f.c_str());
  for (const std::string& f : tally.misread) std::printf("    READ BACK WRONG: %s\n", f.c_str());
  xmlCleanupParser();
  std::error_code ec;
  fs::remove_all(scratch(), ec);
  const bool met = share(tally.identical, tally.files) >= 99.9 && share(tally.local, tally.edits) >= 99.0;
  return met && tally.wrong == 0 && tally.converted_kept.empty() ? 0 : 1;
}
