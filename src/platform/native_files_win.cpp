// The platform's byte-stream routines on Windows file handles.  File names
// are in the process's ANSI code page, as a host's own file names are, or
// in UTF-8 for the extension entries (native_files.h).
#if defined(_WIN32)
#include <atomic>
#include <windows.h>

#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "platform/bytes.h"
#include "platform/native_file_table.h"
#include "platform/native_files.h"
#include "platform/system_error.h"

namespace qm {
namespace {

constexpr DWORD kMaxTransfer = 1u << 30;  // one ReadFile or WriteFile call moves at most this much
// Attributes of a replaced file that its replacement keeps.
constexpr DWORD kCarriedAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// An open file.  Destroying one that is still open closes it, and removes
// the temporary of a save that was not completed.
struct NativeFile {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool writing = false;
  DWORD carried = 0;      // attributes the replacement gets
  std::wstring target;    // the file a save replaces
  std::wstring temp;      // where the save is written until close
  WriteGather gather;

  NativeFile() = default;
  NativeFile(const NativeFile&) = delete;
  NativeFile& operator=(const NativeFile&) = delete;
  ~NativeFile() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    if (!temp.empty()) {
      SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(temp.c_str());
    }
  }
};

FileTable<NativeFile>& files() {
  static FileTable<NativeFile> table;
  return table;
}

// The file-name field as a wide path, left empty when it names nothing or
// does not convert; non-zero when the field is refused.
uint32_t wide_path_of(const char* field, std::wstring& wide) {
  wide.clear();
  std::string path;
  if (const uint32_t refused = file_name_of(field, path)) return refused;
  if (path.empty()) return 0;
  const UINT code_page = file_names_are_utf8() ? CP_UTF8 : CP_ACP;
  const int n = MultiByteToWideChar(code_page, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  if (n <= 0) return 0;
  wide.assign(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(code_page, 0, path.data(), static_cast<int>(path.size()), wide.data(), n);
  return 0;
}

OVERLAPPED at_offset(uint64_t offset) {
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(offset);
  o.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return o;
}

bool write_all(HANDLE h, const uint8_t* data, size_t length, uint64_t offset) {
  while (length > 0) {
    const DWORD chunk = length > kMaxTransfer ? kMaxTransfer : static_cast<DWORD>(length);
    OVERLAPPED o = at_offset(offset);
    DWORD n = 0;
    if (!WriteFile(h, data, chunk, &n, &o) || n == 0) return false;
    data += n, length -= n, offset += n;
  }
  return true;
}

auto writer_of(const NativeFile& f) {
  return [h = f.handle](const uint8_t* data, size_t length, uint64_t offset) {
    return write_all(h, data, length, offset);
  };
}

// A handle closed with the scope, by CloseHandle or FindClose.
template <BOOL(WINAPI* Close)(HANDLE)>
struct Scoped {
  HANDLE handle;
  explicit Scoped(HANDLE h) : handle(h) {}
  Scoped(const Scoped&) = delete;
  Scoped& operator=(const Scoped&) = delete;
  ~Scoped() {
    if (handle != INVALID_HANDLE_VALUE) Close(handle);
  }
};
using ScopedHandle = Scoped<CloseHandle>;
using ScopedFind = Scoped<FindClose>;

// True when `h` is an ordinary file on a disk, not a folder or a device.
bool is_disk_file(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// What a save to `path` replaces: the path itself, or for a link the file
// it leads to, so that the link keeps pointing at the saved file.  A
// failure (0 when all is well) when something other than an ordinary,
// writable file is there: a read-only file is not replaced, nor a link that
// leads nowhere (its attributes are the link's own, and opening it fails).
uint32_t replaced_file(std::wstring& path, DWORD& carried) {
  constexpr uint32_t kRefused = QUILLMAR_ERR_FILE_CREATE;
  carried = 0;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : failed_with_errno(kRefused);
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return failed_because(kRefused, FileReason::kFolder);
  if (attributes & FILE_ATTRIBUTE_READONLY) return failed_because(kRefused, FileReason::kReadOnly);
  const ScopedHandle h{CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
  if (h.handle == INVALID_HANDLE_VALUE) return failed_with_errno(kRefused);
  if (!is_disk_file(h.handle)) return failed_because(kRefused, FileReason::kNotRegularFile);
  bool ok = true;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    std::wstring final_path(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h.handle, final_path.data(), MAX_PATH, FILE_NAME_NORMALIZED);
    if (n >= MAX_PATH) {
      final_path.resize(n);
      n = GetFinalPathNameByHandleW(h.handle, final_path.data(), n, FILE_NAME_NORMALIZED);
    }
    ok = n > 0 && n < final_path.size();
    if (ok) path.assign(final_path.c_str(), n);
  }
  if (!ok) return failed_with_errno(kRefused);
  const DWORD final_attributes = GetFileAttributesW(path.c_str());
  if (final_attributes == INVALID_FILE_ATTRIBUTES) return failed_with_errno(kRefused);
  if (final_attributes & FILE_ATTRIBUTE_READONLY) return failed_because(kRefused, FileReason::kReadOnly);
  carried = final_attributes & kCarriedAttributes;
  return 0;
}

// Removes the temporaries that saves of `target` left when they were
// killed.  A running save has its temporary open without sharing, so that
// only a killed one's can be deleted.
void remove_stale_temporaries(const std::wstring& target) {
  const size_t slash = target.find_last_of(L"/\\");
  const size_t name_at = slash == std::wstring::npos ? 0 : slash + 1;
  const std::wstring_view name = std::wstring_view(target).substr(name_at);
  const std::wstring pattern = target.substr(0, name_at) + std::wstring(temporary_stem(name)) + L".quillmar-*";
  std::wstring path = target.substr(0, name_at);
  WIN32_FIND_DATAW found;
  const ScopedFind find(FindFirstFileW(pattern.c_str(), &found));
  if (find.handle == INVALID_HANDLE_VALUE) return;
  do {
    if (!is_temporary_of<wchar_t>(found.cFileName, name)) continue;
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    path.resize(name_at);
    path += found.cFileName;
    DeleteFileW(path.c_str());
  } while (FindNextFileW(find.handle, &found));
}

// A new, empty temporary file beside `target`, open without sharing for as
// long as the save runs; its name goes to `temp`, which is left empty when
// none could be made.
HANDLE create_temp_beside(const std::wstring& target, std::wstring& temp) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const unsigned tag = GetCurrentProcessId() * 7919u + GetTickCount() + ++counter;
    wchar_t suffix[kTempTag + 1];
    for (size_t i = 0; i < kTempTag; ++i) suffix[i] = L"0123456789abcdefghijklmnopqrstuvwxyz"[(tag >> (i * 5)) % 36];
    suffix[kTempTag] = L'\0';
    const size_t name_at = target.find_last_of(L"/\\") + 1;  // 0 without a folder
    temp = target.substr(0, name_at) + std::wstring(temporary_stem(std::wstring_view(target).substr(name_at))) +
           L".quillmar-" + suffix;
    HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  temp.clear();
  return INVALID_HANDLE_VALUE;
}

// Closes the handle of `f`; false when the close reports an error.
bool close_handle(NativeFile& f) {
  const HANDLE h = f.handle;
  f.handle = INVALID_HANDLE_VALUE;
  return CloseHandle(h) != 0;
}

}  // namespace

uint32_t open_file(const char* file_name, uint32_t* handle_out) {
  std::wstring path;
  if (const uint32_t refused = wide_path_of(file_name, path)) return refused;
  if (path.empty()) return failed_because(QUILLMAR_ERR_FILE_OPEN, FileReason::kEmptyName);
  auto file = std::make_unique<NativeFile>();
  // Others may read the file, and a save may replace it, while it is read.
  file->handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file->handle == INVALID_HANDLE_VALUE) {
    const uint32_t status = failed_with_errno(QUILLMAR_ERR_FILE_OPEN);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      return failed_because(status, FileReason::kFolder);
    return status;
  }
  if (!is_disk_file(file->handle)) return failed_because(QUILLMAR_ERR_FILE_OPEN, FileReason::kNotRegularFile);
  *handle_out = files().add(std::move(file));
  return 0;
}

uint32_t create_file(const char* file_name, uint32_t* handle_out) {
  auto file = std::make_unique<NativeFile>();
  std::wstring& path = file->target;
  if (const uint32_t refused = wide_path_of(file_name, path)) return refused;
  if (path.empty()) return failed_because(QUILLMAR_ERR_FILE_CREATE, FileReason::kEmptyName);
  if (path.back() == L'/' || path.back() == L'\\') return failed_because(QUILLMAR_ERR_FILE_CREATE, FileReason::kFolder);
  if (const uint32_t refused = replaced_file(path, file->carried)) return refused;
  remove_stale_temporaries(path);
  file->handle = create_temp_beside(path, file->temp);
  if (file->handle == INVALID_HANDLE_VALUE) return failed_with_errno(QUILLMAR_ERR_FILE_CREATE);
  file->writing = true;
  *handle_out = files().add(std::move(file));
  return 0;
}

uint32_t QUILLMAR_CALL native_read(uint32_t* handle, uint8_t* offset_be, uint8_t* count_be, uint8_t* flags,
                                   void* buffer) {
  NativeFile* f = files().find(handle);
  if (f == nullptr || f->writing) return QUILLMAR_ERR_FILE_HANDLE;
  if (*flags == 128) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(f->handle, &size)) return failed_with_errno(QUILLMAR_ERR_FILE_READ);
    store_be64(offset_be, static_cast<uint64_t>(size.QuadPart));
    return 0;
  }
  uint64_t offset = load_be64(offset_be);
  size_t wanted = load_be32(count_be);
  auto* dst = static_cast<uint8_t*>(buffer);
  while (wanted > 0) {
    const DWORD chunk = wanted > kMaxTransfer ? kMaxTransfer : static_cast<DWORD>(wanted);
    OVERLAPPED o = at_offset(offset);
    DWORD n = 0;
    // An error, or the end of the file before the count (it shrank under us).
    if (!ReadFile(f->handle, dst, chunk, &n, &o)) return failed_with_errno(QUILLMAR_ERR_FILE_READ);
    if (n == 0) return failed_because(QUILLMAR_ERR_FILE_READ, FileReason::kShrank);
    dst += n, wanted -= n, offset += n;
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
  if (!file->writing) return close_handle(*file) ? 0 : failed_with_errno(QUILLMAR_ERR_FILE_CLOSE);
  // On any failure the file goes with its handle and its temporary.
  if (!file->gather.flush(writer_of(*file)) || file->gather.failed) return failed_with_errno(QUILLMAR_ERR_FILE_WRITE);
  if (!FlushFileBuffers(file->handle) || !close_handle(*file)) return failed_with_errno(QUILLMAR_ERR_FILE_CLOSE);
  if (file->carried != 0) SetFileAttributesW(file->temp.c_str(), file->carried);
  // Flushed before it replaces the target; the move is not waited for, so a
  // crash may leave the old file instead, whole.
  if (!MoveFileExW(file->temp.c_str(), file->target.c_str(), MOVEFILE_REPLACE_EXISTING))
    return failed_with_errno(QUILLMAR_ERR_FILE_CLOSE);
  file->temp.clear();
  return 0;
}

// Destroying the file closes it and removes the temporary.
uint32_t QUILLMAR_CALL native_discard(uint32_t* handle) { return files().remove(handle) ? 0 : QUILLMAR_ERR_FILE_HANDLE; }

}  // namespace qm
#endif
