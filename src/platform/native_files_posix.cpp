// The platform's byte-stream routines on POSIX file descriptors.
#if !defined(_WIN32)
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/random.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>
#include <string>

#include "platform/bytes.h"
#include "platform/faults.h"
#include "platform/native_file_table.h"
#include "platform/native_files.h"
#include "platform/system_error.h"

namespace qm {
namespace {

// An open file.  Destroying one that is still open closes it, and removes
// the temporary of a save that was not completed.
struct NativeFile {
  int fd = -1;
  bool writing = false;
  // The size the open looked at, answered to the first size query of a
  // read (which follows the open at once) without asking again; -1 after.
  int64_t size_at_open = -1;
  std::string target;  // the file a save replaces
  std::string folder;  // the folder that holds it
  std::string temp;    // where the save is written until close
  WriteGather gather;

  NativeFile() = default;
  NativeFile(const NativeFile&) = delete;
  NativeFile& operator=(const NativeFile&) = delete;
  ~NativeFile() {
    if (fd >= 0) ::close(fd);
    if (!temp.empty()) ::unlink(temp.c_str());
  }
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

// stat, lstat or fstat as `call` makes it, asked again while a signal
// interrupts it.  The test build can make one fail.
template <typename Call>
int stat_retrying(Call call) {
  for (;;) {
    int result;
    if (fault_hit(Fault::kStatInterrupted)) {
      errno = EINTR, result = -1;
    } else if (fault_hit(Fault::kStatFails)) {
      errno = EIO, result = -1;
    } else {
      result = call();
    }
    if (result == 0 || errno != EINTR) return result;
  }
}
int stat_of(const std::string& path, struct stat& st) {
  return stat_retrying([&] { return ::stat(path.c_str(), &st); });
}
int lstat_of(const std::string& path, struct stat& st) {
  return stat_retrying([&] { return ::lstat(path.c_str(), &st); });
}
int fstat_of(int fd, struct stat& st) {
  return stat_retrying([&] { return ::fstat(fd, &st); });
}

// Whether a failed stat of a path says that nothing is there, rather than
// that the path could not be looked at.
bool nothing_there() { return errno == ENOENT; }

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Where a save to `path` goes when stat finds no file there.  A dangling
// symbolic link is followed, link by link, to the name at its end, where
// the save makes the file.  kLinks for a loop or a chain of 40 links,
// kSystem (errno) when a link cannot be looked at: the save then fails
// rather than put a file in the link's place.
FileReason follow_dangling_links(std::string& path) {
  for (int links = 0; links < 40; ++links) {
    struct stat st;
    if (lstat_of(path, st) != 0) return nothing_there() ? FileReason::kNone : FileReason::kSystem;
    if (!S_ISLNK(st.st_mode)) return FileReason::kNone;
    std::string leads_to(st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 256, '\0');
    ssize_t n;
    while ((n = readlink(path.c_str(), leads_to.data(), leads_to.size())) >= static_cast<ssize_t>(leads_to.size()))
      leads_to.resize(leads_to.size() * 2);
    if (n < 0) return FileReason::kSystem;
    if (n == 0) return FileReason::kLinks;
    leads_to.resize(static_cast<size_t>(n));
    path = leads_to.front() == '/' ? leads_to : folder_of(path) + "/" + leads_to;
  }
  return FileReason::kLinks;
}

std::string_view name_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
}

// The name of a temporary of `target`, its last kTempTag bytes left for
// the tag (put_tag).
std::string temporary_pattern(const std::string& target) {
  const std::string_view name = name_of(target);
  std::string pattern = target.substr(0, target.size() - name.size());
  pattern += temporary_stem(name);
  pattern += kTempMark;
  return pattern.append(kTempTag, 'X');
}

uint64_t tag_seed() {
  uint64_t seed = 0;
#if defined(__linux__)
  if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof seed)) return seed;
#endif
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
         reinterpret_cast<uintptr_t>(&seed);
}

// Each thread's sequence of tags, seeded at its first save and again in a
// forked child, which would otherwise go on with its parent's sequence.
struct TagSequence {
  uint64_t next = 0;
  bool seeded = false;
};
thread_local TagSequence tags;
void reseed_tags() { tags.seeded = false; }

