// A document opened by the tool: its tree, how its files are read and
// written, and the errors that end a command with a message.
#pragma once
#include <stdexcept>
#include <string>

#include "quillmar.hpp"

namespace tool {

// Exit statuses.
constexpr int kOk = 0;
constexpr int kNotFound = 1;
constexpr int kUsage = 2;

// Ends a command: what went wrong, and the exit status it gives.  A usage
// error is told with a pointer to the command's --help.
struct Failure : std::runtime_error {
  Failure(int status_, const std::string& message, bool usage_ = false)
      : std::runtime_error(message), status(status_), usage(usage_) {}
  int status;
  bool usage;
};

inline Failure usage_error(const std::string& message) { return Failure(kUsage, message, true); }

// How a command reads and writes its files.
struct FileOptions {
  bool single_byte = false;  // the library's single-byte view instead of UTF-8
  bool lf = false;           // LF line ends instead of CR LF
  bool utf8 = false;         // a single-byte tree saved as UTF-8
};

class Document {
 public:
  // Loads `file`, or throws a Failure with status 2.
  Document(const std::string& file, const FileOptions& options);

  quillmar::Node root() const { return tree_.root(); }
  const quillmar::Tree& tree() const { return tree_; }
  // Saves the tree to `file`, to standard output for "-", or throws a
  // Failure with status 2.
  void save(const std::string& file) const;

 private:
  quillmar::Tree tree_;
  FileOptions options_;
};

}  // namespace tool
