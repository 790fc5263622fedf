// A document opened by the tool: its tree, how its files are read and
// written, and the errors that end a command with a message.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

#include "quillmar.hpp"

namespace tool {

// Exit statuses.
constexpr int kOk = 0;
constexpr int kNotFound = 1;
constexpr int kUsage = 2;

// Ends a command: what went wrong, and the exit status it gives.  A usage
// error is told with a pointer to the command's --help; a refusal with the
// lines that say why and a hint of what to do.
struct Failure : std::runtime_error {
  Failure(int status_, const std::string& message, bool usage_ = false)
      : std::runtime_error(message), status(status_), usage(usage_) {}
  int status;
  bool usage;
  std::vector<std::string> lines;  // told as they are, after the message
  std::string hint;                // told last, after the command's name
};

inline Failure usage_error(const std::string& message) { return Failure(kUsage, message, true); }

// How a command reads and writes its files.
struct FileOptions {
  bool single_byte = false;  // the library's single-byte view instead of UTF-8
  bool lf = false;           // LF line ends instead of CR LF
  bool utf8 = false;         // a single-byte tree saved as UTF-8
  bool force = false;        // rewrite FILE even when its save would drop what its tree does not keep
  bool reformat = false;     // the library's own layout instead of the file's as it was read
};

class Document {
 public:
  // Loads `file`, or throws a Failure with status 2.
  Document(const std::string& file, const FileOptions& options);

  quillmar::Node root() const { return tree_.root(); }
  const quillmar::Tree& tree() const { return tree_; }
  const std::string& file() const { return file_; }
  // Saves the tree to `file`, to standard output for "-", or throws a
  // Failure with status 2: as the file was read, with only the edits
  // changed, unless reformatting or the tree could not keep its file.  A
  // save in the library's layout that would replace the file the tree was
  // loaded from, when the tree does not keep all the file held, is refused
  // unless forced: the file would lose it.
  void save(const std::string& file) const;

  // The notes of the load as the tool shows them: "FILE:line:col: words".
  std::string note_line(const quillmar::LoadNote& note) const;

 private:
  bool is_loaded_file(const std::string& file) const;

  std::string file_;
  quillmar::Tree tree_;
  FileOptions options_;
};

}  // namespace tool
