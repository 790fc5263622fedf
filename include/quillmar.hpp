// quillmar for C++: a header-only layer over the C entries of quillmar.h
// (C++17 or newer).
//
// Each method calls the C entry named in its comment, so the C documentation
// holds for it (including the registers the entries share: calls must not
// overlap, even on different trees).  What it adds is ownership, types and
// UTF-8: a Tree closes itself, nodes are values, texts come back as
// std::string_view, and trees keep their documents' UTF-8 unless asked for
// the single-byte view of XMLLOAD.
//
//   auto tree = quillmar::Tree::load("state.xml");
//   if (!tree) { std::cerr << tree.error() << '\n'; return 1; }
//   quillmar::Node bps = tree.root().child("breakpoints");
//   for (quillmar::Node bp : bps.children("bp")) std::cout << bp.attribute("line").as_int() << '\n';
//   bps.child("bp", 2).attribute("line").set_value("90");
//   if (uint32_t status = tree.save("state.xml")) std::cerr << quillmar::save_error(status, "state.xml") << '\n';
#ifndef QUILLMAR_HPP
#define QUILLMAR_HPP

#include <charconv>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>
#if !(defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L)
#include <locale>
#include <sstream>
#endif

#include "quillmar.h"

namespace quillmar {

enum class NodeType : uint8_t {
  none = 0,  // a false Node
  attribute = QUILLMAR_ATTRIBUTE,
  element = QUILLMAR_ELEMENT,
  data = QUILLMAR_DATA,
  cdata = QUILLMAR_CDATA,
};

// How a tree holds its texts.  utf8: names, data and values as the document
// has them, saved back unconverted.  single_byte: converted to the library's
// single-byte set (Windows-1252) on load, as XMLLOAD does for its hosts.
enum class Encoding : uint8_t { utf8, single_byte };

namespace detail {

// What a Tree owns: its handle and the texts read so far.  Text entries are
// never changed once stored (edits append new ones), so a text copied out
// by its offset stays right for the tree's life, and views of it stay valid
// until the tree is closed.  Nodes point here, so moving a Tree keeps them.
struct TreeState {
  uint32_t handle = 0;
  uint16_t text_heap = 0;
  std::unordered_map<uint32_t, std::string> texts;

  // quillmar_copy_text, once per text entry.
  std::optional<std::string_view> text(uint32_t offset) {
    if (offset == 0) return std::nullopt;
    auto found = texts.find(offset);
    if (found == texts.end()) {
      const uint32_t length = quillmar_copy_text(handle, offset, nullptr, 0);
      std::string bytes(length, '\0');
      if (length != 0 && quillmar_copy_text(handle, offset, bytes.data(), length) != length) return std::nullopt;
      found = texts.emplace(offset, std::move(bytes)).first;
    }
    return std::string_view(found->second);
  }

  bool info(uint32_t node, quillmar_node& out) const { return quillmar_node_info(handle, node, &out) == 0; }
};

// Names reach the C entries NUL-terminated; one that holds a NUL would name
// another node there, so it names none.
class CName {
 public:
  explicit CName(std::string_view name) : text_(name), usable_(name.find('\0') == std::string_view::npos) {}
  explicit operator bool() const { return usable_; }
  const char* c_str() const { return text_.c_str(); }

