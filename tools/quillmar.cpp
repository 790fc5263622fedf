// quillmar: looks into and edits XML state files through the library's
// public entries.  Exit status 0 on success, 1 when nothing was found, 2 on
// a usage or file error, with a message on standard error.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "document.h"
#include "quillmar.h"
#include "tree_path.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace tool {
namespace {

struct Command {
  const char* usage;
  const char* help;
  int (*run)(const std::vector<std::string>& args);
};

// The arguments of a command: the words, and the options it accepts.
struct Args {
  std::vector<std::string> words;
  std::map<std::string, std::string> options;  // "-o" -> OUT, "--utf8" -> ""

  bool has(const std::string& option) const { return options.count(option) != 0; }
};

Args parse_args(const std::vector<std::string>& args, const std::vector<std::string>& flags, bool takes_output) {
  Args out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-o" && takes_output) {
      if (i + 1 == args.size()) throw Failure(kUsage, "-o needs a file name");
      out.options["-o"] = args[++i];
    } else if (a.size() > 1 && a[0] == '-' && a != "--") {
      bool known = false;
      for (const std::string& f : flags) known = known || f == a;
      if (!known) throw Failure(kUsage, "unknown option " + a);
      out.options[a] = "";
    } else {
      out.words.push_back(a);
    }
  }
  return out;
}

void expect_words(const Args& a, size_t least, size_t most) {
  if (a.words.size() < least) throw Failure(kUsage, "missing arguments");
  if (a.words.size() > most) throw Failure(kUsage, "too many arguments: " + a.words[most]);
}

uint32_t element_or_fail(const Document& doc, const Path& path, size_t steps) {
  const std::vector<Step> leading(path.elements.begin(), path.elements.begin() + static_cast<long>(steps));
  const uint32_t node = find_element(doc.tree(), leading);
  if (node == 0) throw Failure(kNotFound, "no element " + path.text);
  return node;
}

// The element a path names when it ends in @name, else its last step's parent.
uint32_t owner_of(const Document& doc, const Path& path) {
  return element_or_fail(doc, path, path.has_attribute ? path.elements.size() : path.elements.size() - 1);
}

const Step& last_step(const Path& path) {
  if (path.elements.size() < 2) throw Failure(kUsage, "the path " + path.text + " names the root");
  return path.elements.back();
}

void save_edit(const Document& doc, const Args& a) {
  doc.save(a.has("-o") ? a.options.at("-o") : a.words[0]);
}

int run_dump(const std::vector<std::string>& args) {
  const Args a = parse_args(args, {}, false);
  expect_words(a, 1, 1);
  Document doc(a.words[0]);
  std::fflush(stdout);
  return XMLTRAVERSE(doc.tree()) == 0 ? kOk : kUsage;
}

int run_fmt(const std::vector<std::string>& args) {
  const Args a = parse_args(args, {"--utf8"}, true);
  expect_words(a, 1, 1);
  Document doc(a.words[0]);
  if (a.has("-o")) {
    doc.save(a.options.at("-o"), a.has("--utf8"));
    return kOk;
  }
  // To standard output, through a file of our own.
  std::error_code ec;
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path(ec) / ("quillmar-fmt-" + std::to_string(std::random_device{}()) + ".xml");
  if (ec) throw Failure(kUsage, "no folder for a scratch file");
  try {
    doc.save(scratch.string(), a.has("--utf8"));
  } catch (const Failure&) {
    std::filesystem::remove(scratch, ec);
    throw;
  }
  std::ifstream in(scratch, std::ios::binary);
  std::cout << in.rdbuf();
  in.close();
  std::filesystem::remove(scratch, ec);
  return kOk;
}

