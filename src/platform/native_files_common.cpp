#include <cstring>

#include "platform/native_files.h"

namespace qm {

uint32_t file_name_of(const char* field, std::string& path) {
  path.clear();
  if (field == nullptr) return 0;
  const void* nul = std::memchr(field, 0, kFileNameField);
  size_t length = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - field) : kFileNameField;
  if (nul == nullptr && field[kFileNameField - 1] != ' ') return QUILLMAR_ERR_FILE_NAME;
  while (length > 0 && field[length - 1] == ' ') --length;
  path.assign(field, length);
  return 0;
}

}  // namespace qm
