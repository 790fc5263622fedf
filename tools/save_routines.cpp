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

// Where the one save in progress goes.
struct Output {
  std::FILE* file = nullptr;
  bool to_stdout = false;
  bool failed = false;
  fs::path target;  // the file replaced, a link's target for a link
  fs::path temp;    // written beside it first
  std::string reason;  // why the first routine that failed did
};
Output out;

// A failure of a routine, with the system's words for it.
uint32_t failed(uint32_t status, const std::string& reason) {
  if (out.reason.empty()) out.reason = reason;
  return status;
}

uint32_t failed(uint32_t status) { return failed(status, std::strerror(errno)); }

uint32_t load_be32(const uint8_t* b) {
  return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

uint32_t QUILLMAR_CALL create_routine(const char*, uint8_t*, uint8_t*, uint8_t*, uint32_t* handle_out) {
  *handle_out = 1;
  out.failed = false;
  if (out.to_stdout) {
    out.file = stdout;
    return 0;
  }
  std::error_code ec;
  if (fs::is_symlink(out.target, ec)) {
    const fs::path real = fs::canonical(out.target, ec);
    if (!ec) out.target = real;
  }
  if (fs::is_directory(out.target, ec)) return failed(QUILLMAR_ERR_FILE_CREATE, "it is a folder");
  if (fs::exists(out.target, ec) && !fs::is_regular_file(out.target, ec))
    return failed(QUILLMAR_ERR_FILE_CREATE, "it is not a regular file");
  out.temp = out.target;
  out.temp += ".quillmar-" + std::to_string(std::random_device{}()) + ".tmp";
#if defined(_WIN32)
  out.file = _wfopen(out.temp.c_str(), L"wb");  // the narrow form of the path is in the ANSI code page
#else
  out.file = std::fopen(out.temp.c_str(), "wb");
#endif
  return out.file != nullptr ? 0 : failed(QUILLMAR_ERR_FILE_CREATE);
}

uint32_t QUILLMAR_CALL write_routine(uint32_t*, uint8_t*, uint8_t* count_be, uint8_t*, void* buffer) {
  const char* bytes = static_cast<const char*>(buffer);
  const size_t count = load_be32(count_be);
  const bool written = std::fwrite(bytes, 1, count, out.file) == count;
  out.failed = out.failed || !written;
  return written ? 0 : failed(QUILLMAR_ERR_FILE_WRITE);
}

uint32_t QUILLMAR_CALL close_routine(uint32_t*) {
  if (out.to_stdout) return std::fflush(stdout) == 0 && !out.failed ? 0 : failed(QUILLMAR_ERR_FILE_CLOSE);
  bool ok = std::fflush(out.file) == 0 && !out.failed;
  if (!ok) failed(QUILLMAR_ERR_FILE_CLOSE);
  ok = std::fclose(out.file) == 0 && ok;
  if (!ok) failed(QUILLMAR_ERR_FILE_CLOSE);
  std::error_code ec;
  if (ok && fs::exists(out.target, ec)) fs::permissions(out.temp, fs::status(out.target, ec).permissions(), ec);
  if (ok) {
    fs::rename(out.temp, out.target, ec);
    ok = !ec;
    if (!ok) failed(QUILLMAR_ERR_FILE_CLOSE, ec.message());
  }
  if (!ok) fs::remove(out.temp, ec);
  return ok ? 0 : QUILLMAR_ERR_FILE_CLOSE;
}

// Hands the library a routine: QUILLMAR('y') finds it before any the
// process exports.
void hand_over(const char* name, void* routine) { quillmar_register_routine(name, routine); }

}  // namespace

uint32_t save_with_own_routines(const quillmar::Tree& tree, const std::string& file, uint32_t flags,
                                std::string* reason) {
  out = Output{};
  out.to_stdout = file.empty();
  out.target = file_path(file);
  hand_over("create-bs-file", reinterpret_cast<void*>(&create_routine));
  hand_over("write-bs-file", reinterpret_cast<void*>(&write_routine));
  hand_over("close-bs-file", reinterpret_cast<void*>(&close_routine));
  QUILLMAR(QUILLMAR_YES);
  const uint32_t status = tree.save(file.empty() ? "-" : file, flags);
  QUILLMAR(QUILLMAR_NO);
  if (status != 0) *reason = out.reason;
  return status;
}

}  // namespace tool