int run_get(const std::vector<std::string>& args) {
  const Args a = parse_args(args, {}, false);
  expect_words(a, 2, 2);
  const Path path = parse_path(a.words[1]);
  Document doc(a.words[0]);
  const uint32_t tree = doc.tree();
  if (path.has_attribute) {
    const uint32_t value = XMLGETATTRIB(tree, owner_of(doc, path), path.attribute.c_str());
    if (value == 0) throw Failure(kNotFound, "no attribute " + path.text);
    std::cout << doc.text(value) << '\n';
    return kOk;
  }
  const uint32_t parent = owner_of(doc, path);
  const Step& step = last_step(path);
  if (child_element(tree, parent, step.name, step.index) != 0)
    throw Failure(kNotFound, path.text + " is an element, which holds no data (an attribute is PATH/@name)");
  if (step.indexed) throw Failure(kUsage, "an index picks an element, not data: " + path.text);
  uint32_t value = XMLGETELTDATA(tree, parent, step.name.c_str());
  if (value == 0) throw Failure(kNotFound, "no data " + path.text);
  for (; value != 0; value = XMLGETNEXTELTDATA(tree)) std::cout << doc.text(value) << '\n';
  return kOk;
}

int run_set(const std::vector<std::string>& args) {
  const Args a = parse_args(args, {}, true);
  expect_words(a, 3, 3);
  const Path path = parse_path(a.words[1]);
  Document doc(a.words[0]);
  const std::string& value = a.words[2];
  const uint32_t tree = doc.tree();
  const uint32_t owner = owner_of(doc, path);
  const auto length = static_cast<uint32_t>(value.size());
  uint32_t added;
  if (path.has_attribute) {
    if (XMLGETATTRIB(tree, owner, path.attribute.c_str()) != 0)
      throw Failure(kUsage, path.text + " is set already; stored values are never changed");
    added = XMLADDATTRIBUTE(tree, owner, length, path.attribute.c_str(), value.data());
  } else {
    const Step& step = last_step(path);
    if (step.indexed) throw Failure(kUsage, "an index picks an element, not data: " + path.text);
    if (XMLGETELTDATA(tree, owner, step.name.c_str()) != 0 || child_element(tree, owner, step.name) != 0)
      throw Failure(kUsage, path.text + " is set already; stored values are never changed");
    added = XMLINSCHILDELMNT(tree, owner, QUILLMAR_DATA, length, step.name.c_str(), value.data());
  }
  if (added == 0) throw Failure(kUsage, "cannot set " + path.text);
  save_edit(doc, a);
  return kOk;
}

int run_add(const std::vector<std::string>& args) {
  const Args a = parse_args(args, {"--cdata", "--first"}, true);
  expect_words(a, 2, 3);
  const Path path = parse_path(a.words[1]);
  Document doc(a.words[0]);
  const bool has_value = a.words.size() == 3;
  const std::string value = has_value ? a.words[2] : std::string();
  const auto length = static_cast<uint32_t>(value.size());
  const uint32_t tree = doc.tree();
  const uint32_t owner = owner_of(doc, path);
  uint32_t added;
  if (path.has_attribute) {
    if (!has_value) throw Failure(kUsage, "an attribute needs a value");
    added = XMLADDATTRIBUTE(tree, owner, length, path.attribute.c_str(), value.data());
  } else {
    const Step& step = last_step(path);
    if (step.indexed) throw Failure(kUsage, "a new node takes no index: " + path.text);
    const uint8_t type = !has_value ? QUILLMAR_ELEMENT : a.has("--cdata") ? QUILLMAR_CDATA : QUILLMAR_DATA;
    const auto add = a.has("--first") ? XMLINSCHILDELMNT : XMLADDCHILDELMNT;
    added = add(tree, owner, type, length, step.name.c_str(), value.data());
  }
  if (added == 0) throw Failure(kUsage, "cannot add " + path.text);
  save_edit(doc, a);
  return kOk;
}

