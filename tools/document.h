// A document opened by the tool: its tree, its text heap, and the errors
// that end the program with a message.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

namespace tool {

// Exit statuses.
constexpr int kOk = 0;
constexpr int kNotFound = 1;
constexpr int kUsage = 2;

// Ends a command: what went wrong, and the exit status it gives.
struct Failure : std::runtime_error {
  Failure(int status_, const std::string& message) : std::runtime_error(message), status(status_) {}
  int status;
};

class Document {
 public:
  explicit Document(const std::string& file);  // loads it, or throws a Failure with status 2
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  uint32_t tree() const { return tree_; }
  // The bytes of the text entry at `offset`.
  std::string text(uint32_t offset) const;
  // Saves the tree to `file` (UTF-8 when asked), or throws a Failure.
  void save(const std::string& file, bool utf8 = false) const;

 private:
  uint32_t tree_ = 0;
  uint16_t heap_ = 0;
};

}  // namespace tool
