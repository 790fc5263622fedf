// quillmar: looks into and edits XML files through the library.  Exit status
// 0 on success, 1 when nothing was found, 2 on a usage or file error or an
// edit refused, with one line on standard error (and a pointer to --help for
// a usage error).
#include <iostream>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "document.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace tool {
namespace {

// One row of the command table. The same row drives the parsing in parse_args, the usage line, the
// help text and the call from main, so a new option for a command has to be in its row before
// parse_args lets it through.
struct Command {
  const char* name;
  std::vector<const char*> words;     // FILE PATH ...
  // Counted from the end of words, so only trailing words can be optional: ins has four words and
  // one optional, which makes FILE PATH NAME the least it accepts. It must not exceed
  // words.size(), because the subtractions that use it are unsigned.
  size_t optional_words;              // how many of the last words may be left out
  // Options outside this list are refused, apart from --single-byte, which every command takes,
  // and those that writes brings with it.
  std::vector<const char*> flags;     // the command's own options
  bool writes;                        // takes -o OUT, --lf and --force
  const char* help;
  int (*run)(const Args& args);
};

// The table is built on the first call and lives until the program ends, which lets main keep a
// pointer to one of its rows.
const std::vector<Command>& commands() {
  static const std::vector<Command> table = {
      {"list", {"FILE", "PATH"}, 1, {}, false,
       "Lists the attributes and children of the element PATH (the root without PATH), one\n"
       "a line: @name and its value, a data element's name and text, an element's name\n"
       "and a slash. A name that several children share gets its index: bp[2].",
       run_list},
      {"get", {"FILE", "PATH"}, 0, {"--all"}, false,
       "Prints the value of the attribute or the text of the data element PATH selects\n"
       "first; with --all of every one it selects, one a line.",
       run_get},
      {"count", {"FILE", "PATH"}, 0, {}, false, "Prints how many nodes PATH selects (0 when none).", run_count},
      {"set", {"FILE", "PATH", "VALUE"}, 0, {"--all"}, true,
       "Replaces the value of the attribute or the text of the data element PATH selects\n"
       "first (with --all, of every one); when PATH selects nothing, adds the attribute,\n"
       "or the data element ahead of the parent's children.",
       run_set},
      {"add", {"FILE", "PATH", "VALUE"}, 1, {"--attr", "--text", "--cdata", "--first"}, true,
       "Adds attribute PATH/@name = VALUE (refused when it exists: set replaces), or the\n"
       "child PATH after the parent's last child: an element, with --attr NAME=VALUE for\n"
       "each attribute, or a data element holding VALUE or --text T (a CDATA section\n"
       "with --cdata). --first puts it ahead of the parent's children. Prints its path.",
       run_add},
      {"ins", {"FILE", "PATH", "NAME", "VALUE"}, 1, {"--after", "--attr", "--text", "--cdata"}, true,
       "Inserts a new node NAME ahead of the node PATH (behind it with --after): an\n"
       "element (--attr NAME=VALUE ...), a data element holding VALUE or --text T, or\n"
       "with NAME @name an attribute beside the attribute PATH. Prints its path.",
       run_ins},
      {"mv", {"FILE", "PATH", "TO"}, 0, {"--before"}, true,
       "Moves the node PATH, with all it holds, after the last child of the element TO;\n"
       "with --before ahead of the node TO. Prints its new path.",
       run_mv},
      {"rename", {"FILE", "PATH", "NAME"}, 0, {"--all"}, true,
       "Gives the node PATH selects first (with --all, every one) the name NAME.", run_rename},
      {"del", {"FILE", "PATH"}, 0, {"--all"}, true,
       "Removes the node PATH selects first, an attribute or a child with all it holds;\n"
       "with --all every one it selects. Tells what it removed.",
       run_del},
      {"fmt", {"FILE"}, 0, {"--utf8"}, true,
       "Loads FILE and writes it in the library's own layout, indented, to standard\n"
       "output or OUT. --utf8 saves a --single-byte tree as UTF-8 (a UTF-8 tree always is).",
       run_fmt},
      {"check", {"FILE"}, 0, {}, false,
       "Tells what the library's load of FILE does not keep as it was read (comments,\n"
       "text beside elements, unknown references, ...), one FILE:LINE:COLUMN: line\n"
       "each: what a save of the tree would not write back. Status 1 when there is\n"
       "any, 2 when FILE does not load.",
       run_check},
      {"dump", {"FILE"}, 0, {}, false, "Lists every node record of FILE's tree, one line a record.", run_dump},
  };
  return table;
}

// Options followed by a value of their own.
bool takes_value(const std::string& option) { return option == "--attr" || option == "--text"; }

// Builds the line from the same fields parse_args checks, so help and parsing agree. For list it
// gives "list FILE [PATH] [...]" without the last part, since that row has no flags and does not
// write.
std::string usage_of(const Command& c) {
  std::string out = c.name;
  for (size_t i = 0; i < c.words.size(); ++i) {
    // With the two words and one optional word of list, 2 - 1 = 1, so index 0 (FILE) is required
    // and index 1 (PATH) gets brackets.
    const bool optional = i >= c.words.size() - c.optional_words;
    out += optional ? std::string(" [") + c.words[i] + ']' : std::string(" ") + c.words[i];
  }
  for (const char* flag : c.flags) {
    const std::string f = flag;
    out += " [" + f + (f == "--attr" ? " NAME=VALUE ..." : takes_value(f) ? " T" : "") + ']';
  }
  // fmt is shown without --reformat because run_fmt turns that on itself; parse_args still accepts
  // the option there.
  if (c.writes) out += std::string(" [-o OUT]") + (std::string(c.name) == "fmt" ? "" : " [--reformat]") + " [--lf] [--force]";
  return out;
}

void print_help(std::ostream& out) {
  out << "usage: quillmar COMMAND ARGS\n\n";
  for (const Command& c : commands()) out << "  quillmar " << usage_of(c) << '\n';
  out << "  quillmar --version\n\n"
         "PATH selects nodes from the root: /state/breakpoints/bp[2]/@line, //bp[@file='a.c'],\n"
         "/state/*[last()], //window[title='Source'] (a part of XPath; see docs/tool.md).\n"
         "Texts are read and written as UTF-8; --single-byte reads them in the library's\n"
         "single-byte set (Windows-1252) instead. Edits save to FILE unless -o OUT (- for\n"
         "standard output) and change in it only what was edited; --reformat writes the\n"
         "library's own layout instead, as fmt does, where --lf ends lines with LF instead\n"
         "of CR LF. Such a save of a file whose tree does not keep all it held (see\n"
         "check), and an edit of a read-only FILE, are refused unless --force.\n"
         "quillmar COMMAND --help tells more. Exit status: 0 done, 1 not found, 2 usage\n"
         "or file error, or an edit refused.\n";
}

// A lone "-" is a word, not an option, because of the size test. The digit test looks at the
// second character only, so -1 and -1.5 are values while -.5 counts as an option and has to come
// after "--".
bool is_option(const std::string& word) {
  // A negative number is a value: set FILE PATH -1.
  return word.size() > 1 && word[0] == '-' && !(word[1] >= '0' && word[1] <= '9');
}

// Sorts the words after the command name into plain words, options and attributes, in any order on
// the line. Whatever does not fit the command's row is thrown as a usage error; whether a path or
// file makes sense is left to the run functions.
Args parse_args(const Command& c, const std::vector<std::string>& words) {
  Args out;
  bool options_end = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    // Once "--" has been seen every later word is plain, even a second "--", which is how a value
    // such as --all can be given to set.
    if (options_end || !is_option(w)) {
      out.words.push_back(w);
    } else if (w == "--") {
      options_end = true;
    } else if (w == "-o" && c.writes) {
      if (i + 1 == words.size()) throw usage_error("-o needs a file name");
      // The next word is taken without looking at it, so that "-o -" works; when -o is repeated
      // the last one holds.
      out.options["-o"] = words[++i];
    } else {
      // The options for writing are known only to commands that write, so "get FILE PATH --force"
      // ends as an unknown option instead of being ignored.
      bool known = w == "--single-byte" || ((w == "--lf" || w == "--force" || w == "--reformat") && c.writes);
      for (const char* flag : c.flags) known = known || w == flag;
      if (!known) throw usage_error("unknown option " + w);
      if (!takes_value(w)) {
        // Only the presence of the key matters for an option without a value, so the stored text
        // is empty.
        out.options[w] = "";
        continue;
      }
      if (i + 1 == words.size()) throw usage_error(w + " needs a value");
      // --attr may be repeated: attributes keeps each NAME=VALUE in the order given, while the
      // options entry below holds just the last one.
      if (w == "--attr") out.attributes.push_back(words[i + 1]);
      out.options[w] = words[++i];
    }
  }
  const size_t least = c.words.size() - c.optional_words;
  if (out.words.size() < least) {
    // Names each required word not given: "set a.xml" has one word of three and yields "missing
    // PATH VALUE".
    std::string missing = "missing";
    for (size_t i = out.words.size(); i < least; ++i) missing += std::string(" ") + c.words[i];
    throw usage_error(missing);
  }
  // The index equals the number of words the command knows, so it is the first surplus word that
  // gets named.
  if (out.words.size() > c.words.size()) throw usage_error("too many arguments: " + out.words[c.words.size()]);
  return out;
}

