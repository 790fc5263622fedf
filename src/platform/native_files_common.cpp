#include <cstring>

#include "platform/native_files.h"

namespace qm {

std::string file_name_of(const char* field) {
  if (field == nullptr) return {};
  const void* nul = std::memchr(field, 0, kFileNameField);
  size_t length = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - field) : kFileNameField;
  while (length > 0 && field[length - 1] == ' ') --length;
  return std::string(field, length);
}

}  // namespace qm
