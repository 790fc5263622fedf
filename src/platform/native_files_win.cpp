// The platform's byte-stream routines on Windows file handles.  File names
// are in the process's ANSI code page, as a host's own file names are.
#if defined(_WIN32)
#include <windows.h>

#include <memory>
#include <string>

#include "platform/bytes.h"
#include "platform/native_file_table.h"
#include "platform/native_files.h"

namespace qm {
namespace {

constexpr DWORD kMaxTransfer = 1u << 30;  // one ReadFile or WriteFile call moves at most this much
// Attributes of a replaced file that its replacement keeps.
constexpr DWORD kCarriedAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

struct NativeFile {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool writing = false;
  DWORD carried = 0;      // attributes the replacement gets
  std::wstring target;    // the file a save replaces
  std::wstring temp;      // where the save is written until close
  WriteGather gather;
};

FileTable<NativeFile>& files() {
  static FileTable<NativeFile> table;
  return table;
}

// The file-name field as a wide path; empty when it names nothing or does
// not convert.
std::wstring wide_path_of(const char* field) {
  const std::string path = file_name_of(field);
  if (path.empty()) return {};
  const int n = MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), wide.data(), n);
  return wide;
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

// True when `h` is an ordinary file on a disk, not a folder or a device.
bool is_disk_file(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// What a save to `path` replaces: the path itself, or for a link the file
// it leads to, so that the link keeps pointing at the saved file.  False
// when something other than an ordinary, writable file is there: a
// read-only file is not replaced.
bool replaced_file(std::wstring& path, DWORD& carried) {
  carried = 0;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND;
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return false;
  HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = is_disk_file(h);
  if (ok && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    std::wstring final_path(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, final_path.data(), MAX_PATH, FILE_NAME_NORMALIZED);
    if (n >= MAX_PATH) {
      final_path.resize(n);
      n = GetFinalPathNameByHandleW(h, final_path.data(), n, FILE_NAME_NORMALIZED);
    }
    ok = n > 0 && n < final_path.size();
    if (ok) path.assign(final_path.c_str(), n);
  }
  CloseHandle(h);
  if (ok) {
    const DWORD final_attributes = GetFileAttributesW(path.c_str());
    ok = final_attributes != INVALID_FILE_ATTRIBUTES && (final_attributes & FILE_ATTRIBUTE_READONLY) == 0;
    carried = final_attributes & kCarriedAttributes;
  }
  return ok;
}

// A new, empty temporary file beside `target`; its name goes to `temp`.
HANDLE create_temp_beside(const std::wstring& target, std::wstring& temp) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const unsigned tag = GetCurrentProcessId() * 7919u + GetTickCount() + ++counter;
    wchar_t suffix[16];
    for (int i = 0; i < 6; ++i) suffix[i] = L"0123456789abcdefghijklmnopqrstuvwxyz"[(tag >> (i * 5)) % 36];
    suffix[6] = L'\0';
    temp = target + L".qm-" + suffix;
    HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace

uint32_t QUILLMAR_CALL native_open(const char* file_name, uint8_t*, uint8_t*, uint8_t*, uint32_t* handle_out) {
  const std::wstring path = wide_path_of(file_name);
  if (path.empty()) return QUILLMAR_ERR_FILE_OPEN;
  // Others may read the file, and a save may replace it, while it is read.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return QUILLMAR_ERR_FILE_OPEN;
  if (!is_disk_file(h)) {
    CloseHandle(h);
    return QUILLMAR_ERR_FILE_OPEN;
  }
  auto file = std::make_unique<NativeFile>();
  file->handle = h;
  *handle_out = files().add(std::move(file));
  return 0;
}

uint32_t QUILLMAR_CALL native_create(const char* file_name, uint8_t*, uint8_t*, uint8_t*, uint32_t* handle_out) {
  std::wstring path = wide_path_of(file_name);
  if (path.empty() || path.back() == L'/' || path.back() == L'\\') return QUILLMAR_ERR_FILE_CREATE;
  DWORD carried = 0;
  if (!replaced_file(path, carried)) return QUILLMAR_ERR_FILE_CREATE;
  std::wstring temp;
  HANDLE h = create_temp_beside(path, temp);
  if (h == INVALID_HANDLE_VALUE) return QUILLMAR_ERR_FILE_CREATE;
  auto file = std::make_unique<NativeFile>();
  file->handle = h;
  file->writing = true;
  file->carried = carried;
  file->target = std::move(path);
  file->temp = std::move(temp);
  *handle_out = files().add(std::move(file));
  return 0;
}

uint32_t QUILLMAR_CALL native_read(uint32_t* handle, uint8_t* offset_be, uint8_t* count_be, uint8_t* flags,
                                   void* buffer) {
  NativeFile* f = files().find(handle);
  if (f == nullptr || f->writing) return QUILLMAR_ERR_FILE_HANDLE;
  if (*flags == 128) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(f->handle, &size)) return QUILLMAR_ERR_FILE_READ;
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
    if (!ReadFile(f->handle, dst, chunk, &n, &o) || n == 0) return QUILLMAR_ERR_FILE_READ;
    dst += n, wanted -= n, offset += n;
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
  if (!file->writing) return CloseHandle(file->handle) ? 0 : QUILLMAR_ERR_FILE_CLOSE;
  bool ok = file->gather.flush(writer_of(*file)) && !file->gather.failed;
  ok = FlushFileBuffers(file->handle) && ok;
  ok = CloseHandle(file->handle) && ok;
  if (ok && file->carried != 0) SetFileAttributesW(file->temp.c_str(), file->carried);
  // Flushed before it replaces the target; the move is not waited for, so a
  // crash may leave the old file instead, whole.
  if (ok && MoveFileExW(file->temp.c_str(), file->target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return 0;
  }
  SetFileAttributesW(file->temp.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(file->temp.c_str());
  return file->gather.failed ? QUILLMAR_ERR_FILE_WRITE : QUILLMAR_ERR_FILE_CLOSE;
}

}  // namespace qm
#endif
