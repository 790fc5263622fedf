/*
 * Turns path text from the command line into nodes of a loaded document, and nodes back into
 * paths. Selecting is left to the library; the code here adds the search for the step that failed,
 * which it finds by selecting with ever longer beginnings of the path. Since a node does not know
 * its parent, the functions that need one walk down from the root, at a cost that grows with the
 * tree.
 */
#include "tree_path.h"

#include <cstdint>
#include <unordered_map>

namespace tool {

using quillmar::Node;
using quillmar::NodeType;

quillmar::Path parse_path(const std::string& text) {
  // A path starts at the root, with its leading / or without it.
  quillmar::Path path = quillmar::Path::parse(!text.empty() && text[0] != '/' ? '/' + text : text);
  if (!path) throw usage_error(path.error());
  return path;
}

// A count beyond the last step writes the whole path. Separators come from each step, so
// "//bp/@line" is given back with its double slash.
std::string shown(const quillmar::Path& path, size_t count) {
  std::string out;
  for (size_t i = 0; i < count && i < path.steps().size(); ++i) {
    const quillmar::PathStep& step = path.steps()[i];
    if (i != 0 || path.absolute() || step.descendants) out += step.descendants ? "//" : "/";
    out += step.text;
  }
  return out;
}

std::vector<Node> select(const Document& doc, const quillmar::Path& path, size_t count) {
  return path.select(doc.root(), count);
}

std::vector<Node> select_all(const Document& doc, const quillmar::Path& path) {
  std::vector<Node> found = select(doc, path);
  if (!found.empty()) return found;
  // The first step that finds nothing, said in its own words.
  const size_t count = path.steps().size();
  // For /state/breakpoints/bp[4] with three bp children, one and two steps select something and
  // three do not, so the message is "no bp[4] in /state/breakpoints".
  for (size_t i = 1; i <= count; ++i) {
    if (!select(doc, path, i).empty()) continue;
    const quillmar::PathStep& step = path.steps()[i - 1];
    if (i == 1 && path.absolute() && !step.descendants)
      throw Failure(kNotFound, "no " + shown(path, 1) + ": the root is " + doc.root().name());
    // The first step has no step before it that could hold text, hence the start value. For later
    // ones, if the nodes before it are all attributes or data elements, the message says so.
    bool any_element = i == 1;
    for (const Node n : select(doc, path, i - 1)) any_element = any_element || n.type() == NodeType::element;
    if (!any_element) throw Failure(kNotFound, shown(path, i - 1) + " holds text, not " + step.text);
    throw Failure(kNotFound, "no " + (step.attribute ? "attribute " + step.text : step.text) +
                                 (i == 1 ? std::string() : " in " + shown(path, i - 1)));
  }
  throw Failure(kNotFound, "nothing at " + path.text());
}

Node select_first(const Document& doc, const quillmar::Path& path, size_t count) {
  // The default count is larger than any path, so it takes the branch below with its fuller
  // messages.
  if (count < path.steps().size()) {
    const std::vector<Node> found = select(doc, path, count);
    if (!found.empty()) return found.front();
    throw Failure(kNotFound, "no " + shown(path, count));
  }
  return select_all(doc, path).front();
}

NewNode new_node(const Document& doc, const quillmar::Path& path) {
  const size_t count = path.steps().size();
  const quillmar::PathStep& last = path.steps().back();
  if (count == 1 || (count == 2 && last.descendants)) {
    // Called for its throw: a path that selects nothing ends as not found, before the message
    // about the root is reached.
    select_first(doc, path, count);
    throw Failure(kUsage, "a document has one root element, " + path.text() + " is it");
  }
  if (last.name == "*" || !last.predicates.empty() || last.descendants)
    throw usage_error("a new node's step is a name or @name: " + last.text);
  const std::vector<Node> parents = select(doc, path, count - 1);
  // If the parent's steps select nothing, neither does the whole path, so this call does throw.
  if (parents.empty()) select_all(doc, path);  // throws, naming what is missing
  if (parents.empty()) throw Failure(kNotFound, "no " + shown(path, count - 1));
  if (parents.size() > 1)
    throw Failure(kUsage, shown(path, count - 1) + " names " + std::to_string(parents.size()) +
                              " nodes; a new node goes into one");
  if (!last.attribute && parents[0].type() != NodeType::element)
    throw Failure(kNotFound, shown(path, count - 1) + " holds text, not " + last.text);
  return NewNode{parents[0], last.name, last.attribute};
}

// Searches from the root with a stack of its own instead of recursion, so deep trees do not use up
// the call stack. An attribute gives the element that carries it.
Node parent_of(const Document& doc, const Node& node) {
  std::vector<Node> pending{doc.root()};
  while (!pending.empty()) {
    const Node at = pending.back();
    pending.pop_back();
    for (const Node a : at.attributes())
      if (a == node) return at;
    for (const Node child : at.children()) {
      if (child == node) return at;
      pending.push_back(child);
    }
  }
  return Node();
}

std::string path_of(const Document& doc, const Node& node) {
  // Down from the root to the node, each node's parent kept on the way: a
  // node knows no parent.  Then up, a step for each.
  const Node root = doc.root();
  // Keyed by the node's offset, which stands for its identity within the tree.
  std::unordered_map<uint32_t, Node> parent;
  std::vector<Node> pending{root};
  std::string attribute;
  Node found;
  while (!pending.empty() && !found) {
    const Node at = pending.back();
    pending.pop_back();
    if (at == node) found = at;
    // For an attribute the walk up starts at its element, and the attribute's own step is appended
    // at the end.
    for (const Node a : at.attributes())
      if (a == node) found = at, attribute = "/@" + a.name();
    for (const Node child : at.children()) {
      parent.emplace(child.offset(), at);
      pending.push_back(child);
    }
  }
  if (!found) return {};
  std::vector<std::string> steps;
  // Each node on the way up was entered in parent before it was visited, so at() finds it; the
  // root has no entry and ends the loop.
  for (Node at = found; at != root; at = parent.at(at.offset())) {
    const std::string name = at.name();
    uint32_t index = 0, of = 0;
    for (const Node sibling : parent.at(at.offset()).children(name)) {
      ++of;
      if (sibling == at) index = of;
    }
    // The last step always says which it is; the others where they share their name.
    const bool last = steps.empty() && attribute.empty();
    // The second of three bp gives bp[2]. A lone title gives title[1] as the last step but plain
    // title further up or before an attribute.
    steps.push_back(of > 1 || last ? name + '[' + std::to_string(index) + ']' : name);
  }
  std::string out = '/' + root.name();
  for (auto step = steps.rbegin(); step != steps.rend(); ++step) out += '/' + *step;
  return out + attribute;
}

}  // namespace tool
