#include "tree_path.h"

#include <cstring>

#include "document.h"
#include "quillmar.h"

namespace tool {
namespace {

Failure bad_path(const std::string& text, const std::string& why) {
  return Failure(kUsage, "bad path '" + text + "': " + why);
}

Step parse_step(const std::string& text, const std::string& part) {
  Step step;
  const size_t open = part.find('[');
  step.name = part.substr(0, open);
  if (open != std::string::npos) {
    const std::string digits = part.substr(open + 1, part.size() - open - 2);
    if (part.back() != ']' || digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos || std::stoul(digits) == 0)
      throw bad_path(text, "an index is [1], [2], ...");
    step.index = static_cast<uint32_t>(std::stoul(digits));
    step.indexed = true;
  }
  if (step.name.empty()) throw bad_path(text, "empty name");
  if (step.name.size() > QUILLMAR_NAME_MAX) throw bad_path(text, "a name has at most 128 bytes");
  return step;
}

bool is_named(uint32_t tree, uint32_t node, const std::string& name) {
  char found[QUILLMAR_NAME_MAX + 1];
  return XMLGETELEMENTNAME(tree, node, found) != 0 && name == found;
}

}  // namespace

Path parse_path(const std::string& text) {
  Path path;
  path.text = text;
  std::vector<std::string> parts;
  size_t from = text.empty() || text[0] != '/' ? 0 : 1;
  for (;;) {
    const size_t slash = text.find('/', from);
    parts.push_back(text.substr(from, slash == std::string::npos ? std::string::npos : slash - from));
    if (slash == std::string::npos) break;
    from = slash + 1;
  }
  if (!parts.empty() && !parts.back().empty() && parts.back()[0] == '@') {
    path.attribute = parts.back().substr(1);
    path.has_attribute = true;
    parts.pop_back();
    if (path.attribute.empty()) throw bad_path(text, "empty attribute name");
    if (path.attribute.size() > QUILLMAR_NAME_MAX) throw bad_path(text, "a name has at most 128 bytes");
  }
  if (parts.empty()) throw bad_path(text, "no element names");
  for (const std::string& part : parts) {
    if (part.find('@') != std::string::npos) throw bad_path(text, "only the last step can be @name");
    path.elements.push_back(parse_step(text, part));
  }
  return path;
}

uint32_t child_element(uint32_t tree, uint32_t parent, const std::string& name, uint32_t n) {
  // Without child elements XMLCHILDELEMENT gives the parent's next sibling
  // element, which XMLNEXTELEMENT gives too.
  const uint32_t first = XMLCHILDELEMENT(tree, parent);
  if (first == 0 || first == XMLNEXTELEMENT(tree, parent)) return 0;
  for (uint32_t child = first; child != 0; child = XMLNEXTELEMENT(tree, child))
    if (is_named(tree, child, name) && --n == 0) return child;
  return 0;
}

uint32_t find_element(uint32_t tree, const std::vector<Step>& steps) {
  if (steps.empty() || steps[0].index != 1 || !is_named(tree, 1, steps[0].name)) return 0;
  uint32_t node = 1;
  for (size_t i = 1; i < steps.size() && node != 0; ++i)
    node = child_element(tree, node, steps[i].name, steps[i].index);
  return node;
}

}  // namespace tool
