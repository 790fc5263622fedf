// Paths of element names from the root: "/state/breakpoints/bp[2]/@line".
// The first name is the root's; each further one a child element of the
// element before it, the n-th of that name with [n]; a last step of
// @name names an attribute.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tool {

struct Step {
  std::string name;
  uint32_t index = 1;  // [n]: the n-th child element of the name, from 1
  bool indexed = false;
};

struct Path {
  std::string text;
  std::vector<Step> elements;  // at least the root
  std::string attribute;       // after @, empty when the path ends in an element name
  bool has_attribute = false;
};

// Reads a path, or throws a Failure with status 2.
Path parse_path(const std::string& text);

// The element the steps lead to, from the root, or 0.
uint32_t find_element(uint32_t tree, const std::vector<Step>& steps);

// The n-th child ELEMENT of `parent` named `name`, or 0.
uint32_t child_element(uint32_t tree, uint32_t parent, const std::string& name, uint32_t n = 1);

}  // namespace tool
