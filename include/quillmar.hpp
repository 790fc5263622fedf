// quillmar for C++: a header-only layer over the C entries of quillmar.h
// (C++17 or newer).
//
// Each method calls the C entry named in its comment, so the C documentation
// holds for it, registers included: each thread has its own, two threads
// may work on two trees at once, and a call on a tree another call is
// working on is refused (QUILLMAR_ERR_BUSY).  What it adds is ownership,
// types and UTF-8: a Tree closes itself, nodes are values, texts come back as
// std::string_view, and trees keep their documents' UTF-8 unless asked for
// the single-byte view of XMLLOAD.
//
//   auto tree = quillmar::Tree::load("state.xml");
//   if (!tree) { std::cerr << tree.error() << '\n'; return 1; }   // cannot open state.xml: ...
//   for (const quillmar::LoadNote& n : tree.report().notes()) std::cerr << n.place.line << ": " << n.message << '\n';
//   quillmar::Node bps = tree.root().child("breakpoints");
//   for (quillmar::Node bp : bps.children("bp")) std::cout << bp.attribute("line").as_int() << '\n';
//   bps.child("bp", 2).attribute("line").set_value("90");
//   for (quillmar::Node bp : tree.select("//bp[@file='main.c']")) bp.remove();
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
#include <unordered_set>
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

// What a Tree owns: its handle and the texts read so far, by their offset.
// A text entry changes only when a value replaced in its place (set_value)
// or a compaction moves texts: then the copies of what changed are
// forgotten, kept aside so that views of them stay valid until the tree is
// closed.  Nodes point here, so moving a Tree keeps them.
struct TreeState {
  using Texts = std::unordered_map<uint32_t, std::string>;
  uint32_t handle = 0;
  uint16_t text_heap = 0;
  Texts texts;
  std::vector<Texts::node_type> retired;

