/*
 * Holds the system-independent part of the native file routines: decoding a host's name field, the
 * thread's choice of name encoding, and the create and open entries, which turn std::bad_alloc
 * into a status.
 */
#include <cstring>
#include <new>

#include "platform/native_files.h"

namespace qm {

namespace {
thread_local bool utf8_names = false;
}  // namespace

bool file_names_are_utf8() { return utf8_names; }
// The former value is saved before the flag is set, so when nested objects end in reverse order,
// the outer one's setting returns.
UnicodeFileNames::UnicodeFileNames() : before_(utf8_names) { utf8_names = true; }
UnicodeFileNames::~UnicodeFileNames() { utf8_names = before_; }

std::string_view file_name_field(const char* field, bool* ended) {
  if (ended != nullptr) *ended = false;
  if (field == nullptr) return {};
  const void* nul = std::memchr(field, 0, kFileNameField);
  if (ended != nullptr) *ended = nul != nullptr;
  // "tree", two spaces and a NUL give 6 here, then 4 once the spaces are trimmed. The view
  // returned points into the caller's field and lives no longer than it.
  size_t length = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - field) : kFileNameField;
  while (length > 0 && field[length - 1] == ' ') --length;
  return {field, length};
}

uint32_t file_name_of(const char* field, std::string& path) {
  const std::string_view name = file_name_field(field);
  // Cleared first, so a refused name leaves an empty path. A null or blank field also gives an
  // empty path but returns 0, so callers must test for that themselves.
  path.clear();
  // Only a field of 265 bytes without a NUL and without a trailing space
  // keeps its whole length.
  if (name.size() == kFileNameField) return QUILLMAR_ERR_FILE_NAME;
  path.assign(name);
  return 0;
}

uint32_t QUILLMAR_CALL native_create(const char* file_name, uint8_t*, uint8_t*, uint8_t*, uint32_t* handle_out) {
  try {
    return create_file(file_name, handle_out);
  } catch (const std::bad_alloc&) {
    return QUILLMAR_ERR_NO_MEMORY;
  }
}

uint32_t QUILLMAR_CALL native_open(const char* file_name, uint8_t*, uint8_t*, uint8_t*, uint32_t* handle_out) {
  try {
    return open_file(file_name, handle_out);
  } catch (const std::bad_alloc&) {
    return QUILLMAR_ERR_NO_MEMORY;
  }
}

}  // namespace qm