int run_del(const std::vector<std::string>& args) {
  const Args a = parse_args(args, {"--all"}, true);
  expect_words(a, 2, 2);
  const Path path = parse_path(a.words[1]);
  if (path.has_attribute) throw Failure(kUsage, "attributes cannot be removed, only elements");
  const Step& step = last_step(path);
  if (step.indexed) throw Failure(kUsage, "del removes the first run of a name and takes no index");
  Document doc(a.words[0]);
  const uint32_t tree = doc.tree();
  const uint32_t parent = owner_of(doc, path);
  const char* name = step.name.c_str();
  uint32_t runs = 0;
  for (;;) {
    // XMLDELELEMENTS gives 0 also when the run it removed ended the chain; the
    // element XMLGETCHILD finds first below the parent tells them apart.
    const uint32_t before = XMLGETCHILD(tree, parent, name);
    XMLDELELEMENTS(tree, parent, name);
    if (XMLGETCHILD(tree, parent, name) == before) break;
    ++runs;
    if (!a.has("--all")) break;
  }
  if (runs == 0) throw Failure(kNotFound, "no element " + path.text);
  save_edit(doc, a);
  return kOk;
}

const std::map<std::string, Command>& commands() {
  static const std::map<std::string, Command> table = {
      {"dump", {"dump FILE", "Lists every node record of FILE's tree, one line a record.", run_dump}},
      {"fmt",
       {"fmt FILE [-o OUT] [--utf8]",
        "Loads FILE and saves it indented, to OUT or to standard output; --utf8 writes UTF-8.", run_fmt}},
      {"get",
       {"get FILE PATH",
        "Prints the value of attribute PATH/@name, or the data of PATH, one line for each\n"
        "data element of that name in a row.",
        run_get}},
      {"set",
       {"set FILE PATH VALUE [-o OUT]",
        "Gives the element an attribute (PATH/@name) or data (PATH) it does not have yet;\n"
        "data goes behind the element's attributes, ahead of its children. Saves to FILE\n"
        "or OUT.",
        run_set}},
      {"add",
       {"add FILE PATH [VALUE] [--cdata] [--first] [-o OUT]",
        "Adds attribute PATH/@name = VALUE, data PATH = VALUE (a CDATA section with --cdata),\n"
        "or, without VALUE, an empty element PATH. A node goes behind the elements of its\n"
        "name below the parent, else last (--first: ahead of the parent's children).\n"
        "Saves to FILE or OUT.",
        run_add}},
      {"del",
       {"del FILE PATH [--all] [-o OUT]",
        "Removes the first run of elements named as PATH's last step below its parent\n"
        "(with the nodes of that name right behind them); --all removes every run.\n"
        "Saves to FILE or OUT.",
        run_del}},
  };
  return table;
}

void print_usage(std::ostream& out) {
  out << "usage: quillmar COMMAND ARGS\n\n";
  for (const auto& [name, command] : commands()) out << "  quillmar " << command.usage << '\n';
  out << "\nPATH names elements from the root, as /state/breakpoints/bp[2]/@line.\n"
         "quillmar COMMAND --help tells more. Exit status: 0 done, 1 nothing found,\n"
         "2 usage or file error.\n";
}

}  // namespace
}  // namespace tool

int main(int argc, char** argv) {
  using namespace tool;
#if defined(_WIN32)
  // Standard output gets the bytes as they are: a document's CR LF line
  // ends must not gain a second CR, and values print as on other systems.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    print_usage(std::cerr);
    return kUsage;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    print_usage(std::cout);
    return kOk;
  }
  const auto found = commands().find(args[0]);
  if (found == commands().end()) {
    std::cerr << "quillmar: unknown command " << args[0] << "\n";
    print_usage(std::cerr);
    return kUsage;
  }
  const Command& command = found->second;
  args.erase(args.begin());
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      std::cout << "usage: quillmar " << command.usage << "\n\n" << command.help << '\n';
      return kOk;
    }
  }
  QUILLMAR('n');
  try {
    return command.run(args);
  } catch (const Failure& f) {
    std::cerr << "quillmar " << found->first << ": " << f.what() << '\n';
    return f.status;
  }
}