 private:
  std::string text_;
  bool usable_;
};

// The library reads a file name from a field of 265 bytes.
inline bool usable_file_name(const std::string& path) {
  return !path.empty() && path.size() <= 264 && path.find('\0') == std::string::npos;
}

inline uint32_t flags_of(Encoding encoding) { return encoding == Encoding::utf8 ? QUILLMAR_UTF8_TREE : 0; }

// The white space XML allows around a value.
inline std::string_view trimmed(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\n";
  const size_t first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

// Drops a leading '+' that a digit follows; false for a sign after it.
inline bool drop_plus(std::string_view& s) {
  if (s.empty() || s[0] != '+') return true;
  s.remove_prefix(1);
  return s.empty() || s[0] != '-';
}

// A whole value as T: decimal with an optional sign, or hexadecimal after
// 0x; anything else, and a value out of T's range, gives `otherwise`.
template <typename T>
T parse_integer(std::string_view s, T otherwise) {
  static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>, "as_int reads into an integer type");
  s = trimmed(s);
  if (!drop_plus(s)) return otherwise;
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
    if (s[0] == '-' || s[0] == '+') return otherwise;
  }
  T value{};
  const char* end = s.data() + s.size();
  const auto [stop, error] = std::from_chars(s.data(), end, value, base);
  return error == std::errc() && stop == end && !s.empty() ? value : otherwise;
}

// A whole value as a double, read the same in every locale.
inline double parse_double(std::string_view s, double otherwise) {
  s = trimmed(s);
  if (!drop_plus(s) || s.empty()) return otherwise;
  double value = 0;
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
  const char* end = s.data() + s.size();
  const auto [stop, error] = std::from_chars(s.data(), end, value);
  return error == std::errc() && stop == end ? value : otherwise;
#else
  std::istringstream in{std::string(s)};
  in.imbue(std::locale::classic());
  in >> value;
  return !in.fail() && in.peek() == std::char_traits<char>::eof() ? value : otherwise;
#endif
}

}  // namespace detail

class Node;

// Some nodes of one chain, for range-for: the children of a node (its
// elements, data and CDATA elements, in order) or its attributes, all of
// them or those of one name.  Each step is one quillmar_node_info.  A node
// removed while the range is walked keeps its own next link, so a walk that
// removes the node it stands on goes on with the node after it.
class Nodes {
 public:
  class iterator;
  iterator begin() const;
  iterator end() const;
  bool empty() const;

 private:
  friend class Node;
  enum class Kind : uint8_t { children, attributes };
  Nodes(detail::TreeState* tree, uint32_t first, Kind kind, std::optional<std::string> name)
      : tree_(tree), first_(first), kind_(kind), name_(std::move(name)) {}

  detail::TreeState* tree_;
  uint32_t first_;
  Kind kind_;
  std::optional<std::string> name_;
};

// A node of a tree: its offset in the node heap.  Cheap to copy; valid while
// its tree is open.  A Node that names nothing (offset 0) is false, and every
// call through it gives nothing (a false Node, an empty text, false) without
// calling an entry.
class Node {
 public:
  Node() = default;
  explicit operator bool() const { return offset_ != 0; }
  uint32_t offset() const { return offset_; }
  bool operator==(const Node& other) const { return tree_ == other.tree_ && offset_ == other.offset_; }
  bool operator!=(const Node& other) const { return !(*this == other); }

  // quillmar_node_info: the node's type; none for a false Node.
  NodeType type() const {
    quillmar_node n;
    return read(n) ? static_cast<NodeType>(n.type) : NodeType::none;
  }
  // quillmar_node_info: the name of a node of any type.
  std::string name() const {
    quillmar_node n;
    return read(n) ? std::string(n.name, n.name_length) : std::string();
  }
  // The value of an attribute, the text of a data or CDATA element;
  // `otherwise` for an element and for a false Node.
  std::string_view text(std::string_view otherwise = {}) const {
    quillmar_node n;
    if (!read(n) || n.type == QUILLMAR_ELEMENT) return otherwise;
    return tree_->text(n.value).value_or(std::string_view());
  }
  // text() read whole as an integer: decimal with an optional sign, or
  // hexadecimal after 0x, white space around it allowed.  `otherwise` when
  // there is no text, it is not such a number, or it is out of T's range.
  template <typename T = int>
  T as_int(T otherwise = 0) const {
    return *this ? detail::parse_integer<T>(text(), otherwise) : otherwise;
  }
  // text() read whole as a decimal number ("2.5", "-1e3"), in any locale.
  double as_double(double otherwise = 0) const {
    return *this ? detail::parse_double(text(), otherwise) : otherwise;
  }

