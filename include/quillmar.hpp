// quillmar for C++: a header-only layer over the C entries of quillmar.h.
//
// It adds no behaviour of its own: each method calls the one C entry named
// in its comment and hands back its result, so the C documentation holds for
// it word for word (including the registers the entries share: calls must not
// overlap, even on different trees).  What it adds is ownership: a Tree closes
// itself, and texts come back as std::string_view.
//
//   auto tree = quillmar::Tree::load("state.xml");
//   if (!tree) return 1;
//   for (quillmar::Node bp : tree.root().child("breakpoints").children())
//     std::cout << bp.attribute("line").value_or("?") << '\n';
//   tree.root().add_child("note", "saved");
//   tree.save("state.xml");
#ifndef QUILLMAR_HPP
#define QUILLMAR_HPP

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quillmar.h"

namespace quillmar {

enum class NodeType : uint8_t {
  element = QUILLMAR_ELEMENT,
  data = QUILLMAR_DATA,
  cdata = QUILLMAR_CDATA,
};

namespace detail {

// What a Tree owns: its handle and the texts read so far.  Text entries are
// never changed once stored (edits append new ones), so a text copied out
// by its offset stays right for the tree's life, and views of it stay valid
// until the tree is closed.  Nodes point here, so moving a Tree keeps them.
struct TreeState {
  uint32_t handle = 0;
  uint16_t text_heap = 0;
  std::unordered_map<uint32_t, std::string> texts;

  std::optional<std::string_view> text(uint32_t offset) {
    if (offset == 0) return std::nullopt;
    auto found = texts.find(offset);
    if (found == texts.end()) {
      uint8_t prefix[4];
      if (quillmar_heap_read(text_heap, offset, 4, prefix) != 0) return std::nullopt;
      const uint32_t length = prefix[0] | prefix[1] << 8 | prefix[2] << 16 | uint32_t{prefix[3]} << 24;
      std::string bytes(length, '\0');
      if (length != 0 && quillmar_heap_read(text_heap, offset + 4, length, bytes.data()) != 0) return std::nullopt;
      found = texts.emplace(offset, std::move(bytes)).first;
    }
    return std::string_view(found->second);
  }
};

// Names reach the C entries NUL-terminated.
class CName {
 public:
  explicit CName(std::string_view name) : text_(name) {}
  const char* c_str() const { return text_.c_str(); }

 private:
  std::string text_;
};

}  // namespace detail

class Node;

// The child elements of a node, for range-for: XMLCHILDELEMENT, then
// XMLNEXTELEMENT, passing over attributes and data.  On an element without
// child elements XMLCHILDELEMENT gives the element that follows it, which
// XMLNEXTELEMENT of the element gives too: begin() asks both, and when they
// agree the range is empty.
class Children {
 public:
  class iterator;
  iterator begin() const;
  iterator end() const;

 private:
  friend class Node;
  Children(detail::TreeState* tree, uint32_t parent) : tree_(tree), parent_(parent) {}
  detail::TreeState* tree_;
  uint32_t parent_;
};

// A node of a tree: its offset in the node heap.  Cheap to copy; valid while
// its tree is open.  A Node that names nothing (offset 0) is false, and every
// lookup through it gives nothing.
class Node {
 public:
  Node() = default;
  explicit operator bool() const { return offset_ != 0; }
  uint32_t offset() const { return offset_; }
  bool operator==(const Node& other) const { return tree_ == other.tree_ && offset_ == other.offset_; }
  bool operator!=(const Node& other) const { return !(*this == other); }

  // XMLGETELEMENTNAME: the element's name; empty for a data node or none.
  std::string name() const {
    if (!*this) return {};
    char out[QUILLMAR_NAME_MAX + 1];
    const uint32_t n = XMLGETELEMENTNAME(tree_->handle, offset_, out);
    return n == 0 ? std::string() : std::string(out, n - 1);
  }

  // XMLGETATTRIB: the value of the attribute `name`.
  std::optional<std::string_view> attribute(std::string_view name) const {
    if (!*this) return std::nullopt;
    return tree_->text(XMLGETATTRIB(tree_->handle, offset_, detail::CName(name).c_str()));
  }

