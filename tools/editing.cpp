// The commands that change a document and save it: set, add, ins, mv,
// rename and del.
#include <iostream>
#include <optional>

#include "commands.h"
#include "tree_path.h"

namespace tool {
namespace {

using quillmar::Node;
using quillmar::NodeType;

// An element without attributes and children: what a load makes of <p></p>,
// which a save writes for data with an empty text.
bool is_empty_element(Node node) {
  return node.type() == NodeType::element && node.attributes().empty() && node.children().empty();
}

// The nodes an edit works on: the first the path selects, or with --all every one.
std::vector<Node> targets(const Document& doc, const quillmar::Path& path, const Args& args) {
  // Without --all only the first node is kept. The list must not be empty here, as resize(1) would
  // then append a default Node instead of failing.
  std::vector<Node> found = select_all(doc, path);
  if (!args.has("--all")) found.resize(1);
  return found;
}

// The text of a new node: VALUE, or --text T.
std::optional<std::string> new_text(const Args& args, size_t word) {
  // An empty VALUE is still a text: "" gives an empty string, and only the absence of both forms
  // gives nullopt. The difference decides between a data node and an element in child_type.
  if (args.has_word(word) && args.has("--text")) throw usage_error("a VALUE or --text, not both");
  if (args.has_word(word)) return args.words[word];
  if (args.has("--text")) return args.options.at("--text");
  return std::nullopt;
}

// Without a text the node is an element and --cdata has no effect; an empty text already makes it
// data or CDATA.
NodeType child_type(const Args& args, const std::optional<std::string>& text) {
  if (!text) return NodeType::element;
  return args.has("--cdata") ? NodeType::cdata : NodeType::data;
}

// Gives a new node the attributes of --attr k=v, in their order.
void add_attributes(const Node& node, const Args& args) {
  for (const std::string& pair : args.attributes) {
    // The split is at the first equals sign: a=b=c gives the name a and the value b=c, and a=
    // gives an empty value. Without a sign the whole pair becomes the name, so npos must be
    // refused before equals + 1 is used below.
    const size_t equals = pair.find('=');
    const std::string name = pair.substr(0, equals);
    if (equals == std::string::npos || name.empty()) throw usage_error("--attr takes NAME=VALUE, not " + pair);
    if (node.attribute(name)) throw usage_error("--attr " + name + " given twice");
    if (!node.add_attribute(name, pair.substr(equals + 1))) throw Failure(kUsage, "cannot add attribute " + name);
  }
}

// The words in what finish the message after "the root element".
void refuse_root(const Document& doc, const Node& node, const std::string& what) {
  if (node == doc.root()) throw Failure(kUsage, "the root element " + what);
}

// Saves, then prints where the node placed stands now (unless the document
// itself went to standard output).
int save_and_tell(const Document& doc, const Args& args, const Node& placed) {
  // The path is worked out after the edit, so it tells the node's new place. A failed save throws
  // before anything is printed, and a document sent to standard output is not mixed with the path.
  const std::string at = path_of(doc, placed);
  doc.save(args.output());
  if (args.output() != "-") std::cout << at << '\n';
  return kOk;
}

}  // namespace

// Sets the value of what the path selects, or creates it when nothing matches. Edits are made in
// the loaded tree and saved once at the end, so a failure on a later node leaves the file without
// the earlier changes.
int run_set(const Args& args) {
  const quillmar::Path path = parse_path(args.words[1]);
  const std::string& value = args.words[2];
  const Document doc(args.file(), args.file_options());
  if (select(doc, path).empty()) {
    // Only a last step without predicates can be created.
    if (!path.steps().back().predicates.empty()) select_all(doc, path);  // throws, naming what is missing
    // What is not there yet is added: an attribute behind the others, a
    // data element ahead of the children.
    const NewNode where = new_node(doc, path);
    const Node added = where.attribute ? where.parent.add_attribute(where.name, value)
                                       : where.parent.insert_child(where.name, value, NodeType::data);
    if (!added) throw Failure(kUsage, "cannot set " + path.text());
    doc.save(args.output());
    return kOk;
  }
  for (const Node node : targets(doc, path, args)) {
    // The root is refused first, since an empty one would otherwise enter the next branch, which
    // needs a place beside the node.
    refuse_root(doc, node, "holds no text; set changes attributes and data");
    // This case must come before the refusal of elements: data saved with an empty text loads as
    // an element and has to stay settable. The new node goes in before the old one is removed,
    // because the old one supplies both name and position.
    if (is_empty_element(node)) {
      // It becomes a data element where it stands.
      if (!node.insert_before(node.name(), value, NodeType::data) || !node.remove())
        throw Failure(kUsage, "cannot set " + path.text());
    } else if (node.type() == NodeType::element) {
      throw Failure(kUsage, path_of(doc, node) + " is an element; set changes attributes and data");
    } else if (!node.set_value(value)) {
      throw Failure(kUsage, "cannot set " + path.text());
    }
  }
  doc.save(args.output());
  return kOk;
}

int run_add(const Args& args) {
  const quillmar::Path path = parse_path(args.words[1]);
  const std::optional<std::string> text = new_text(args, 2);
  const Document doc(args.file(), args.file_options());
  // Whether the path ends in an attribute or a child is decided here, and the two branches accept
  // different options.
  const NewNode where = new_node(doc, path);
  Node added;
  if (where.attribute) {
    if (!text) throw usage_error("an attribute needs a VALUE: " + path.text());
    if (!args.attributes.empty()) throw usage_error("an attribute takes no --attr");
    // Here add differs from set: an existing attribute is an error, not a value to replace.
    if (where.parent.attribute(where.name)) throw Failure(kUsage, path.text() + " exists already; set replaces its value");
    added = where.parent.add_attribute(where.name, *text);
  } else {
    const NodeType type = child_type(args, text);
    added = args.has("--first") ? where.parent.insert_child(where.name, text.value_or(""), type)
                                : where.parent.add_child(where.name, text.value_or(""), type);
    // Attributes are added only to a node that was made; a null one falls through to the common
    // failure below. A bad --attr throws after the node is in the tree, but before the save, so
    // the file does not get it.
    if (added) add_attributes(added, args);
  }
  if (!added) throw Failure(kUsage, "cannot add " + path.text());
  return save_and_tell(doc, args, added);
}

int run_ins(const Args& args) {
  const quillmar::Path path = parse_path(args.words[1]);
  const std::string& name = args.words[2];
  const std::optional<std::string> text = new_text(args, 3);
  const Document doc(args.file(), args.file_options());
  const Node beside = select_first(doc, path);
  refuse_root(doc, beside, "has no siblings");
  const bool after = args.has("--after");
  Node added;
  // @id names an attribute id, while a lone @ has no name behind it and is treated as a child's
  // name.
  if (name.size() > 1 && name[0] == '@') {
    if (!text) throw usage_error("an attribute needs a VALUE: " + name);
    if (beside.type() != NodeType::attribute) throw Failure(kUsage, "an attribute goes beside an attribute, not " + path.text());
    added = after ? beside.insert_after(name.substr(1), *text, NodeType::attribute)
                  : beside.insert_before(name.substr(1), *text, NodeType::attribute);
    if (!added) throw Failure(kUsage, "cannot add " + name + ": " + path_of(doc, parent_of(doc, beside)) + " has it");
  } else {
    if (beside.type() == NodeType::attribute) throw Failure(kUsage, "a child goes beside a child, not " + path.text());
    const NodeType type = child_type(args, text);
    added = after ? beside.insert_after(name, text.value_or(""), type) : beside.insert_before(name, text.value_or(""), type);
    if (added) add_attributes(added, args);
  }
  if (!added) throw Failure(kUsage, "cannot insert " + name);
  return save_and_tell(doc, args, added);
}

int run_mv(const Args& args) {
  const quillmar::Path path = parse_path(args.words[1]);
  const quillmar::Path to = parse_path(args.words[2]);
  const Document doc(args.file(), args.file_options());
  const Node node = select_first(doc, path);
  const Node target = select_first(doc, to);
  refuse_root(doc, node, "stays where it is");
  bool moved;
  // With --before the target is the future sibling and its parent receives the node; otherwise the
  // target itself becomes the parent.
  if (args.has("--before")) {
    moved = node.move(parent_of(doc, target), target);
  } else {
    // An attribute is let through, since a data element can carry attributes too; whether it fits
    // is then left to move.
    if (target.type() != NodeType::element && node.type() != NodeType::attribute)
      throw Failure(kUsage, to.text() + " holds text, not " + path.text());
    moved = node.move(target);
  }
  if (!moved) throw Failure(kUsage, "cannot move " + path.text() + (args.has("--before") ? " ahead of " : " into ") +
                                        to.text() + ": not below itself, attributes beside attributes, one of a name");
  // The same node is still valid after the move, and its path now gives the new place.
  return save_and_tell(doc, args, node);
}

int run_rename(const Args& args) {
  const quillmar::Path path = parse_path(args.words[1]);
  const std::string& name = args.words[2];
  // The limit counts bytes, not characters: 64 letters of two UTF-8 bytes each fill all 128.
  if (name.empty() || name.size() > QUILLMAR_NAME_MAX) throw usage_error("a name has 1 to 128 bytes");
  const Document doc(args.file(), args.file_options());
  // The first refused name ends the command before the save, so with --all the file gets every
  // rename or none.
  for (const Node node : targets(doc, path, args))
    if (!node.rename(name)) throw Failure(kUsage, "cannot rename " + path_of(doc, node) + ": its element has " + name);
  doc.save(args.output());
  return kOk;
}

int run_del(const Args& args) {
  const quillmar::Path path = parse_path(args.words[1]);
  const Document doc(args.file(), args.file_options());
  const std::vector<Node> doomed = targets(doc, path, args);
  std::vector<std::string> removed;  // where each stood, told once the file is saved
  // This pass only reads. Paths and texts are taken while all the doomed nodes still stand, as
  // removing one can shift the paths of its siblings, and a root among them is refused before
  // anything is removed.
  for (const Node node : doomed) {
    refuse_root(doc, node, "cannot be removed");
    std::string what = path_of(doc, node);
    if (node.type() != NodeType::element) what += ": " + one_line(node.text());
    removed.push_back(std::move(what));
  }
  for (const Node node : doomed)
    if (!node.remove()) throw Failure(kUsage, "cannot remove " + path.text());
  doc.save(args.output());
  for (const std::string& what : removed) std::cout << "removed " << what << '\n';
  return kOk;
}

}  // namespace tool
