// The platform's byte-stream routines on POSIX file descriptors.
#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/bytes.h"
#include "platform/native_file_table.h"
#include "platform/native_files.h"

namespace qm {
namespace {

struct NativeFile {
  int fd = -1;
  bool writing = false;
  std::string target;  // the file a save replaces
  std::string temp;    // where the save is written until close
  WriteGather gather;
};

FileTable<NativeFile>& files() {
  static FileTable<NativeFile> table;
  return table;
}

bool write_all(int fd, const uint8_t* data, size_t length, uint64_t offset) {
  while (length > 0) {
    const ssize_t n = pwrite(fd, data, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n, length -= static_cast<size_t>(n), offset += static_cast<uint64_t>(n);
  }
  return true;
}

auto writer_of(const NativeFile& f) {
  return [fd = f.fd](const uint8_t* data, size_t length, uint64_t offset) {
    return write_all(fd, data, length, offset);
  };
}

}  // namespace

uint32_t QUILLMAR_CALL native_open(const char* file_name, uint8_t*, uint8_t*, uint8_t*, uint32_t* handle_out) {
  const std::string path = file_name_of(file_name);
  if (path.empty()) return QUILLMAR_ERR_FILE_OPEN;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return QUILLMAR_ERR_FILE_OPEN;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return QUILLMAR_ERR_FILE_OPEN;
  }
  auto file = std::make_unique<NativeFile>();
  file->fd = fd;
  *handle_out = files().add(std::move(file));
  return 0;
}

uint32_t QUILLMAR_CALL native_create(const char* file_name, uint8_t*, uint8_t*, uint8_t*, uint32_t* handle_out) {
  std::string path = file_name_of(file_name);
  if (path.empty() || path.back() == '/') return QUILLMAR_ERR_FILE_CREATE;
  struct stat st;
  const bool exists = ::stat(path.c_str(), &st) == 0;
  // Only a regular file is replaced: renaming over a device or a folder
  // would destroy it.  A symbolic link keeps pointing at the saved file.
  if (exists && !S_ISREG(st.st_mode)) return QUILLMAR_ERR_FILE_CREATE;
  if (exists) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return QUILLMAR_ERR_FILE_CREATE;
    path = resolved;
    std::free(resolved);
  }
  std::string temp = path + ".qm-XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return QUILLMAR_ERR_FILE_CREATE;
  // The replacement keeps the old file's permissions, or gets those of a new file.
  mode_t mode;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, mode);
  auto file = std::make_unique<NativeFile>();
  file->fd = fd;
  file->writing = true;
  file->target = path;
  file->temp = std::move(temp);
  *handle_out = files().add(std::move(file));
  return 0;
}

uint32_t QUILLMAR_CALL native_read(uint32_t* handle, uint8_t* offset_be, uint8_t* count_be, uint8_t* flags,
                                   void* buffer) {
  NativeFile* f = files().find(handle);
  if (f == nullptr || f->writing) return QUILLMAR_ERR_FILE_HANDLE;
  if (*flags == 128) {
    struct stat st;
    if (fstat(f->fd, &st) != 0) return QUILLMAR_ERR_FILE_READ;
    store_be64(offset_be, static_cast<uint64_t>(st.st_size));
    return 0;
  }
  uint64_t offset = load_be64(offset_be);
  size_t wanted = load_be32(count_be);
  auto* dst = static_cast<uint8_t*>(buffer);
  while (wanted > 0) {
    const ssize_t n = pread(f->fd, dst, wanted, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return QUILLMAR_ERR_FILE_READ;  // an error, or the file shrank under us
    dst += n, wanted -= static_cast<size_t>(n), offset += static_cast<uint64_t>(n);
  }
  return 0;
}

uint32_t QUILLMAR_CALL native_write(uint32_t* handle, uint8_t* offset_be, uint8_t* count_be, uint8_t*,
                                    void* buffer) {
  NativeFile* f = files().find(handle);
  if (f == nullptr || !f->writing) return QUILLMAR_ERR_FILE_HANDLE;
  return gathered_write(f->gather, offset_be, count_be, buffer, writer_of(*f));
}

uint32_t QUILLMAR_CALL native_close(uint32_t* handle) {
  NativeFile* f = files().find(handle);
  if (f == nullptr) return QUILLMAR_ERR_FILE_HANDLE;
  std::unique_ptr<NativeFile> file = files().take(*handle);
  if (!file->writing) return ::close(file->fd) == 0 ? 0 : QUILLMAR_ERR_FILE_CLOSE;
  bool ok = file->gather.flush(writer_of(*file)) && !file->gather.failed;
  ok = fsync(file->fd) == 0 && ok;
  ok = ::close(file->fd) == 0 && ok;
  // The file is on the disk before it replaces the target; the folder is
  // not synced, so a crash may leave the old file instead, whole.
  if (ok && std::rename(file->temp.c_str(), file->target.c_str()) == 0) return 0;
  ::unlink(file->temp.c_str());
  return file->gather.failed ? QUILLMAR_ERR_FILE_WRITE : QUILLMAR_ERR_FILE_CLOSE;
}

}  // namespace qm
#endif