  // XMLGETELTDATA: the text of the data child `name`.
  std::optional<std::string_view> data(std::string_view name) const {
    if (!*this) return std::nullopt;
    return tree_->text(XMLGETELTDATA(tree_->handle, offset_, detail::CName(name).c_str()));
  }

  // XMLGETELTDATA, then XMLGETNEXTELTDATA until it gives nothing: the texts
  // of a run of data children called `name`.
  std::vector<std::string_view> data_all(std::string_view name) const {
    std::vector<std::string_view> out;
    if (!*this) return out;
    uint32_t offset = XMLGETELTDATA(tree_->handle, offset_, detail::CName(name).c_str());
    while (offset != 0) {
      if (auto text = tree_->text(offset)) out.push_back(*text);
      offset = XMLGETNEXTELTDATA(tree_->handle);
    }
    return out;
  }

  // XMLGETCHILD: the first element called `name` below this one, depth
  // first (then among the elements that follow it).
  Node child(std::string_view name) const {
    return *this ? at(XMLGETCHILD(tree_->handle, offset_, detail::CName(name).c_str())) : Node();
  }
  // XMLGETELEMENT: the next node called `name` in this node's chain.
  Node next_named(std::string_view name) const {
    return *this ? at(XMLGETELEMENT(tree_->handle, offset_, detail::CName(name).c_str())) : Node();
  }
  // XMLCHILDELEMENT: the first child element.
  Node first_child() const { return *this ? at(XMLCHILDELEMENT(tree_->handle, offset_)) : Node(); }
  // XMLNEXTELEMENT: the next element in this node's chain.
  Node next() const { return *this ? at(XMLNEXTELEMENT(tree_->handle, offset_)) : Node(); }
  Children children() const { return Children(tree_, offset_); }

  // XMLADDATTRIBUTE: adds an attribute at the end of this element's chain.
  Node add_attribute(std::string_view name, std::string_view value) const {
    if (!*this) return Node();
    return at(XMLADDATTRIBUTE(tree_->handle, offset_, static_cast<uint32_t>(value.size()),
                              detail::CName(name).c_str(), value.data()));
  }
  // XMLADDCHILDELMNT: an element child with no content.
  Node add_child(std::string_view name) const { return add(XMLADDCHILDELMNT, NodeType::element, name, {}); }
  // XMLADDCHILDELMNT: a data (or CDATA) child holding `text`.
  Node add_child(std::string_view name, std::string_view text, NodeType type = NodeType::data) const {
    return add(XMLADDCHILDELMNT, type, name, text);
  }
  // XMLINSCHILDELMNT: as add_child, placed ahead of the other children.
  Node insert_child(std::string_view name) const { return add(XMLINSCHILDELMNT, NodeType::element, name, {}); }
  Node insert_child(std::string_view name, std::string_view text, NodeType type = NodeType::data) const {
    return add(XMLINSCHILDELMNT, type, name, text);
  }
  // XMLDELELEMENTS: unlinks the first run of children called `name` and
  // gives the node that followed the run: a false Node when nothing was
  // removed, and also when the run ended its chain.
  Node remove(std::string_view name) const {
    return *this ? at(XMLDELELEMENTS(tree_->handle, offset_, detail::CName(name).c_str())) : Node();
  }

 private:
  friend class Tree;
  friend class Children;
  using AddEntry = uint32_t(QUILLMAR_CALL*)(uint32_t, uint32_t, uint8_t, uint32_t, const char*, const void*);

  Node(detail::TreeState* tree, uint32_t offset) : tree_(tree), offset_(offset) {}
  Node at(uint32_t offset) const { return offset == 0 ? Node() : Node(tree_, offset); }
  Node add(AddEntry entry, NodeType type, std::string_view name, std::string_view text) const {
    if (!*this) return Node();
    return at(entry(tree_->handle, offset_, static_cast<uint8_t>(type), static_cast<uint32_t>(text.size()),
                    detail::CName(name).c_str(), text.data()));
  }

