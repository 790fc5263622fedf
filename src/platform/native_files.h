// The platform's own byte-stream routines on ordinary files.  A file made
// by create is written to a temporary file beside the target; close renames
// it over the target only when every write succeeded, so a failed save
// leaves the old file as it was.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "quillmar.h"

namespace qm {

// The path in a file-name field: it ends at the first NUL within 265 bytes,
// or at 265 bytes, with trailing spaces trimmed.
std::string file_name_of(const char* field);
constexpr size_t kFileNameField = 265;

uint32_t QUILLMAR_CALL native_create(const char* file_name, uint8_t* access, uint8_t* deny, uint8_t* device,
                                     uint32_t* handle_out);
uint32_t QUILLMAR_CALL native_open(const char* file_name, uint8_t* access, uint8_t* deny, uint8_t* device,
                                   uint32_t* handle_out);
uint32_t QUILLMAR_CALL native_close(uint32_t* handle);
uint32_t QUILLMAR_CALL native_read(uint32_t* handle, uint8_t* offset_be, uint8_t* count_be, uint8_t* flags,
                                   void* buffer);
uint32_t QUILLMAR_CALL native_write(uint32_t* handle, uint8_t* offset_be, uint8_t* count_be, uint8_t* flags,
                                    void* buffer);

}  // namespace qm
