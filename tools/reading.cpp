// The commands that only read: dump, list, get, and fmt, which writes what
// it read without changing it.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>

#include "commands.h"
#include "tree_path.h"

namespace tool {

using quillmar::Node;
using quillmar::NodeType;

// Keeps a value on one output line by escaping control bytes: a line feed becomes \n, byte 0x1B
// becomes \x1B. Bytes from 0x80 up pass unchanged, so UTF-8 sequences stay whole.
std::string one_line(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    // Where char is signed, a byte from 0x80 up would be negative and fall below 0x20, and so be
    // escaped by mistake.
    const auto byte = static_cast<unsigned char>(ch);
    if (byte >= 0x20 && byte != 0x7F) {
      out += ch;
    } else if (ch == '\n' || ch == '\t' || ch == '\r') {
      out += ch == '\n' ? "\\n" : ch == '\t' ? "\\t" : "\\r";
    } else {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

// The notes go to standard output, while the summary is thrown and reaches standard error through
// main, which also turns it into the exit status.
int run_check(const Args& args) {
  const Document doc(args.file(), args.file_options());
  const quillmar::LoadReport& report = doc.tree().report();
  for (const quillmar::LoadNote& note : report.notes()) std::cout << doc.note_line(note) << '\n';
  const uint32_t count = report.note_count();
  if (count == 0) return kOk;
  std::string summary = args.file() + ": " + std::to_string(count) + (count == 1 ? " construct is" : " constructs are") +
                        " not kept as read";
  // The report can count more notes than it stores, so the summary gives the full count and says
  // how many were listed.
  if (count > report.notes().size()) summary += " (the first " + std::to_string(report.notes().size()) + " listed)";
  throw Failure(kNotFound, summary);
}

int run_dump(const Args& args) {
  const Document doc(args.file(), args.file_options());
  std::fflush(stdout);  // the listing goes to standard output from the library
  return doc.tree().dump() == 0 ? kOk : kUsage;
}

int run_fmt(const Args& args) {
  FileOptions options = args.file_options();
  options.reformat = true;
  const Document doc(args.file(), options);
  // Without -o the result goes to standard output, so FILE is replaced only when it is named as
  // OUT.
  doc.save(args.has("-o") ? args.options.at("-o") : "-");
  return kOk;
}

int run_get(const Args& args) {
  // The path is parsed before the file is loaded, so a malformed path is reported even when FILE
  // cannot be read.
  const quillmar::Path path = parse_path(args.words[1]);
  const Document doc(args.file(), args.file_options());
  std::vector<Node> found = select_all(doc, path);
  // select_all throws instead of returning an empty list, so this can only shrink it.
  if (!args.has("--all")) found.resize(1);
  bool printed = false;
  for (const Node node : found) {
    // With --all, elements among the matches are passed over; the command fails only when nothing
    // but elements was found.
    if (node.type() == NodeType::element) continue;
    std::cout << node.text() << '\n';
    printed = true;
  }
  if (printed) return kOk;
  throw Failure(kNotFound, path.text() + (found.size() == 1 ? " is an element, which holds" : " names elements, which hold") +
                               " no text (list shows what an element holds)");
}

int run_count(const Args& args) {
  const quillmar::Path path = parse_path(args.words[1]);
  const Document doc(args.file(), args.file_options());
  // Uses select, not select_all, because finding nothing is an answer here: it prints 0 and
  // succeeds.
  std::cout << select(doc, path).size() << '\n';
  return kOk;
}

int run_list(const Args& args) {
  std::optional<quillmar::Path> path;
  if (args.has_word(1)) path = parse_path(args.words[1]);
  if (path && path->steps().back().attribute)
    throw usage_error("list shows what a node holds; get reads " + path->text());
  const Document doc(args.file(), args.file_options());
  const Node node = path ? select_first(doc, *path) : doc.root();

  // One line a node: its step, and the text of an attribute or data element.
  std::vector<std::pair<std::string, std::string>> lines;
  for (const Node attribute : node.attributes()) lines.emplace_back('@' + attribute.name(), one_line(attribute.text()));
  std::map<std::string, uint32_t> of_name;
  // Names are counted in a pass of their own, since the first of several bp children must already
  // be shown as bp[1].
  for (const Node child : node.children()) ++of_name[child.name()];
  std::map<std::string, uint32_t> seen;
  for (const Node child : node.children()) {
    const std::string name = child.name();
    std::string step = of_name[name] > 1 ? name + '[' + std::to_string(++seen[name]) + ']' : name;
    if (child.type() == NodeType::element) {
      lines.emplace_back(step + '/', "");
    } else {
      lines.emplace_back(std::move(step), one_line(child.text()));
    }
  }
  size_t width = 0;
  // Steps without text are left out of the width, so a long element name does not push the values
  // to the right.
  for (const auto& [step, text] : lines)
    if (!text.empty()) width = std::max(width, step.size());
  for (const auto& [step, text] : lines) {
    std::cout << step;
    // Two spaces follow the widest step: with a width of 5, "@id" is padded by 5 - 3 + 2 = 4.
    if (!text.empty()) std::cout << std::string(width - step.size() + 2, ' ') << text;
    std::cout << '\n';
  }
  return kOk;
}

}  // namespace tool
