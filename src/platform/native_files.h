// The platform's own byte-stream routines on ordinary files.  A file made
// by create is written to a temporary file beside the target; close renames
// it over the target only when every write succeeded, and discard removes
// it, so a failed save leaves the old file as it was.  No routine throws:
// running out of memory gives QUILLMAR_ERR_NO_MEMORY.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "quillmar.h"

namespace qm {

// A host's file-name field of 265 bytes: the name ends at its first NUL or
// with the field, trailing spaces trimmed; nothing past the field is read.
// *ended (when given) says whether a NUL ended it.  Empty for nullptr.
constexpr size_t kFileNameField = 265;
std::string_view file_name_field(const char* field, bool* ended = nullptr);

// The path in a file-name field.  A field without a NUL is a fixed-length
// field padded with spaces, so its last byte must be a space: a field that
// holds 265 other bytes names a file too long for it, and gives
// QUILLMAR_ERR_FILE_NAME.
uint32_t file_name_of(const char* field, std::string& path);

// A save's temporary is named after its target: "<target's name>.quillmar-"
// and six letters or digits, a pattern only this library writes.  The next
// save of the same target removes those that no running save holds (a
// killed save's).  A target's name too long to take the 16 more bytes (or
// UTF-16 units) within the 255 a name may have is cut to its first 239.
constexpr std::string_view kTempMark = ".quillmar-";
constexpr size_t kTempTag = 6;
constexpr size_t kLongestName = 255;
constexpr size_t kLongestStem = kLongestName - kTempMark.size() - kTempTag;

// The part of a target's name that begins its temporaries' names.
template <typename Char>
std::basic_string_view<Char> temporary_stem(std::basic_string_view<Char> target_name) {
  return target_name.substr(0, kLongestStem);
}

template <typename Char>
bool is_temporary_of(std::basic_string_view<Char> entry, std::basic_string_view<Char> target_name) {
  target_name = temporary_stem(target_name);
  if (entry.size() != target_name.size() + kTempMark.size() + kTempTag) return false;
  if (entry.substr(0, target_name.size()) != target_name) return false;
  for (size_t i = 0; i < kTempMark.size(); ++i)
    if (entry[target_name.size() + i] != static_cast<Char>(kTempMark[i])) return false;
  for (const Char c : entry.substr(entry.size() - kTempTag)) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return false;
  }
  return true;
}

// How the platform's routines read the bytes of a file name on Windows: in
// the process's ANSI code page (the 23 entries, as a host's own names are),
// or as UTF-8 (the extension entries).  Elsewhere a name is its bytes.  The
// form holds on the calling thread while a UnicodeFileNames lives.
bool file_names_are_utf8();
class UnicodeFileNames {
 public:
  UnicodeFileNames();
  ~UnicodeFileNames();
  UnicodeFileNames(const UnicodeFileNames&) = delete;
  UnicodeFileNames& operator=(const UnicodeFileNames&) = delete;

 private:
  bool before_;
};

uint32_t QUILLMAR_CALL native_create(const char* file_name, uint8_t* access, uint8_t* deny, uint8_t* device,
                                     uint32_t* handle_out);
uint32_t QUILLMAR_CALL native_open(const char* file_name, uint8_t* access, uint8_t* deny, uint8_t* device,
                                   uint32_t* handle_out);
uint32_t QUILLMAR_CALL native_close(uint32_t* handle);
// Ends a save that failed: the temporary is removed, the target untouched.
uint32_t QUILLMAR_CALL native_discard(uint32_t* handle);

uint32_t QUILLMAR_CALL native_read(uint32_t* handle, uint8_t* offset_be, uint8_t* count_be, uint8_t* flags,
                                   void* buffer);
uint32_t QUILLMAR_CALL native_write(uint32_t* handle, uint8_t* offset_be, uint8_t* count_be, uint8_t* flags,
                                    void* buffer);

// What each system does for create and open (native_files_posix.cpp,
// native_files_win.cpp); the routines above turn a std::bad_alloc from them
// into QUILLMAR_ERR_NO_MEMORY.
uint32_t create_file(const char* file_name, uint32_t* handle_out);
uint32_t open_file(const char* file_name, uint32_t* handle_out);

}  // namespace qm
