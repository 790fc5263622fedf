// quillmar for C++: paths that select nodes, a small part of XPath 1.0.
// Included by quillmar.hpp, which holds Node::select; the command-line tool
// selects with the same code.
//
//   /state/breakpoints/bp[2]/@line      a child of a name, the n-th of them, an attribute
//   //bp[@file='main.c']                 at any depth below the root, with an attribute of a value
//   /state/*[last()]                     any element, the last of them
//   //window[name='source'] //bp[@line] a child holding a text; an attribute that is there
//   /state/watches/watch[.='errno']      the node's own text
//
// A step is a name, * (any), or as the last step @name or @*.  / goes to the
// children, // to the children of the node and of everything below it; a
// path that starts with / or // starts at the tree (the root is the first
// step's match), any other at the node select is called on.  Predicates:
// [n] and [last()] count among the matches under one parent; [@k], [@k='v'],
// [name='v'], [.='v'] and [text()='v'] (single or double quotes) test a
// match; several filter in turn.  Matches come in document order, each once.
#ifndef QUILLMAR_PATH_HPP
#define QUILLMAR_PATH_HPP

#ifndef QUILLMAR_HPP
#error "include quillmar.hpp, which includes quillmar_path.hpp"
#endif

namespace quillmar {

struct PathPredicate {
  enum class Kind : uint8_t { position, last, has_attribute, attribute_is, child_is, text_is };
  Kind kind = Kind::position;
  uint32_t position = 0;  // [n]
  std::string name;       // @name, or a child's name
  std::string value;      // after =
};

struct PathStep {
  bool descendants = false;  // reached with //
  bool attribute = false;    // @name
  std::string name;          // "*" for any name
  std::vector<PathPredicate> predicates;
  std::string text;  // as written, without the / or // ahead of it: "bp[@file='main.c']"
};

namespace detail {

inline bool path_name_byte(char c) {
  return std::string_view("/[]@='\"()*! \t\r\n|,<>").find(c) == std::string_view::npos;
}

// Reads a path's text from left to right.
struct PathReader {
  std::string_view text;
  size_t at;

  bool peek(char c) const { return at < text.size() && text[at] == c; }
  bool take(std::string_view s) {
    if (text.substr(at, s.size()) != s) return false;
    at += s.size();
    return true;
  }
  void blanks() {
    while (peek(' ') || peek('\t')) ++at;
  }
  // A name: not starting as a number or "." would ("..", "1a" are none).
  std::string name() {
    const size_t from = at;
    if (at < text.size() && std::string_view(".-0123456789").find(text[at]) != std::string_view::npos) return {};
    while (at < text.size() && path_name_byte(text[at])) ++at;
    return std::string(text.substr(from, at - from));
  }
  const char* literal(std::string* out) {
    blanks();
    if (!peek('\'') && !peek('"')) return "a value is quoted: 'v' or \"v\"";
    const char quote = text[at++];
    const size_t end = text.find(quote, at);
    if (end == std::string_view::npos) return "a quote without its end";
    out->assign(text.substr(at, end - at));
    at = end + 1;
    return nullptr;
  }
  // What follows a [, up to its ]; nullptr, or why it is none of the subset's.
  const char* predicate(PathPredicate* p) {
    constexpr const char* kForms = "a predicate is [n], [last()], [@name], [@name='v'], [name='v'] or [.='v']";
    using Kind = PathPredicate::Kind;
    blanks();
    if (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      uint64_t n = 0;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9' && n <= 0xFFFFFFFFu) n = n * 10 + (text[at++] - '0');
      if (n == 0 || n > 0xFFFFFFFFu) return "a position counts from 1: [1], [2], ...";
      p->kind = Kind::position;
      p->position = static_cast<uint32_t>(n);
    } else if (take("last()")) {
      p->kind = Kind::last;
    } else {
      const bool attribute = take("@");
      const bool own_text = !attribute && (take("text()") || take("."));
      if (!own_text) {
        p->name = attribute && take("*") ? "*" : name();
        if (p->name.empty()) return kForms;
        if (p->name.size() > QUILLMAR_NAME_MAX) return "a name has at most 128 bytes";
      }
      blanks();
      if (take("=")) {
        if (p->name == "*") return "[@*] takes no value";
        if (const char* why = literal(&p->value)) return why;
        p->kind = attribute ? Kind::attribute_is : own_text ? Kind::text_is : Kind::child_is;
      } else if (attribute) {
        p->kind = Kind::has_attribute;
      } else {
        return kForms;
      }
    }
    blanks();
    return take("]") ? nullptr : "a [ without its ]";
  }
};

}  // namespace detail

class Path {
 public:
  // Reads a path; a false Path when it is no path of the subset, with
  // error() saying why ("bad path '/a[': a [ without its ]").
  static Path parse(std::string_view text) {
    Path path;
    path.text_ = std::string(text);
    detail::PathReader reader{text, 0};
    path.absolute_ = reader.peek('/');
    while (reader.at < text.size() || path.steps_.empty()) {
      PathStep step;
      if (reader.take("//")) {
        step.descendants = true;
      } else if (!reader.take("/") && !path.steps_.empty()) {
        return path.fail("a step follows / or //");
      }
      if (!path.steps_.empty() && path.steps_.back().attribute) return path.fail("only the last step can be @name");
      const size_t step_from = reader.at;
      step.attribute = reader.take("@");
      if (reader.take("*")) {
        step.name = "*";
      } else {
        step.name = reader.name();
        if (step.name.empty()) return path.fail(reader.at >= text.size() ? "a step's name is missing" : "a step is a name, * or @name");
        if (step.name.size() > QUILLMAR_NAME_MAX) return path.fail("a name has at most 128 bytes");
      }
      while (reader.take("[")) {
        PathPredicate p;
        if (const char* why = reader.predicate(&p)) return path.fail(why);
        if (step.attribute) return path.fail("an attribute step takes no predicate");
        step.predicates.push_back(std::move(p));
      }
      step.text.assign(text.substr(step_from, reader.at - step_from));
      path.steps_.push_back(std::move(step));
    }
    path.ok_ = true;
    return path;
  }