// Six letters or digits in place of the pattern's last six bytes: another
// tag at each call, on every thread and in every process.
void put_tag(std::string& pattern) {
  static constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  static const bool reseeded_in_children = (pthread_atfork(nullptr, nullptr, reseed_tags), true);
  (void)reseeded_in_children;
  if (!tags.seeded) tags.next = tag_seed(), tags.seeded = true;
  tags.next += 0x9E3779B97F4A7C15ull;
  uint64_t z = tags.next;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  for (size_t i = pattern.size() - kTempTag; i < pattern.size(); ++i, z /= 62) pattern[i] = kAlphabet[z % 62];
}

// Removes the temporaries that saves of `target` left when they were
// killed.  A running save holds a lock on its temporary (see
// create_temporary); a killed one's lock went with its process.
void remove_stale_temporaries(const std::string& folder, const std::string& target) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  const int dir_fd = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    if (!is_temporary_of<char>(entry->d_name, name_of(target))) continue;
    const int fd = openat(dir_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    if (fstat_of(fd, st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0) {
      unlinkat(dir_fd, entry->d_name, 0);
    }
    ::close(fd);
  }
  closedir(dir);
}

// A new temporary beside `target` with permissions `mode`, locked for as
// long as the save runs; its name goes to `temp`, which stays empty when
// none could be made.  Between the create and flock another save may find
// the file unlocked and remove it: then the lock is refused or the file has
// no name left, and another is made.  When the file cannot be looked at,
// the temporary is removed and the save fails (errno says why).
int create_temporary(const std::string& target, mode_t mode, std::string& temp) {
  std::string name = temporary_pattern(target);
  for (int attempt = 0; attempt < 16; ++attempt) {
    put_tag(name);
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return -1;
    // A file system without locks leaves killed saves' temporaries in place.
    const bool taken = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    struct stat opened;
    if (!taken) {
      if (fstat_of(fd, opened) != 0) {
        const int why = errno;
        ::unlink(name.c_str());
        ::close(fd);
        errno = why;
        return -1;
      }
      if (opened.st_nlink != 0) {
        // The umask (or a folder's default permissions) may have taken
        // bits off.
        if ((opened.st_mode & 07777) != mode) fchmod(fd, mode);
        temp = std::move(name);
        return fd;
      }
    }
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
}

// Why something other than a regular file is not read or replaced.
FileReason kind_of_other(const struct stat& st) {
  return S_ISDIR(st.st_mode) ? FileReason::kFolder : FileReason::kNotRegularFile;
}

// Closes the descriptor of `f`; false when the close reports an error.
bool close_fd(NativeFile& f) {
  const int fd = f.fd;
  f.fd = -1;
  return ::close(fd) == 0;
}

}  // namespace

uint32_t open_file(const char* file_name, uint32_t* handle_out) {
  std::string path;
  if (const uint32_t refused = file_name_of(file_name, path)) return refused;
  if (path.empty()) return failed_because(QUILLMAR_ERR_FILE_OPEN, FileReason::kEmptyName);
  auto file = std::make_unique<NativeFile>();
  // Without O_NONBLOCK the open of a FIFO or a terminal waits for the other
  // side; only a regular file is read, and for one the flag changes nothing.
  file->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (file->fd < 0) return failed_with_errno(QUILLMAR_ERR_FILE_OPEN);
  struct stat st;
  if (fstat_of(file->fd, st) != 0) return failed_with_errno(QUILLMAR_ERR_FILE_OPEN);
  if (!S_ISREG(st.st_mode)) return failed_because(QUILLMAR_ERR_FILE_OPEN, kind_of_other(st));
  file->size_at_open = static_cast<int64_t>(st.st_size);
  *handle_out = files().add(std::move(file));
  return 0;
}