  detail::TreeState* tree_ = nullptr;
  uint32_t offset_ = 0;
};

class Children::iterator {
 public:
  using value_type = Node;
  using difference_type = std::ptrdiff_t;
  iterator() = default;
  Node operator*() const { return node_; }
  iterator& operator++() {
    node_ = node_.next();
    return *this;
  }
  iterator operator++(int) {
    iterator old = *this;
    ++*this;
    return old;
  }
  bool operator==(const iterator& other) const { return node_.offset() == other.node_.offset(); }
  bool operator!=(const iterator& other) const { return !(*this == other); }

 private:
  friend class Children;
  explicit iterator(Node node) : node_(node) {}
  Node node_;
};

inline Children::iterator Children::begin() const {
  if (tree_ == nullptr || parent_ == 0) return iterator();
  const uint32_t first = XMLCHILDELEMENT(tree_->handle, parent_);
  if (first == 0 || first == XMLNEXTELEMENT(tree_->handle, parent_)) return iterator();
  return iterator(Node(tree_, first));
}
inline Children::iterator Children::end() const { return iterator(); }

// An open tree, closed when the object goes.  Move-only.
class Tree {
 public:
  Tree() = default;
  Tree(Tree&&) noexcept = default;
  Tree& operator=(Tree&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  ~Tree() { close(); }

  // QUILLMAR: chooses the platform's own file routines ('n', the default) or
  // the host's ('y'); call it once before the first tree if you need 'y'.
  static void initialise(uint8_t flag = QUILLMAR_NO) { QUILLMAR(flag); }

  // XMLLOAD: the tree of a file; a false Tree when it cannot be loaded.
  static Tree load(const std::string& path) {
    uint16_t heap = 0;
    const uint32_t handle = XMLLOAD(path.c_str(), &heap);
    return Tree(handle, heap);
  }
  // XMLCREATE: a new empty tree (false when memory ran out).
  static Tree create() {
    uint16_t heap = 0;
    const uint32_t handle = XMLCREATE(&heap);
    return Tree(handle, heap);
  }

  explicit operator bool() const { return state_ && state_->handle != 0; }
  uint32_t handle() const { return state_ ? state_->handle : 0; }
  uint16_t text_heap() const { return state_ ? state_->text_heap : 0; }

  // The root element: the record at offset 1.  On a tree without nodes use
  // make_root first.
  Node root() const { return *this ? Node(state_.get(), 1) : Node(); }
  // XMLINSCHILDELMNT with node 0 on a tree without nodes: makes the root.
  Node make_root(std::string_view name) {
    if (!*this) return Node();
    const uint32_t offset =
        XMLINSCHILDELMNT(state_->handle, 0, QUILLMAR_ELEMENT, 0, detail::CName(name).c_str(), nullptr);
    return offset == 0 ? Node() : Node(state_.get(), offset);
  }

  // XMLSAVE: 0 on success, else the status of the file routine that failed.
  uint32_t save(const std::string& path) const {
    return *this ? XMLSAVE(path.c_str(), state_->handle) : QUILLMAR_ERR_NO_TREE;
  }
  // XMLSETUTF8: the next saves write UTF-8.
  uint32_t set_utf8() const { return *this ? XMLSETUTF8(state_->handle) : QUILLMAR_ERR_NO_TREE; }
  // XMLTRAVERSE: the record listing on standard output.
  uint32_t dump() const { return *this ? XMLTRAVERSE(state_->handle) : QUILLMAR_ERR_NO_TREE; }

  // XMLCLOSETREE; the Tree is false afterwards.  Views of its texts end here.
  uint32_t close() {
    if (!*this) return QUILLMAR_ERR_NO_TREE;
    const uint32_t status = XMLCLOSETREE(state_->handle);
    state_.reset();
    return status;
  }

 private:
  Tree(uint32_t handle, uint16_t heap) {
    if (handle == 0) return;
    try {
      state_ = std::make_unique<detail::TreeState>();
    } catch (...) {
      XMLCLOSETREE(handle);
      throw;
    }
    state_->handle = handle;
    state_->text_heap = heap;
  }
  std::unique_ptr<detail::TreeState> state_;
};

}  // namespace quillmar

#endif  // QUILLMAR_HPP
