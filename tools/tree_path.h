// Paths on the command line: the library's path subset (quillmar_path.hpp),
// "/state/breakpoints/bp[2]/@line", "//bp[@file='main.c']", with the
// tool's words for what a path does not find, and the path of a node.
#pragma once
#include <string>
#include <vector>

#include "document.h"

namespace tool {

// Reads a path, or throws a usage Failure that says what is wrong with it.
quillmar::Path parse_path(const std::string& text);

// What the path (its first `count` steps) selects; empty when nothing.
std::vector<quillmar::Node> select(const Document& doc, const quillmar::Path& path, size_t count = SIZE_MAX);

// The first node selected, or throws a Failure with status 1 that names the
// first step that found nothing ("no bp[4] in /state/breakpoints").
quillmar::Node select_first(const Document& doc, const quillmar::Path& path, size_t count = SIZE_MAX);

// Every node selected, or throws as select_first does.
std::vector<quillmar::Node> select_all(const Document& doc, const quillmar::Path& path);

// The path written up to step `count`: "/state/breakpoints".
std::string shown(const quillmar::Path& path, size_t count);

// Where a new node goes that the path names: the one element its steps but
// the last select (else a Failure), and the last step, a name or @name
// without predicates (else a usage Failure).
struct NewNode {
  quillmar::Node parent;
  std::string name;
  bool attribute = false;
};
NewNode new_node(const Document& doc, const quillmar::Path& path);

// The element whose chain holds the node (a false Node for the root).
quillmar::Node parent_of(const Document& doc, const quillmar::Node& node);

// A path that names the node alone: a step with its index among the
// children of its name where they are several, and the last step always
// ("/state/breakpoints/bp[4]", "/state/title[1]", "/state/@pid").
std::string path_of(const Document& doc, const quillmar::Node& node);

}  // namespace tool
