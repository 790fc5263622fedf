/*
 * Runs one document through a chosen XML library and times it, giving milliseconds or -1 when the
 * parse fails. The public functions pass the library's name down to one small wrapper per library,
 * which builds the result, frees it and reports only success. Because the clock is read after the
 * wrapper returns, the time includes that freeing. Nothing is shared between calls.
 */
#include "peers.h"

#include <expat.h>
#include <libxml/parser.h>
#include <tinyxml2.h>

#include <chrono>
#include <cstdio>
#include <rapidxml/rapidxml.hpp>
#include <vector>

namespace qmbench {
namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Gives an empty string when the file cannot be opened, sized or rewound, so a failed read reaches
// the parsers as an empty document.
std::string read_file(const std::string& path) {
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    if (std::fseek(f, 0, SEEK_END) == 0) {
      const long size = std::ftell(f);
      if (size > 0 && std::fseek(f, 0, SEEK_SET) == 0) {
        bytes.resize(static_cast<size_t>(size));
        // A short read trims the string to the bytes that arrived, leaving no zero padding at the
        // end.
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
      }
    }
    std::fclose(f);
  }
  return bytes;
}

// rapidxml parses in place, so it is handed a copy it may change; the copy
// is part of its load, as reading into a buffer is part of the others'.
bool rapidxml_parse(const std::string& bytes) {
  std::vector<char> text(bytes.begin(), bytes.end());
  // The parser finds the end of its input by this terminator, as it is given no length.
  text.push_back('\0');
  rapidxml::xml_document<> doc;
  try {
    doc.parse<0>(text.data());
  } catch (const rapidxml::parse_error&) {
    return false;
  }
  // Text without any node, such as an empty string, parses without an exception, so it is turned
  // down here.
  return doc.first_node() != nullptr;
}

bool tinyxml2_parse(const std::string& bytes) {
  tinyxml2::XMLDocument doc;
  return doc.Parse(bytes.data(), bytes.size()) == tinyxml2::XML_SUCCESS;
}

bool libxml2_parse(const std::string& bytes) {
  // XML_PARSE_HUGE lifts the parser's built-in size limits, which large benchmark documents could
  // hit; the last two flags keep messages off stderr.
  xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "memory.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
  if (doc == nullptr) return false;
  xmlFreeDoc(doc);
  return true;
}

bool expat_parse(const std::string& bytes) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  // The final 1 marks this as the last chunk, so an element left open counts as an error.
  const bool ok = XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return ok;
}

bool parse(const std::string& library, const std::string& bytes) {
  if (library == "rapidxml") return rapidxml_parse(bytes);
  if (library == "tinyxml2") return tinyxml2_parse(bytes);
  if (library == "libxml2") return libxml2_parse(bytes);
  // Any name but the three above ends here, so a name should pass is_peer first.
  return expat_parse(bytes);
}

// Each library's own way of reading a file, where it has one.
bool load_file(const std::string& library, const std::string& path) {
  if (library == "tinyxml2") {
    tinyxml2::XMLDocument doc;
    return doc.LoadFile(path.c_str()) == tinyxml2::XML_SUCCESS;
  }
  if (library == "libxml2") {
    xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOWARNING |
                                                           XML_PARSE_NOERROR);
    if (doc == nullptr) return false;
    xmlFreeDoc(doc);
    return true;
  }
  return parse(library, read_file(path));
}

}  // namespace

bool is_peer(const std::string& library) {
  return library == "rapidxml" || library == "tinyxml2" || library == "libxml2" || library == "expat";
}

double peer_load(const std::string& library, const std::string& op, const std::string& path) {
  if (op == "load-file") {
    const auto start = Clock::now();
    const bool ok = load_file(library, path);
    return ok ? ms_since(start) : -1;
  }
  // Any op but "load-file" comes here; the file is read before the clock starts, so only parsing
  // and freeing are timed.
  const std::string bytes = read_file(path);
  return peer_load_bytes(library, bytes);
}

double peer_load_bytes(const std::string& library, const std::string& bytes) {
  const auto start = Clock::now();
  const bool ok = parse(library, bytes);
  return ok ? ms_since(start) : -1;
}

}  // namespace qmbench