  // quillmar_find_child: the index-th (from 1) child called `name` in this
  // element's own chain: an element, a data or a CDATA element.
  Node child(std::string_view name, uint32_t index = 1) const {
    const detail::CName n(name);
    return *this && n ? at(quillmar_find_child(tree_->handle, offset_, n.c_str(), index)) : Node();
  }
  // quillmar_find_child without a name: the first child of any name.
  Node first_child() const { return *this ? at(quillmar_find_child(tree_->handle, offset_, nullptr, 1)) : Node(); }
  // quillmar_find_attribute: the attribute `name` of an element or of a data
  // or CDATA element.
  Node attribute(std::string_view name) const {
    const detail::CName n(name);
    return *this && n ? at(quillmar_find_attribute(tree_->handle, offset_, n.c_str())) : Node();
  }
  // The children of this element (none for other nodes), or those called `name`.
  Nodes children() const { return chain(Nodes::Kind::children, std::nullopt); }
  Nodes children(std::string_view name) const { return chain(Nodes::Kind::children, std::string(name)); }
  // The attributes of an element, wherever they stand in its chain, or of a
  // data or CDATA element.
  Nodes attributes() const { return chain(Nodes::Kind::attributes, std::nullopt); }

  // XMLGETCHILD: the first element called `name` in document order below
  // this one, and when there is none below it, after it (among the elements
  // that follow it in its chain and below them).  It reaches far: child()
  // is what finds this element's own children.
  Node find_next(std::string_view name) const {
    const detail::CName n(name);
    return *this && n ? at(XMLGETCHILD(tree_->handle, offset_, n.c_str())) : Node();
  }
  // XMLGETELTDATA: the text of the data child `name`, by that entry's rules
  // (the attributes come first, and the scan ends at the first child element).
  std::optional<std::string_view> data(std::string_view name) const {
    const detail::CName n(name);
    if (!*this || !n) return std::nullopt;
    return tree_->text(XMLGETELTDATA(tree_->handle, offset_, n.c_str()));
  }
  // XMLGETELTDATA, then XMLGETNEXTELTDATA until it gives nothing.
  std::vector<std::string_view> data_all(std::string_view name) const {
    std::vector<std::string_view> out;
    const detail::CName n(name);
    if (!*this || !n) return out;
    for (uint32_t text = XMLGETELTDATA(tree_->handle, offset_, n.c_str()); text != 0;
         text = XMLGETNEXTELTDATA(tree_->handle)) {
      if (auto found = tree_->text(text)) out.push_back(*found);
    }
    return out;
  }

  // quillmar_set_value: replaces the value of an attribute or the text of a
  // data or CDATA element.  False (nothing changed) for an element.
  bool set_value(std::string_view text) const {
    return *this && quillmar_set_value(tree_->handle, offset_, static_cast<uint32_t>(text.size()), text.data()) == 0;
  }
  // quillmar_remove: unlinks this node (an attribute, a data element, or an
  // element with everything below it) from its chain.  False for the root.
  bool remove() const { return *this && quillmar_remove(tree_->handle, offset_) == 0; }

  // XMLADDATTRIBUTE: adds an attribute at the end of this element's chain.
  // A false Node when the element has an attribute of the name already: a
  // second one would make the file unreadable to other programs.
  Node add_attribute(std::string_view name, std::string_view value) const {
    const detail::CName n(name);
    if (!*this || !n || attribute(name)) return Node();
    return at(XMLADDATTRIBUTE(tree_->handle, offset_, static_cast<uint32_t>(value.size()), n.c_str(), value.data()));
  }
  // The attribute's value replaced, or the attribute added: the attribute.
  Node set_attribute(std::string_view name, std::string_view value) const {
    const Node existing = attribute(name);
    if (!existing) return add_attribute(name, value);
    return existing.set_value(value) ? existing : Node();
  }
  // XMLADDCHILDELMNT: a child element with no content, or a data (or CDATA)
  // element holding `text`.  It goes behind the last node of the run of the
  // first element of its name below this one (which may stand in a child's
  // chain), else at the end of this element's chain.
  Node add_child(std::string_view name) const { return add(XMLADDCHILDELMNT, NodeType::element, name, {}); }
  Node add_child(std::string_view name, std::string_view text, NodeType type = NodeType::data) const {
    return add(XMLADDCHILDELMNT, type, name, text);
  }
  // XMLINSCHILDELMNT: as add_child, but where no element of the name is
  // below this one, ahead of the other children, behind the attributes.
  Node insert_child(std::string_view name) const { return add(XMLINSCHILDELMNT, NodeType::element, name, {}); }
  Node insert_child(std::string_view name, std::string_view text, NodeType type = NodeType::data) const {
    return add(XMLINSCHILDELMNT, type, name, text);
  }
  // XMLDELELEMENTS: unlinks the first run of elements called `name` found in
  // document order below this one and gives the node that followed the run:
  // a false Node when nothing was removed, and also when the run ended its
  // chain.
  Node remove_run(std::string_view name) const {
    const detail::CName n(name);
    return *this && n ? at(XMLDELELEMENTS(tree_->handle, offset_, n.c_str())) : Node();
  }