uint32_t create_file(const char* file_name, uint32_t* handle_out) {
  auto file = std::make_unique<NativeFile>();
  std::string& path = file->target;
  if (const uint32_t refused = file_name_of(file_name, path)) return refused;
  if (path.empty()) return failed_because(QUILLMAR_ERR_FILE_CREATE, FileReason::kEmptyName);
  if (path.back() == '/') return failed_because(QUILLMAR_ERR_FILE_CREATE, FileReason::kFolder);
  // A name that is no symbolic link is the file itself: the temporary goes
  // in the same folder by the same path, and nothing needs resolving.
  struct stat st;
  // A path that cannot be looked at is not saved to: taking it for a free
  // name could put a new file in place of a link.  A loop of links is
  // found by follow_dangling_links.
  const bool looked = lstat_of(path, st) == 0;
  if (!looked && !nothing_there() && errno != ELOOP) return failed_with_errno(QUILLMAR_ERR_FILE_CREATE);
  const bool named_directly = looked && !S_ISLNK(st.st_mode);
  const bool exists = named_directly || (looked && stat_of(path, st) == 0);
  if (!exists && !nothing_there() && errno != ELOOP) return failed_with_errno(QUILLMAR_ERR_FILE_CREATE);
  // Only a regular file is replaced: renaming over a device or a folder
  // would destroy it.  A symbolic link keeps pointing at the saved file.
  if (exists && !S_ISREG(st.st_mode)) return failed_because(QUILLMAR_ERR_FILE_CREATE, kind_of_other(st));
  if (!exists) {
    const FileReason why = follow_dangling_links(path);
    if (why == FileReason::kSystem) return failed_with_errno(QUILLMAR_ERR_FILE_CREATE);
    if (why != FileReason::kNone) return failed_because(QUILLMAR_ERR_FILE_CREATE, why);
  }
  if (exists && !named_directly) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
    if (resolved == nullptr) return failed_with_errno(QUILLMAR_ERR_FILE_CREATE);
    path = resolved.get();
  }
  file->folder = folder_of(path);
  remove_stale_temporaries(file->folder, path);
  // The replacement keeps the old file's permissions, or gets those of a new file.
  mode_t mode;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  file->fd = create_temporary(path, mode, file->temp);
  if (file->fd < 0) return failed_with_errno(QUILLMAR_ERR_FILE_CREATE);
  file->writing = true;
  *handle_out = files().add(std::move(file));
  return 0;
}

uint32_t QUILLMAR_CALL native_read(uint32_t* handle, uint8_t* offset_be, uint8_t* count_be, uint8_t* flags,
                                   void* buffer) {
  NativeFile* f = files().find(handle);
  if (f == nullptr || f->writing) return QUILLMAR_ERR_FILE_HANDLE;
  if (*flags == 128) {
    int64_t size = f->size_at_open;
    f->size_at_open = -1;
    struct stat st;
    if (size < 0) {
      if (fstat_of(f->fd, st) != 0) return failed_with_errno(QUILLMAR_ERR_FILE_READ);
      size = static_cast<int64_t>(st.st_size);
    }
    store_be64(offset_be, static_cast<uint64_t>(size));
    return 0;
  }
  uint64_t offset = load_be64(offset_be);
  size_t wanted = load_be32(count_be);
  auto* dst = static_cast<uint8_t*>(buffer);
  while (wanted > 0) {
    const ssize_t n = pread(f->fd, dst, wanted, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed_with_errno(QUILLMAR_ERR_FILE_READ);
    if (n == 0) return failed_because(QUILLMAR_ERR_FILE_READ, FileReason::kShrank);
    dst += n, wanted -= static_cast<size_t>(n), offset += static_cast<uint64_t>(n);
  }
  return 0;
}

uint32_t QUILLMAR_CALL native_write(uint32_t* handle, uint8_t* offset_be, uint8_t* count_be, uint8_t*,
                                    void* buffer) {
  NativeFile* f = files().find(handle);
  if (f == nullptr || !f->writing) return QUILLMAR_ERR_FILE_HANDLE;
  const uint32_t status = gathered_write(f->gather, offset_be, count_be, buffer, writer_of(*f));
  return status != 0 ? failed_with_errno(status) : 0;
}

uint32_t QUILLMAR_CALL native_close(uint32_t* handle) {
  if (files().find(handle) == nullptr) return QUILLMAR_ERR_FILE_HANDLE;
  const std::unique_ptr<NativeFile> file = files().take(*handle);
  if (!file->writing) return close_fd(*file) ? 0 : failed_with_errno(QUILLMAR_ERR_FILE_CLOSE);
  // On any failure the file goes with its descriptor and its temporary.
  if (!file->gather.flush(writer_of(*file)) || file->gather.failed) return failed_with_errno(QUILLMAR_ERR_FILE_WRITE);
  if (fsync(file->fd) != 0 || !close_fd(*file)) return failed_with_errno(QUILLMAR_ERR_FILE_CLOSE);
  // The file is on the disk before it replaces the target; the folder is
  // not synced, so a crash may leave the old file instead, whole.
  if (std::rename(file->temp.c_str(), file->target.c_str()) != 0) return failed_with_errno(QUILLMAR_ERR_FILE_CLOSE);
  file->temp.clear();
  return 0;
}

// Destroying the file closes it and removes the temporary.
uint32_t QUILLMAR_CALL native_discard(uint32_t* handle) { return files().remove(handle) ? 0 : QUILLMAR_ERR_FILE_HANDLE; }

}  // namespace qm
#endif