  void forget(uint32_t offset) {
    Texts::node_type copy = texts.extract(offset);
    if (!copy.empty()) retired.push_back(std::move(copy));
  }
  void forget_all() {
    while (!texts.empty()) forget(texts.begin()->first);
  }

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
    quillmar_node n;
    if (!read(n)) return false;
    const bool set = quillmar_set_value(tree_->handle, offset_, static_cast<uint32_t>(text.size()), text.data()) == 0;
    if (set && n.type != QUILLMAR_ELEMENT) tree_->forget(n.value);  // the new text may stand in its place
    return set;
  }
  // quillmar_remove: unlinks this node (an attribute, a data element, or an
  // element with everything below it) from its chain.  False for the root.
  bool remove() const { return *this && quillmar_remove(tree_->handle, offset_) == 0; }

  // quillmar_append_child: adds an attribute behind this element's (or data
  // element's) other attributes.  A false Node when it has an attribute of
  // the name already: a second one would make the file unreadable to other
  // programs.
  Node add_attribute(std::string_view name, std::string_view value) const {
    return add(quillmar_append_child_bytes, offset_, NodeType::attribute, name, value);
  }
  // The attribute's value replaced, or the attribute added: the attribute.
  Node set_attribute(std::string_view name, std::string_view value) const {
    const Node existing = attribute(name);
    if (!existing) return add_attribute(name, value);
    return existing.set_value(value) ? existing : Node();
  }
  // quillmar_append_child: a new last child of this element, with no
  // content, or a data (or CDATA) element holding `text`.
  Node add_child(std::string_view name) const { return add(quillmar_append_child_bytes, offset_, NodeType::element, name, {}); }
  Node add_child(std::string_view name, std::string_view text, NodeType type = NodeType::data) const {
    return add(quillmar_append_child_bytes, offset_, type, name, text);
  }
  // A new first child of this element: ahead of its other children, behind
  // its attributes.
  Node insert_child(std::string_view name) const { return insert_child(name, {}, NodeType::element); }
  Node insert_child(std::string_view name, std::string_view text, NodeType type = NodeType::data) const {
    const Node first = first_child();
    return first ? first.insert_before(name, text, type) : add_child(name, text, type);
  }
  // quillmar_insert_before / quillmar_insert_after: a new sibling right
  // ahead of or behind this node (an attribute beside an attribute, a child
  // beside a child).
  Node insert_before(std::string_view name, std::string_view text = {}, NodeType type = NodeType::element) const {
    return add(quillmar_insert_before_bytes, offset_, type, name, text);
  }
  Node insert_after(std::string_view name, std::string_view text = {}, NodeType type = NodeType::element) const {
    return add(quillmar_insert_after_bytes, offset_, type, name, text);
  }
  // quillmar_rename: another name for this node.
  bool rename(std::string_view name) const {
    const detail::CName n(name);
    return *this && n && quillmar_rename(tree_->handle, offset_, n.c_str()) == 0;
  }
  // quillmar_move: this node, with all below it, into the children (or the
  // attributes) of `parent`, ahead of `before`, or last.  Within its tree.
  bool move(const Node& parent) const { return move(parent, Node()); }
  bool move(const Node& parent, const Node& before) const {
    return *this && parent.tree_ == tree_ && (!before || before.tree_ == tree_) &&
           quillmar_move(tree_->handle, offset_, parent.offset_, before.offset_) == 0;
  }
  // quillmar_copy: a copy of this node and all below it into the children
  // (or the attributes) of `parent`, of this tree or another, ahead of
  // `before` or last.  The copy.
  Node copy(const Node& parent) const { return copy(parent, Node()); }
  Node copy(const Node& parent, const Node& before) const {
    if (!*this || !parent || (before && before.tree_ != parent.tree_)) return Node();
    const uint32_t at = quillmar_copy(tree_->handle, offset_, parent.tree_->handle, parent.offset_, before.offset_);
    return at == 0 ? Node() : Node(parent.tree_, at);
  }

  // The nodes a path selects from here (quillmar_path.hpp says which paths):
  // select("//bp[@file='main.c']"), select("watch[last()]").  Nothing for a
  // path of another form; Path::parse says what is wrong with it.
  std::vector<Node> select(std::string_view path) const;
  // The first of them, or a false Node.
  Node select_one(std::string_view path) const;
  // The root element of this node's tree.
  Node tree_root() const { return *this ? Node(tree_, 1) : Node(); }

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
  using AddEntry = uint32_t(QUILLMAR_CALL*)(uint32_t, uint32_t, uint8_t, const char*, uint32_t, const void*);

  Node(detail::TreeState* tree, uint32_t offset) : tree_(tree), offset_(offset) {}
  Node at(uint32_t offset) const { return offset == 0 ? Node() : Node(tree_, offset); }
  bool read(quillmar_node& n) const { return *this && tree_->info(offset_, n); }
  Node add(AddEntry entry, uint32_t node, NodeType type, std::string_view name, std::string_view text) const {
    const detail::CName n(name);
    if (!*this || !n) return Node();
    return at(entry(tree_->handle, node, static_cast<uint8_t>(type), n.c_str(), static_cast<uint32_t>(text.size()),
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

// What became of a load (quillmar_load_report's result).
enum class LoadResult : uint32_t {
  loaded = QUILLMAR_LOAD_OK,
  cannot_open = QUILLMAR_LOAD_OPEN,
  cannot_read = QUILLMAR_LOAD_READ,
  no_root = QUILLMAR_LOAD_NO_ROOT,
  out_of_memory = QUILLMAR_LOAD_NO_MEMORY,
  heap_limit = QUILLMAR_LOAD_HEAP_LIMIT,
  name_limit = QUILLMAR_LOAD_NAME_LIMIT,
  refused = QUILLMAR_LOAD_REFUSED,
  not_run = QUILLMAR_LOAD_NOT_RUN,
  unreadable_encoding = QUILLMAR_LOAD_ENCODING,
};

// What stands where a document that has no root should begin it.
enum class Found : uint32_t {
  none = 0,
  empty = QUILLMAR_FOUND_EMPTY,
  blank = QUILLMAR_FOUND_BLANK,
  prologue = QUILLMAR_FOUND_PROLOGUE,
  text = QUILLMAR_FOUND_TEXT,
  end_tag = QUILLMAR_FOUND_END_TAG,
  cdata = QUILLMAR_FOUND_CDATA,
  utf16 = QUILLMAR_FOUND_UTF16,
  nul = QUILLMAR_FOUND_NUL,
};

// What a tree does not keep as the document had it.
enum class NoteKind : uint32_t {
  mixed_text = QUILLMAR_NOTE_MIXED_TEXT,
  comment = QUILLMAR_NOTE_COMMENT,
  instruction = QUILLMAR_NOTE_INSTRUCTION,
  doctype = QUILLMAR_NOTE_DOCTYPE,
  reference = QUILLMAR_NOTE_REFERENCE,
  name_cut = QUILLMAR_NOTE_NAME_CUT,
  replaced = QUILLMAR_NOTE_REPLACED,
  encoding = QUILLMAR_NOTE_ENCODING,
  after_root = QUILLMAR_NOTE_AFTER_ROOT,
  cut_short = QUILLMAR_NOTE_CUT_SHORT,
  end_tag = QUILLMAR_NOTE_END_TAG,
  duplicate_attribute = QUILLMAR_NOTE_DUPLICATE_ATTRIBUTE,
  white_space = QUILLMAR_NOTE_WHITE_SPACE,
  tab = QUILLMAR_NOTE_TAB,
  cdata_moved = QUILLMAR_NOTE_CDATA_MOVED,
};

// A place in a document: line and column from 1 (characters in a document
// read as UTF-8), byte offset from 0.
struct Place {
  uint32_t line = 0;
  uint32_t column = 0;
  uint64_t offset = 0;
};

// One construct of the document that the tree does not keep as it was read.
struct LoadNote {
  NoteKind kind{};
  Place place;
  std::string detail;   // the construct as written, "<!-- saved -->"
  std::string message;  // "comment dropped: <!-- saved -->"
};

namespace detail {

// A text of quillmar_load_message or quillmar_status_text, whole.
template <typename Words>
std::string words_of(Words words) {
  std::string text(256, '\0');
  uint32_t length = words(&text[0], static_cast<uint32_t>(text.size()));
  if (length >= text.size()) {
    text.assign(length + 1, '\0');
    length = words(&text[0], static_cast<uint32_t>(text.size()));
  }
  text.resize(length < text.size() ? length : text.size() - 1);
  return text;
}

inline uint64_t offset_of(uint32_t low, uint32_t high) { return uint64_t{high} << 32 | low; }

}  // namespace detail

// What a load did: why it gave no tree, or what the tree it gave does not
// keep of the document (and a save would therefore not write back).
class LoadReport {
 public:
  LoadReport() = default;

  // The report of the library's last load (quillmar_load_report,
  // quillmar_load_note, quillmar_load_message).
  static LoadReport last() {
    LoadReport r;
    quillmar_report c{};
    if (quillmar_load_report(&c) != 0)
      return refused(QUILLMAR_ERR_BUSY, "cannot read the load report: another call of the library is running");
    r.result_ = static_cast<LoadResult>(c.result);
    r.status_ = c.status;
    r.system_error_ = c.system_error;
    r.found_ = static_cast<Found>(c.found);
    r.where_ = Place{c.line, c.column, detail::offset_of(c.offset, c.offset_high)};
    r.note_count_ = c.notes;
    r.message_ = detail::words_of([](char* b, uint32_t n) { return quillmar_load_message(0, b, n); });
    r.notes_.reserve(c.notes_kept);
    for (uint32_t i = 1; i <= c.notes_kept; ++i) {
      quillmar_note n{};
      if (quillmar_load_note(i, &n) == 0) break;
      LoadNote note;
      note.kind = static_cast<NoteKind>(n.kind);
      note.place = Place{n.line, n.column, detail::offset_of(n.offset, n.offset_high)};
      note.detail.assign(n.detail, n.detail_length);
      note.message = detail::words_of([i](char* b, uint32_t size) { return quillmar_load_message(i, b, size); });
      r.notes_.push_back(std::move(note));
    }
    return r;
  }
  // A load the C++ layer refused itself, or that could not begin.
  static LoadReport refused(uint32_t status, std::string message, LoadResult result = LoadResult::refused) {
    LoadReport r;
    r.result_ = result;
    r.status_ = status;
    r.message_ = std::move(message);
    return r;
  }

  LoadResult result() const { return result_; }
  bool loaded() const { return result_ == LoadResult::loaded; }
  // The failure in words, "cannot open state.xml: No such file or
  // directory"; empty for a load that gave a tree.
  const std::string& message() const { return message_; }
  // The status behind a failure (the file routine's, or the library's).
  uint32_t status() const { return status_; }
  // errno (GetLastError on Windows) of the platform's file routine that failed.
  uint32_t system_error() const { return system_error_; }
  // LoadResult::no_root: what stands where the root should begin, and where.
  Found found() const { return found_; }
  const Place& where() const { return where_; }
  // The notes kept: the first QUILLMAR_NOTES_MAX, in document order.
  const std::vector<LoadNote>& notes() const { return notes_; }
  // The notes in all; not 0 when a save would not write back the document
  // as it was read.
  uint32_t note_count() const { return note_count_; }
  bool lost_anything() const { return note_count_ != 0; }

 private:
  LoadResult result_ = LoadResult::not_run;
  uint32_t status_ = 0;
  uint32_t system_error_ = 0;
  Found found_ = Found::none;
  Place where_;
  uint32_t note_count_ = 0;
  std::string message_;
  std::vector<LoadNote> notes_;
};

// An open tree, closed when the object goes.  Move-only.
class Tree {
 public:
  Tree() = default;
  Tree(Tree&&) noexcept = default;
  Tree& operator=(Tree&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
      report_ = std::move(other.report_);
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
  // single-byte view, keeping the file's bytes (QUILLMAR_KEEP_SOURCE) unless
  // asked not to, so that save() changes in the file only what was edited.
  // A false Tree when it cannot be loaded: its report() and error() say
  // why.  A loaded tree's report() has the notes of what it does not keep
  // as a tree (and a save in the library's own layout would not write back).
  static Tree load(const std::string& path, Encoding encoding = Encoding::utf8, bool keep_source = true) {
    if (!detail::usable_file_name(path))
      return failed(LoadReport::refused(QUILLMAR_ERR_FILE_NAME,
                                        "cannot load " + path + ": a file name has 1 to 264 bytes and no NUL"));
    uint16_t heap = 0;
    const uint32_t flags = detail::flags_of(encoding) | (keep_source ? QUILLMAR_KEEP_SOURCE : 0u);
    const uint32_t handle = quillmar_load(path.c_str(), &heap, flags);
    LoadReport report = LoadReport::last();
    if (handle == 0) return failed(std::move(report));
    Tree tree(handle, heap);
    tree.report_ = std::move(report);
    return tree;
  }
  // quillmar_load_memory: the tree of a document in memory, as load.
  static Tree parse(std::string_view document, Encoding encoding = Encoding::utf8) {
    if (document.size() > 0xFFFFFFFFu)
      return failed(LoadReport::refused(QUILLMAR_ERR_LENGTH, "cannot parse a document of 4 GiB or more"));
    uint16_t heap = 0;
    const uint32_t handle = quillmar_load_memory(document.data(), static_cast<uint32_t>(document.size()), &heap,
                                                 detail::flags_of(encoding));
    LoadReport report = LoadReport::last();
    if (handle == 0) return failed(std::move(report));
    Tree tree(handle, heap);
    tree.report_ = std::move(report);
    return tree;
  }
  // quillmar_create: a new empty tree; make_root gives it its root.
  static Tree create(Encoding encoding = Encoding::utf8) {
    uint16_t heap = 0;
    const uint32_t handle = quillmar_create(&heap, detail::flags_of(encoding));
    if (handle == 0)
      return failed(LoadReport::refused(QUILLMAR_ERR_NO_MEMORY, "cannot create a tree: out of memory",
                                        LoadResult::out_of_memory));
    return Tree(handle, heap);
  }

  explicit operator bool() const { return state_ && state_->handle != 0; }
  // What the load that made this Tree did: why load gave a false Tree, or
  // the notes of what the tree does not keep.  LoadResult::not_run for a
  // tree that create made.
  const LoadReport& report() const { return report_; }
  // Why load or create gave a false Tree, in words; empty for an open tree.
  const std::string& error() const { return report_.message(); }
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

  // quillmar_save: 0 on success, else the status of what failed;
  // save_error() puts it in words.  By default a tree that kept its file
  // is written as that file, changed only where it was edited; flags 0
  // write the library's own layout, as XMLSAVE does (QUILLMAR_SAVE_LF and
  // QUILLMAR_SAVE_INDENT change it).
  uint32_t save(const std::string& path, uint32_t flags = QUILLMAR_SAVE_PRESERVE) const {
    if (!*this) return QUILLMAR_ERR_NO_TREE;
    if (!detail::usable_file_name(path)) return QUILLMAR_ERR_FILE_NAME;
    return quillmar_save(path.c_str(), state_->handle, flags);
  }
  // quillmar_preserves: save() writes the file as it was read, with only
  // the edits changed, and so loses none of what report() notes.
  bool preserves() const { return *this && quillmar_preserves(state_->handle) != 0; }
  // quillmar_save_memory: the document as save writes it, with the save
  // flags (QUILLMAR_SAVE_LF, QUILLMAR_SAVE_INDENT(n), ...); empty when it
  // cannot be written, with *status (when given) saying why.
  std::string to_string(uint32_t flags = 0, uint32_t* status = nullptr) const {
    void* bytes = nullptr;
    uint32_t size = 0;
    const uint32_t result = *this ? quillmar_save_memory(state_->handle, &bytes, &size, flags) : QUILLMAR_ERR_NO_TREE;
    if (status != nullptr) *status = result;
    if (result != 0) return std::string();
    std::unique_ptr<void, void (QUILLMAR_CALL*)(void*)> owned(bytes, quillmar_free);
    return std::string(static_cast<const char*>(bytes), size);
  }
  // quillmar_compact: drops the texts no node refers to any more.  Views of
  // texts read before stay valid.
  uint32_t compact() {
    if (!*this) return QUILLMAR_ERR_NO_TREE;
    state_->forget_all();
    return quillmar_compact(state_->handle);
  }
  // The nodes a path selects from the root (Node::select).
  std::vector<Node> select(std::string_view path) const { return root().select(path); }
  Node select_one(std::string_view path) const { return root().select_one(path); }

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
  static Tree failed(LoadReport why) {
    Tree tree;
    tree.report_ = std::move(why);
    return tree;
  }

  std::unique_ptr<detail::TreeState> state_;
  LoadReport report_;
};

// What a failed save of `path` (a status from Tree::save) means, in words,
// as quillmar_status_text puts it: "cannot create state.xml: Permission
// denied".  Empty for 0.
inline std::string save_error(uint32_t status, const std::string& path) {
  if (status == 0) return {};
  if (status == QUILLMAR_ERR_FILE_NAME || !detail::usable_file_name(path))
    return "cannot save " + path + ": a file name has 1 to 264 bytes and no NUL";
  return detail::words_of([&](char* b, uint32_t n) { return quillmar_status_text(status, path.c_str(), b, n); });
}

}  // namespace quillmar

#include "quillmar_path.hpp"

#endif  // QUILLMAR_HPP
