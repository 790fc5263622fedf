// Helpers shared by the tests.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "quillmar.h"

namespace qmtest {

// A text entry of a heap, read as a host reads it.
std::string heap_text(uint16_t heap, uint32_t offset);

// Runs `fn` on a thread whose stack is 1 MiB, as on Windows by default.
void on_small_stack(const std::function<void()>& fn);

// A scratch folder of this test's own, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

void write_file(const std::string& path, const std::string& bytes);
// The names in a folder, sorted.
std::vector<std::string> names_in(const std::string& dir);
std::string read_file(const std::string& path);

// A table case's description as a test's name: letters and digits, '_' for the rest.
std::string case_name(const char* what);

}  // namespace qmtest