// Prints a failure in a fixed order, message, extra lines, hint, pointer to help, all on standard
// error so that piped output stays free of it. Returns the failure's status for main to exit with.
int fail(const std::string& where, const Failure& f) {
  std::cerr << where << ": " << f.what() << '\n';
  for (const std::string& line : f.lines) std::cerr << line << '\n';
  if (!f.hint.empty()) std::cerr << where << ": " << f.hint << '\n';
  if (f.usage) std::cerr << "Try '" << where << " --help'.\n";
  return f.status;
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
  std::vector<std::string> args = utf8_arguments(argc, argv);
  if (args.empty()) return fail("quillmar", usage_error("no command"));
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    print_help(std::cout);
    return kOk;
  }
  if (args[0] == "--version") {
    std::cout << "quillmar " << QUILLMAR_VERSION_STRING << '\n';
    return kOk;
  }
  const Command* command = nullptr;
  // The loop runs through the whole table and keeps the row that matched; names are unique in it,
  // so at most one does.
  for (const Command& c : commands()) command = args[0] == c.name ? &c : command;
  if (command == nullptr) return fail("quillmar", usage_error("unknown command " + args[0]));
  const std::string where = std::string("quillmar ") + command->name;
  // Drops the command name, so that words[0] is FILE for parse_args and the run functions.
  args.erase(args.begin());
  // Help is looked for before parsing, so "quillmar set --help" works although its required words
  // are missing. The search stops at "--", after which --help is a plain word.
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "--help" || a == "-h") {
      std::cout << "usage: quillmar " << usage_of(*command) << "\n\n" << command->help << '\n';
      return kOk;
    }
  }
  QUILLMAR(QUILLMAR_NO);
  try {
    // Parsing happens inside the try so that its usage errors are reported under the command's
    // name, as failures of the command itself are.
    return command->run(parse_args(*command, args));
  } catch (const Failure& f) {
    return fail(where, f);
  }
}
