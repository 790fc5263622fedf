/*
 * Turns a tree into bytes in memory and then puts them on standard output or into a file. A file
 * is never written in place: the bytes go to a temporary file beside the target, which takes the
 * target's name by a rename once it is flushed and closed. A failure at any step before that
 * leaves the old file as it was. Statuses are the library's error codes, with the reason passed
 * back beside them.
 */
#include "save_routines.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "command_line.h"

namespace tool {
namespace {

namespace fs = std::filesystem;

uint32_t failed(uint32_t status, std::string* reason, const std::string& why) {
  *reason = why;
  return status;
}

std::FILE* open_for_writing(const fs::path& path) {
#if defined(_WIN32)
  return _wfopen(path.c_str(), L"wb");  // the narrow form of the path is in the ANSI code page
#else
  return std::fopen(path.c_str(), "wb");
#endif
}

uint32_t write_beside(const std::string& bytes, fs::path target, std::string* reason) {
  std::error_code ec;
  if (fs::is_symlink(target, ec)) {
    // The rename would replace the link itself, so the file it leads to becomes the target.
    const fs::path real = fs::canonical(target, ec);
    if (!ec) target = real;
  }
  if (fs::is_directory(target, ec)) return failed(QUILLMAR_ERR_FILE_CREATE, reason, "it is a folder");
  if (fs::exists(target, ec) && !fs::is_regular_file(target, ec))
    return failed(QUILLMAR_ERR_FILE_CREATE, reason, "it is not a regular file");
  // The temporary file sits in the target's folder, because a rename cannot be relied on across
  // file systems.
  fs::path temp = target;
  temp += ".quillmar-" + std::to_string(std::random_device{}()) + ".tmp";
  std::FILE* file = open_for_writing(temp);
  if (file == nullptr) return failed(QUILLMAR_ERR_FILE_CREATE, reason, std::strerror(errno));
  uint32_t status = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
    status = failed(QUILLMAR_ERR_FILE_WRITE, reason, std::strerror(errno));
  // Flush and close are separate statements so that the file is closed even when the flush fails.
  const bool flushed = std::fflush(file) == 0;
  const bool closed = std::fclose(file) == 0;
  if (status == 0 && !(flushed && closed)) status = failed(QUILLMAR_ERR_FILE_CLOSE, reason, std::strerror(errno));
  if (status == 0 && fs::exists(target, ec)) fs::permissions(temp, fs::status(target, ec).permissions(), ec);
  if (status == 0) {
    fs::rename(temp, target, ec);
    if (ec) status = failed(QUILLMAR_ERR_FILE_CLOSE, reason, ec.message());
  }
  if (status != 0) fs::remove(temp, ec);
  return status;
}

}  // namespace

uint32_t save_through_memory(const quillmar::Tree& tree, const std::string& file, uint32_t flags,
                             std::string* reason) {
  uint32_t status = 0;
  const std::string bytes = tree.to_string(flags, &status);
  // The tree could not be written out, so no file has been touched and *reason is left as it was.
  if (status != 0) return status;
  if (!file.empty()) return write_beside(bytes, file_path(file), reason);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
  if (!written || std::fflush(stdout) != 0) return failed(QUILLMAR_ERR_FILE_WRITE, reason, std::strerror(errno));
  return 0;
}

}  // namespace tool