 private:
  friend class Tree;
  friend class Nodes;
  using AddEntry = uint32_t(QUILLMAR_CALL*)(uint32_t, uint32_t, uint8_t, uint32_t, const char*, const void*);

  Node(detail::TreeState* tree, uint32_t offset) : tree_(tree), offset_(offset) {}
  Node at(uint32_t offset) const { return offset == 0 ? Node() : Node(tree_, offset); }
  bool read(quillmar_node& n) const { return *this && tree_->info(offset_, n); }
  Node add(AddEntry entry, NodeType type, std::string_view name, std::string_view text) const {
    const detail::CName n(name);
    if (!*this || !n) return Node();
    return at(entry(tree_->handle, offset_, static_cast<uint8_t>(type), static_cast<uint32_t>(text.size()), n.c_str(),
                    text.data()));
  }
  Nodes chain(Nodes::Kind kind, std::optional<std::string> name) const {
    quillmar_node n;
    uint32_t first = 0;
    if (read(n)) first = n.type == QUILLMAR_ELEMENT ? n.value : kind == Nodes::Kind::attributes ? n.attributes : 0;
    return Nodes(tree_, first, kind, std::move(name));
  }

  detail::TreeState* tree_ = nullptr;
  uint32_t offset_ = 0;
};

class Nodes::iterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = Node;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = Node;

  iterator() = default;
  Node operator*() const { return Node(tree_, at_); }
  iterator& operator++() {
    quillmar_node n;
    at_ = tree_->info(at_, n) ? settle(n.next) : 0;
    return *this;
  }
  iterator operator++(int) {
    iterator old = *this;
    ++*this;
    return old;
  }
  bool operator==(const iterator& other) const { return at_ == other.at_; }
  bool operator!=(const iterator& other) const { return !(*this == other); }

 private:
  friend class Nodes;
  explicit iterator(const Nodes& range)
      : tree_(range.tree_), kind_(range.kind_), name_(range.name_), at_(tree_ ? settle(range.first_) : 0) {}

  // The first node at or after `at` in the chain that the range holds.
  uint32_t settle(uint32_t at) const {
    quillmar_node n;
    for (; at != 0 && tree_->info(at, n); at = n.next) {
      const bool attribute = n.type == QUILLMAR_ATTRIBUTE;
      if (attribute != (kind_ == Kind::attributes)) continue;
      if (!name_ || std::string_view(n.name, n.name_length) == *name_) return at;
    }
    return 0;
  }

  detail::TreeState* tree_ = nullptr;
  Kind kind_ = Kind::children;
  std::optional<std::string> name_;
  uint32_t at_ = 0;
};

inline Nodes::iterator Nodes::begin() const { return iterator(*this); }
inline Nodes::iterator Nodes::end() const { return iterator(); }
inline bool Nodes::empty() const { return begin() == end(); }