  explicit operator bool() const { return ok_; }
  const std::string& error() const { return error_; }
  const std::string& text() const { return text_; }
  bool absolute() const { return absolute_; }
  const std::vector<PathStep>& steps() const { return steps_; }

  // The nodes the first `count` steps select from `context` (all steps
  // without a count); nothing for a false Path or Node.
  std::vector<Node> select(const Node& context, size_t count = static_cast<size_t>(-1)) const;

 private:
  Path fail(const char* why) {
    ok_ = false;
    error_ = "bad path '" + text_ + "': " + why;
    steps_.clear();
    return std::move(*this);
  }

  std::string text_;
  std::string error_;
  bool ok_ = false;
  bool absolute_ = false;
  std::vector<PathStep> steps_;
};

namespace detail {

inline bool matches_name(const Node& node, const std::string& name) { return name == "*" || node.name() == name; }

// Whether a match passes a test that looks at it alone.
inline bool passes(const Node& node, const PathPredicate& p) {
  using Kind = PathPredicate::Kind;
  switch (p.kind) {
    case Kind::has_attribute: return p.name == "*" ? !node.attributes().empty() : static_cast<bool>(node.attribute(p.name));
    case Kind::attribute_is: {
      const Node a = node.attribute(p.name);
      return a && a.text() == p.value;
    }
    case Kind::child_is:
      for (const Node child : node.children(p.name))
        if (child.type() != NodeType::element && child.text() == p.value) return true;
      return false;
    case Kind::text_is: return node.type() != NodeType::element && node.text() == p.value;
    default: return true;
  }
}

// The matches of one step under one parent, its predicates applied in turn.
inline void step_matches(const Node& parent, const PathStep& step, std::vector<Node>& out) {
  std::vector<Node> found;
  if (step.attribute) {
    for (const Node a : parent.attributes())
      if (matches_name(a, step.name)) found.push_back(a);
  } else {
    for (const Node child : parent.children())
      if (matches_name(child, step.name)) found.push_back(child);
  }
  for (const PathPredicate& p : step.predicates) {
    std::vector<Node> kept;
    for (size_t i = 0; i < found.size(); ++i) {
      const bool keep = p.kind == PathPredicate::Kind::position ? i + 1 == p.position
                        : p.kind == PathPredicate::Kind::last   ? i + 1 == found.size()
                                                                 : passes(found[i], p);
      if (keep) kept.push_back(found[i]);
    }
    found = std::move(kept);
  }
  out.insert(out.end(), found.begin(), found.end());
}

// The node and everything below it that can have children, in document order.
inline std::vector<Node> with_descendants(const Node& node) {
  std::vector<Node> out, pending{node};
  while (!pending.empty()) {
    const Node at = pending.back();
    pending.pop_back();
    out.push_back(at);
    std::vector<Node> children;
    for (const Node child : at.children())
      if (child.type() == NodeType::element) children.push_back(child);
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
  return out;
}

}  // namespace detail

inline std::vector<Node> Path::select(const Node& context, size_t count) const {
  std::vector<Node> current;
  if (!ok_ || !context) return current;
  size_t first = 0;
  if (absolute_) {
    // The tree is the root's parent: the first step matches the root itself.
    const Node root = context.tree_root();
    const PathStep& step = steps_[0];
    if (!step.attribute && detail::matches_name(root, step.name)) {
      bool keep = true;  // the only child of the tree: first and last
      for (const PathPredicate& p : step.predicates)
        keep = keep && (p.kind == PathPredicate::Kind::position ? p.position == 1 : detail::passes(root, p));
      if (keep) current.push_back(root);
    }
    // //name also reaches the children of the root and of all below it.
    if (step.descendants)
      for (const Node& n : detail::with_descendants(root)) detail::step_matches(n, step, current);
    first = 1;
  } else {
    current.push_back(context);
  }
  for (size_t i = first; i < steps_.size() && i < count; ++i) {
    std::vector<Node> next;
    for (const Node& n : current) {
      if (steps_[i].descendants) {
        for (const Node& d : detail::with_descendants(n)) detail::step_matches(d, steps_[i], next);
      } else {
        detail::step_matches(n, steps_[i], next);
      }
    }
    // Each node once, where it first came.
    std::unordered_set<uint32_t> seen;
    current.clear();
    for (const Node& n : next)
      if (seen.insert(n.offset()).second) current.push_back(n);
  }
  return current;
}

inline std::vector<Node> Node::select(std::string_view path) const {
  const Path p = Path::parse(path);
  return p.select(*this);
}

inline Node Node::select_one(std::string_view path) const {
  const std::vector<Node> found = select(path);
  return found.empty() ? Node() : found.front();
}

}  // namespace quillmar

#endif  // QUILLMAR_PATH_HPP
