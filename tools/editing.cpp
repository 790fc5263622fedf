// The commands that change a document and save it: set, add and del.
#include <iostream>

#include "commands.h"
#include "tree_path.h"

namespace tool {
namespace {

using quillmar::Node;
using quillmar::NodeType;

// The element a new child goes into: the path's steps but the last, which
// names the child and takes no index.
Node parent_for_new(const Document& doc, const Path& path) {
  if (path.steps.size() == 1) {
    resolve(doc, path, 1);
    throw Failure(kUsage, "a document has one root element, " + path.shown() + " is it");
  }
  if (path.steps.back().indexed) throw usage_error("a new node takes no index: " + path.shown());
  return resolve_parent(doc, path);
}

// Adds a child to `parent` as the library places it, and makes sure it is
// the parent's own: the library puts a node behind the first element of its
// name found anywhere below the parent, which may be a grandchild.
Node add_child(Node parent, const Path& path, NodeType type, std::string_view text, bool first) {
  const std::string& name = path.steps.back().name;
  const Node added = first ? parent.insert_child(name, text, type) : parent.add_child(name, text, type);
  if (!added) throw Failure(kUsage, "cannot add " + path.shown());
  for (const Node child : parent.children(name))
    if (child == added) return added;
  throw Failure(kUsage, "cannot add " + path.shown() + ": the library would put it beside the " + name +
                            " elements deeper below " + path.shown(path.steps.size() - 1));
}

// An element without attributes and children: what a load makes of <p></p>,
// which a save writes for data with an empty text.
bool is_empty_element(Node node) {
  return node.type() == NodeType::element && node.attributes().empty() && node.children().empty();
}

}  // namespace

int run_set(const Args& args) {
  const Path path = parse_path(args.words[1]);
  const std::string& value = args.words[2];
  const Document doc(args.file(), args.file_options());
  if (path.attribute) {
    const Target target = resolve_attribute(doc, path);
    if (!target.owner.set_attribute(*path.attribute, value)) throw Failure(kUsage, "cannot set " + path.shown());
  } else if (path.steps.size() == 1) {
    resolve(doc, path, 1);
    throw Failure(kUsage, path.shown() + " is the root element; set changes attributes and data");
  } else {
    const Node parent = resolve_parent(doc, path);
    const Step& last = path.steps.back();
    const Node existing = parent.child(last.name, last.index);
    if (!existing) {
      if (last.indexed) throw Failure(kNotFound, "no " + last.shown() + " in " + path.shown(path.steps.size() - 1));
      add_child(parent, path, NodeType::data, value, true);
    } else if (is_empty_element(existing)) {
      // It becomes a data element where it stands: the new one goes behind it.
      add_child(parent, path, NodeType::data, value, true);
      existing.remove();
    } else if (existing.type() == NodeType::element) {
      throw Failure(kUsage, path.shown() + " is an element; set changes attributes and data");
    } else if (!existing.set_value(value)) {
      throw Failure(kUsage, "cannot set " + path.shown());
    }
  }
  doc.save(args.output());
  return kOk;
}

int run_add(const Args& args) {
  const Path path = parse_path(args.words[1]);
  const bool has_value = args.has_word(2);
  const std::string value = has_value ? args.words[2] : std::string();
  const Document doc(args.file(), args.file_options());
  if (path.attribute) {
    if (!has_value) throw usage_error("an attribute needs a VALUE: " + path.shown());
    const Target target = resolve_attribute(doc, path);
    if (target.attribute) throw Failure(kUsage, path.shown() + " exists already; set replaces its value");
    if (!target.owner.add_attribute(*path.attribute, value)) throw Failure(kUsage, "cannot add " + path.shown());
  } else {
    const NodeType type = !has_value ? NodeType::element : args.has("--cdata") ? NodeType::cdata : NodeType::data;
    add_child(parent_for_new(doc, path), path, type, value, args.has("--first"));
  }
  doc.save(args.output());
  return kOk;
}

int run_del(const Args& args) {
  const Path path = parse_path(args.words[1]);
  const Document doc(args.file(), args.file_options());
  std::vector<std::string> removed;  // told once the file is saved
  if (path.attribute) {
    if (args.has("--all")) throw usage_error("--all removes the children of a name, not attributes");
    const Target target = resolve_attribute(doc, path);
    if (!target.attribute) throw Failure(kNotFound, "no attribute @" + *path.attribute + " on " + path.shown(path.steps.size()));
    removed.push_back(path.shown() + ": " + one_line(target.attribute.text()));
    if (!target.attribute.remove()) throw Failure(kUsage, "cannot remove " + path.shown());
  } else {
    const size_t count = path.steps.size();
    if (count == 1) {
      resolve(doc, path, 1);
      throw Failure(kUsage, "the root element cannot be removed");
    }
    const Step& last = path.steps.back();
    if (last.indexed && args.has("--all")) throw usage_error("--all takes a path without an index: " + path.shown());
    const Node parent = resolve_parent(doc, path);
    // The children to remove, with their places among those of the name.
    std::vector<std::pair<Node, uint32_t>> doomed;
    uint32_t place = 0;
    for (const Node child : parent.children(last.name)) {
      ++place;
      if (args.has("--all") || place == last.index) doomed.emplace_back(child, place);
      if (!args.has("--all") && place == last.index) break;
    }
    if (doomed.empty()) throw Failure(kNotFound, "no " + last.shown() + " in " + path.shown(count - 1));
    for (const auto& [child, at] : doomed) {
      std::string what = path.shown(count - 1) + '/' + last.name + '[' + std::to_string(at) + ']';
      if (child.type() != NodeType::element) what += ": " + one_line(child.text());
      removed.push_back(std::move(what));
      if (!child.remove()) throw Failure(kUsage, "cannot remove " + path.shown());
    }
  }
  doc.save(args.output());
  for (const std::string& what : removed) std::cout << "removed " << what << '\n';
  return kOk;
}

}  // namespace tool