// An open tree, closed when the object goes.  Move-only.
class Tree {
 public:
  Tree() = default;
  Tree(Tree&&) noexcept = default;
  Tree& operator=(Tree&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
      error_ = std::move(other.error_);
    }
    return *this;
  }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  ~Tree() { close(); }

  // QUILLMAR: chooses the platform's own file routines ('n', the default) or
  // the host's ('y'); call it once before the first tree if you need 'y'.
  static void initialise(uint8_t flag = QUILLMAR_NO) { QUILLMAR(flag); }

  // quillmar_load: the tree of a file, in UTF-8 unless asked for the
  // single-byte view; a false Tree whose error() says why when it cannot be
  // loaded.
  static Tree load(const std::string& path, Encoding encoding = Encoding::utf8) {
    if (!detail::usable_file_name(path)) return failed("cannot load " + path + ": a file name has 1 to 264 bytes");
    uint16_t heap = 0;
    const uint32_t handle = quillmar_load(path.c_str(), &heap, detail::flags_of(encoding));
    if (handle == 0) return failed("cannot load " + path);
    return Tree(handle, heap);
  }
  // quillmar_create: a new empty tree; make_root gives it its root.
  static Tree create(Encoding encoding = Encoding::utf8) {
    uint16_t heap = 0;
    const uint32_t handle = quillmar_create(&heap, detail::flags_of(encoding));
    if (handle == 0) return failed("cannot create a tree: out of memory");
    return Tree(handle, heap);
  }

  explicit operator bool() const { return state_ && state_->handle != 0; }
  // Why load or create gave a false Tree; empty for an open tree.
  const std::string& error() const { return error_; }
  uint32_t handle() const { return state_ ? state_->handle : 0; }
  uint16_t text_heap() const { return state_ ? state_->text_heap : 0; }

  // The root element: the record at offset 1.  On a tree without nodes use
  // make_root first.
  Node root() const { return *this ? Node(state_.get(), 1) : Node(); }
  // XMLINSCHILDELMNT with node 0 on a tree without nodes: makes the root.
  Node make_root(std::string_view name) {
    const detail::CName n(name);
    if (!*this || !n) return Node();
    const uint32_t offset = XMLINSCHILDELMNT(state_->handle, 0, QUILLMAR_ELEMENT, 0, n.c_str(), nullptr);
    return offset == 0 ? Node() : Node(state_.get(), offset);
  }

  // XMLSAVE: 0 on success, else the status of what failed; save_error()
  // puts it in words.
  uint32_t save(const std::string& path) const {
    if (!*this) return QUILLMAR_ERR_NO_TREE;
    if (!detail::usable_file_name(path)) return QUILLMAR_ERR_FILE_NAME;
    return XMLSAVE(path.c_str(), state_->handle);
  }
  // XMLSETUTF8: the next saves of a single-byte tree write UTF-8.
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
    try {
      state_ = std::make_unique<detail::TreeState>();
    } catch (...) {
      XMLCLOSETREE(handle);
      throw;
    }
    state_->handle = handle;
    state_->text_heap = heap;
  }
  static Tree failed(std::string why) {
    Tree tree;
    tree.error_ = std::move(why);
    return tree;
  }

  std::unique_ptr<detail::TreeState> state_;
  std::string error_;
};

// What a failed save of `path` (a status from Tree::save) means, in words:
// "cannot create state.xml".  Empty for 0.
inline std::string save_error(uint32_t status, const std::string& path) {
  switch (status) {
    case 0: return {};
    case QUILLMAR_ERR_FILE_CREATE: return "cannot create " + path;
    case QUILLMAR_ERR_FILE_WRITE: return "cannot write " + path;
    case QUILLMAR_ERR_FILE_CLOSE: return "cannot finish writing " + path;
    case QUILLMAR_ERR_FILE_HANDLE: return "cannot write " + path + ": the file routines lost its handle";
    case QUILLMAR_ERR_FILE_NAME: return "cannot save " + path + ": a file name has 1 to 264 bytes";
    case QUILLMAR_ERR_EMPTY_TREE: return "cannot save " + path + ": the tree has no root element";
    case QUILLMAR_ERR_NO_MEMORY: return "cannot save " + path + ": out of memory";
    case QUILLMAR_ERR_NO_TREE: return "cannot save " + path + ": the tree is not open";
    case QUILLMAR_ERR_BUSY: return "cannot save " + path + ": another call of the library is running";
    default: break;
  }
  // A host's byte-stream routine failed with a status of its own.
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (uint32_t rest = status; rest != 0; rest >>= 4) hex.insert(hex.begin(), kHex[rest & 0xF]);
  return "cannot save " + path + ": a file routine failed with status 0x" + hex;
}

}  // namespace quillmar

#endif  // QUILLMAR_HPP
