// The platform's own byte-stream routines on ordinary files.  A file made
// by create is written to a temporary file beside the target; close renames
// it over the target only when every write succeeded, and discard removes
// it, so a failed save leaves the old file as it was.  No routine throws:
// running out of memory gives QUILLMAR_ERR_NO_MEMORY.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "quillmar.h"

namespace qm {

// The path in a file-name field of 265 bytes, trailing spaces trimmed.  It
// ends at the field's first NUL; a field without one is a fixed-length field
// padded with spaces, so its last byte must be a space: a field that holds
// 265 other bytes names a file too long for it, and gives
// QUILLMAR_ERR_FILE_NAME.  Nothing past the field is read.
constexpr size_t kFileNameField = 265;
uint32_t file_name_of(const char* field, std::string& path);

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
