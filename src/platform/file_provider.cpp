#include "platform/file_provider.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame/context.h"
#include "platform/native_files.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace qm {
namespace {

constexpr const char* kNames[] = {"create-bs-file", "open-bs-file", "close-bs-file", "read-bs-file",
                                  "write-bs-file"};
constexpr int kRoutines = static_cast<int>(Routine::kCount);

void* registered[kRoutines];

void* process_export(const char* name) {
#if defined(_WIN32)
  return reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(nullptr), name));
#else
  return dlsym(RTLD_DEFAULT, name);
#endif
}

template <typename Fn>
Fn as_routine(void* p) {
  return reinterpret_cast<Fn>(p);
}

}  // namespace

const char* routine_name(Routine routine) { return kNames[static_cast<int>(routine)]; }

uint32_t register_routine(const char* name, void* routine) {
  if (name == nullptr) return 1;
  for (int i = 0; i < kRoutines; ++i) {
    if (std::strcmp(name, kNames[i]) == 0) {
      registered[i] = routine;
      return 0;
    }
  }
  return 1;
}

FileRoutines host_routines() {
  void* found[kRoutines];
  for (int i = 0; i < kRoutines; ++i) found[i] = registered[i] != nullptr ? registered[i] : process_export(kNames[i]);
  FileRoutines r;
  r.create = as_routine<quillmar_create_fn>(found[0]);
  r.open = as_routine<quillmar_open_fn>(found[1]);
  r.close = as_routine<quillmar_close_fn>(found[2]);
  r.read = as_routine<quillmar_read_fn>(found[3]);
  r.write = as_routine<quillmar_write_fn>(found[4]);
  return r;
}

FileRoutines native_routines() {
  FileRoutines r;
  r.create = native_create;
  r.open = native_open;
  r.close = native_close;
  r.read = native_read;
  r.write = native_write;
  return r;
}

void fatal_missing_routine(Routine routine) {
  std::fflush(stdout);
  std::fprintf(stderr, "quillmar: fatal error 198: the file routine \"%s\" was not found\n", routine_name(routine));
  std::fflush(stderr);
  std::exit(198);
}

uint32_t file_create(const FileRoutines& r, const char* file_name, uint32_t* handle_out) {
  if (r.create == nullptr) fatal_missing_routine(Routine::kCreate);
  uint8_t access = 2, deny = 0, device = 0;
  const RoutineCall routine;
  return r.create(file_name, &access, &deny, &device, handle_out);
}

uint32_t file_open(const FileRoutines& r, const char* file_name, uint32_t* handle_out) {
  if (r.open == nullptr) fatal_missing_routine(Routine::kOpen);
  uint8_t access = 1, deny = 1, device = 0;
  const RoutineCall routine;
  return r.open(file_name, &access, &deny, &device, handle_out);
}

uint32_t file_close(const FileRoutines& r, uint32_t* handle) {
  if (r.close == nullptr) fatal_missing_routine(Routine::kClose);
  const RoutineCall routine;
  return r.close(handle);
}

uint32_t file_read(const FileRoutines& r, uint32_t* handle, uint8_t* offset_be, uint8_t* count_be, uint8_t* flags,
                   void* buffer) {
  if (r.read == nullptr) fatal_missing_routine(Routine::kRead);
  const RoutineCall routine;
  return r.read(handle, offset_be, count_be, flags, buffer);
}

uint32_t file_write(const FileRoutines& r, uint32_t* handle, uint8_t* offset_be, uint8_t* count_be, uint8_t* flags,
                    const void* buffer) {
  if (r.write == nullptr) fatal_missing_routine(Routine::kWrite);
  const RoutineCall routine;
  return r.write(handle, offset_be, count_be, flags, const_cast<void*>(buffer));
}

}  // namespace qm
