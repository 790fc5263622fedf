// Paths of names from the root: "/state/breakpoints/bp[2]/@line".  The
// first name is the root's; each further one a child of the node before it
// (an element, or at the last step a data element too), the n-th of that
// name with [n]; a last step of @name names an attribute.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document.h"

namespace tool {

struct Step {
  std::string name;
  uint32_t index = 1;  // [n]: the n-th child of the name, from 1
  bool indexed = false;

  // As written in a path: "bp", "bp[2]".
  std::string shown() const { return indexed ? name + '[' + std::to_string(index) + ']' : name; }
};

struct Path {
  std::string text;
  std::vector<Step> steps;               // at least the root
  std::optional<std::string> attribute;  // after @

  // The first `count` steps, as a path: "/state/breakpoints/bp[2]".
  std::string shown(size_t count) const;
  // The whole path.
  std::string shown() const;
};

// Reads a path, or throws a usage Failure.
Path parse_path(const std::string& text);

// The node the first `count` steps lead to, or throws a Failure with status
// 1 that names the first step not found.
quillmar::Node resolve(const Document& doc, const Path& path, size_t count);

// The element that holds the path's last step (which is not the root's), or
// throws a Failure with status 1.
quillmar::Node resolve_parent(const Document& doc, const Path& path);

// The node the steps lead to and, for a path that ends in @name, its
// attribute (a false Node when it has none).
struct Target {
  quillmar::Node owner;
  quillmar::Node attribute;
};
Target resolve_attribute(const Document& doc, const Path& path);

}  // namespace tool
