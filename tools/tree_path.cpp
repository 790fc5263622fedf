/*
 * Turns a textual path into steps and walks them down a document's tree. parse_path splits the
 * text at slashes, takes off a last @name, and checks each remaining part through parse_step, so
 * malformed text fails as a usage error before a tree is touched. The resolve functions then
 * assume a well-formed Path with at least one step, and report what the tree lacks as kNotFound.
 */
#include "tree_path.h"

namespace tool {
namespace {

Failure bad_path(const std::string& text, const std::string& why) {
  return usage_error("bad path '" + text + "': " + why);
}

void check_name(const std::string& text, const std::string& name, const char* what) {
  if (name.empty()) throw bad_path(text, std::string("empty ") + what);
  if (name.size() > QUILLMAR_NAME_MAX) throw bad_path(text, "a name has at most 128 bytes");
}

Step parse_step(const std::string& text, const std::string& part) {
  Step step;
  const size_t open = part.find('[');
  step.name = part.substr(0, open);
  if (open != std::string::npos) {
    // For "bp[2]", open is 2 and the length 5 - 2 - 2 = 1, giving "2". For "bp[" the length wraps
    // round to a huge value, which substr clamps to an empty string, so the test below rejects it.
    const std::string digits = part.substr(open + 1, part.size() - open - 2);
    // The digit checks must come before stoul, which throws its own exceptions on bad text; nine
    // digits at most keep the value within uint32_t.
    if (part.back() != ']' || digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos || std::stoul(digits) == 0)
      throw bad_path(text, "an index is [1], [2], ...");
    step.index = static_cast<uint32_t>(std::stoul(digits));
    step.indexed = true;
  }
  check_name(text, step.name, "name");
  return step;
}

}  // namespace

std::string Path::shown(size_t count) const {
  std::string out;
  for (size_t i = 0; i < count && i < steps.size(); ++i) out += '/' + steps[i].shown();
  return out;
}

std::string Path::shown() const { return shown(steps.size()) + (attribute ? "/@" + *attribute : ""); }

Path parse_path(const std::string& text) {
  Path path;
  path.text = text;
  std::vector<std::string> parts;
  // One leading slash is optional. Any other empty part, as in "a//b" or "a/", is kept and later
  // refused as an empty name.
  size_t from = !text.empty() && text[0] == '/' ? 1 : 0;
  for (;;) {
    const size_t slash = text.find('/', from);
    parts.push_back(text.substr(from, slash == std::string::npos ? std::string::npos : slash - from));
    if (slash == std::string::npos) break;
    from = slash + 1;
  }
  if (!parts.empty() && !parts.back().empty() && parts.back()[0] == '@') {
    path.attribute = parts.back().substr(1);
    parts.pop_back();
    check_name(text, *path.attribute, "attribute name");
  }
  if (parts.empty()) throw bad_path(text, "no element names");
  for (const std::string& part : parts) {
    if (part.find('@') != std::string::npos) throw bad_path(text, "only the last step can be @name");
    path.steps.push_back(parse_step(text, part));
  }
  return path;
}

quillmar::Node resolve(const Document& doc, const Path& path, size_t count) {
  quillmar::Node node = doc.root();
  const Step& first = path.steps[0];
  // A tree has one root, so "/state[2]" is never found.
  if (first.index != 1 || node.name() != first.name)
    throw Failure(kNotFound, "no " + path.shown(1) + ": the root is " + node.name());
  for (size_t i = 1; i < count; ++i) {
    // Checked before each descent only, so the node returned may itself hold text.
    if (node.type() != quillmar::NodeType::element)
      throw Failure(kNotFound, path.shown(i) + " holds text, not " + path.steps[i].shown());
    node = node.child(path.steps[i].name, path.steps[i].index);
    if (!node) throw Failure(kNotFound, "no " + path.steps[i].shown() + " in " + path.shown(i));
  }
  return node;
}

quillmar::Node resolve_parent(const Document& doc, const Path& path) {
  const size_t count = path.steps.size();
  const quillmar::Node parent = resolve(doc, path, count - 1);
  if (parent.type() != quillmar::NodeType::element)
    throw Failure(kNotFound, path.shown(count - 1) + " holds text, not " + path.steps.back().shown());
  return parent;
}

Target resolve_attribute(const Document& doc, const Path& path) {
  Target target;
  target.owner = resolve(doc, path, path.steps.size());
  // Needs path.attribute to be set; a missing attribute doesn't throw, unlike a missing owner.
  target.attribute = target.owner.attribute(*path.attribute);
  return target;
}

}  // namespace tool
