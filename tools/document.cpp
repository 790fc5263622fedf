#include "document.h"

#include "quillmar.h"

namespace tool {

namespace {

// The library reads a file name from a field of 265 bytes.
void check_file_name(const std::string& file) {
  if (file.empty() || file.size() > 264 || file.find('\0') != std::string::npos)
    throw Failure(kUsage, "file names have 1 to 264 bytes: " + file);
}

}  // namespace

Document::Document(const std::string& file) {
  check_file_name(file);
  tree_ = XMLLOAD(file.c_str(), &heap_);
  if (tree_ == 0) throw Failure(kUsage, "cannot load " + file);
}

Document::~Document() { XMLCLOSETREE(tree_); }

std::string Document::text(uint32_t offset) const {
  uint8_t prefix[4];
  if (quillmar_heap_read(heap_, offset, 4, prefix) != 0) return {};
  const uint32_t length = prefix[0] | prefix[1] << 8 | prefix[2] << 16 | uint32_t{prefix[3]} << 24;
  std::string bytes(length, '\0');
  if (length != 0 && quillmar_heap_read(heap_, offset + 4, length, bytes.data()) != 0) return {};
  return bytes;
}

void Document::save(const std::string& file, bool utf8) const {
  check_file_name(file);
  if (utf8) XMLSETUTF8(tree_);
  const uint32_t status = XMLSAVE(file.c_str(), tree_);
  if (status != 0) throw Failure(kUsage, "cannot save " + file + " (status " + std::to_string(status) + ")");
}

}  // namespace tool
