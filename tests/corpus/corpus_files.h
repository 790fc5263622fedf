// The corpus of the tests over real files: the XML files under the folders
// given, found by their ending and a '<' first (or a UTF-16 byte order mark).
#pragma once
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace corpus {

namespace fs = std::filesystem;

// In bytes, 4 MiB; a file of exactly 4194304 still passes.
constexpr uintmax_t kLargest = 4u << 20;
constexpr size_t kMostFiles = 6000;

inline bool looks_like_xml(const fs::path& p) {
  static const std::set<std::string> kEndings = {".xml", ".svg", ".xsd", ".rng", ".ui", ".policy", ".xsl", ".xslt",
                                                 ".gir", ".pom", ".xhtml", ".glade", ".xbel", ".kml", ".wsdl",
                                                 ".mml", ".conf", ".docbook", ".page", ".its", ".loc"};
  // Only the last ending counts, and case matters: "a.XML" is left out.
  if (!kEndings.count(p.extension().string())) return false;
  std::ifstream in(p, std::ios::binary);
  char head[64] = {};
  in.read(head, sizeof head - 1);
  // Sized by what was read, at most 63 bytes; a file that is empty or cannot be opened gives an
  // empty string and so false.
  std::string h(head, static_cast<size_t>(in.gcount()));
  if (h.compare(0, 2, "\xFF\xFE") == 0 || h.compare(0, 2, "\xFE\xFF") == 0) return true;  // UTF-16
  // The UTF-8 mark goes first, or it would hide the '<' behind it.
  if (h.compare(0, 3, "\xEF\xBB\xBF") == 0) h.erase(0, 3);
  const size_t first = h.find_first_not_of(" \t\r\n");
  return first != std::string::npos && h[first] == '<';
}

inline std::vector<fs::path> collect(const std::vector<std::string>& roots) {
  std::vector<fs::path> files;
  for (const std::string& root : roots) {
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
    // An error, such as a missing root, ends the walk of that root alone; what it found stays.
    for (; !ec && it != end; it.increment(ec)) {
      std::error_code e2;
      // is_regular_file follows links, so links need their own test.
      if (!it->is_regular_file(e2) || it->is_symlink(e2)) continue;
      if (it->file_size(e2) > kLargest || e2) continue;
      if (looks_like_xml(it->path())) files.push_back(it->path());
    }
  }
  // Sorted before the cut, since directory order is unspecified: the same tree then yields the
  // same files. Overlapping roots leave duplicates.
  std::sort(files.begin(), files.end());
  if (files.size() > kMostFiles) files.resize(kMostFiles);
  return files;
}

}  // namespace corpus
