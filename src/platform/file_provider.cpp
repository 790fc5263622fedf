#include "platform/file_provider.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/bytes.h"
#include "platform/native_files.h"
#include "platform/routine_call.h"
#include "platform/system_error.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace qm {
namespace {

// In the order of Routine's values: the enum value is the index here, in `registered` and in
// `cobol_program`.
constexpr const char* kNames[] = {"create-bs-file", "open-bs-file", "close-bs-file", "read-bs-file",
                                  "write-bs-file"};
constexpr int kRoutines = static_cast<int>(Routine::kCount);

// What hosts registered, and the names host_routines last found: shared by
// every thread, changed under the lock.
std::mutex routines_lock;
void* registered[kRoutines];

void* process_export(const char* name) {
#if defined(_WIN32)
  // A null module name gives the executable's own handle, so its export table is the one searched;
  // RTLD_DEFAULT below searches the process's global symbols, shared libraries included.
  return reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(nullptr), name));
#else
  return dlsym(RTLD_DEFAULT, name);
#endif
}

// Each hyphen may become two characters, so twice the longest name always suffices: 30 bytes,
// where CREATE__BS__FILE needs 17 with its NUL.
constexpr size_t kSymbolSize = 2 * sizeof "create-bs-file";

// A routine the host process exports: under the name as written, else as a
// COBOL compiler names a program called so.  COBOL names ignore case, and
// GnuCOBOL keeps the PROGRAM-ID's case and turns each hyphen into "__":
// open-bs-file, open__bs__file, OPEN-BS-FILE, OPEN__BS__FILE, in that order.
// The name found is left in `symbol`.
void* host_export(const char* name, char (&symbol)[kSymbolSize]) {
  for (int spelling = 0; spelling < 4; ++spelling) {
    const bool upper = spelling >= 2, underscores = spelling % 2 == 1;
    char* out = symbol;
    for (const char* p = name; *p != '\0'; ++p) {
      if (*p == '-' && underscores) {
        *out++ = '_';
        *out++ = '_';
      } else {
        *out++ = upper && *p >= 'a' && *p <= 'z' ? static_cast<char>(*p - 'a' + 'A') : *p;
      }
    }
    *out = '\0';
    if (void* routine = process_export(symbol)) return routine;
  }
  // `symbol` still holds the last spelling tried, so only the returned pointer tells whether
  // anything was found.
  return nullptr;
}

// A program GnuCOBOL compiled does not count the arguments it is called
// with: it takes the count its runtime kept of the host's last CALL
// statement (two for CALL "XMLLOAD") and drops the arguments past it.  So a
// routine found under a GnuCOBOL name, in a process that has GnuCOBOL's
// runtime, is called through the runtime's cob_call, which sets the count.
using CobolCall = int (*)(const char* program, int argc, void** argv);
// Both are set by host_routines and read whenever a wrapper below runs, so they must outlive the
// selection that refers to them.
CobolCall cobol_call;
char cobol_program[kRoutines][kSymbolSize];

uint32_t call_cobol(Routine routine, int argc, void** argv) {
  return static_cast<uint32_t>(cobol_call(cobol_program[static_cast<int>(routine)], argc, argv));
}

// FileRoutines holds plain function pointers, which cannot carry the routine's identity; the
// template parameter fixes it in each instance, and create and open can share one body.
template <Routine R>
uint32_t QUILLMAR_CALL cobol_opening(const char* file_name, uint8_t* access, uint8_t* deny, uint8_t* device,
                                     uint32_t* handle_out) {
  void* argv[] = {const_cast<char*>(file_name), access, deny, device, handle_out};
  return call_cobol(R, 5, argv);
}

uint32_t QUILLMAR_CALL cobol_close(uint32_t* handle) {
  void* argv[] = {handle};
  return call_cobol(Routine::kClose, 1, argv);
}

template <Routine R>
uint32_t QUILLMAR_CALL cobol_transfer(uint32_t* handle, uint8_t* offset_be, uint8_t* count_be, uint8_t* flags,
                                      void* buffer) {
  void* argv[] = {handle, offset_be, count_be, flags, buffer};
  return call_cobol(R, 5, argv);
}

template <typename Fn>
Fn as_routine(void* p) {
  return reinterpret_cast<Fn>(p);
}

// The routine found for `routine`, or the way to it through cob_call.
template <typename Fn>
Fn chosen(void* const (&found)[kRoutines], const bool (&through_cobol)[kRoutines], Routine routine, Fn cobol) {
  // The wrapper's type also settles Fn, so the untyped pointer found is cast to the same
  // signature.
  const int i = static_cast<int>(routine);
  return through_cobol[i] ? cobol : as_routine<Fn>(found[i]);
}

}  // namespace

RoutineMark& routine_mark() {
  thread_local RoutineMark mark;
  return mark;
}

const char* routine_name(Routine routine) { return kNames[static_cast<int>(routine)]; }

uint32_t kept_failure(Routine routine, uint32_t status) {
  if (status != 0) keep_file_failure(FileFailure{status, static_cast<uint8_t>(routine), last_file_why()});
  return status;
}

uint32_t register_routine(const char* name, void* routine) {
  if (name == nullptr) return 1;
  for (int i = 0; i < kRoutines; ++i) {
    if (std::strcmp(name, kNames[i]) == 0) {
      const std::lock_guard<std::mutex> hold(routines_lock);
      registered[i] = routine;
      return 0;
    }
  }
  return 1;
}

FileRoutines host_routines() {
  const std::lock_guard<std::mutex> hold(routines_lock);
  const auto runtime = as_routine<CobolCall>(process_export("cob_call"));
  if (cobol_call != runtime) cobol_call = runtime;
  void* found[kRoutines];
  bool through_cobol[kRoutines];
  for (int i = 0; i < kRoutines; ++i) {
    found[i] = registered[i];
    through_cobol[i] = false;
    if (found[i] != nullptr) continue;
    // Another thread may be calling through the program name kept: it is
    // rewritten only when the process's exports changed.
    char symbol[kSymbolSize];
    found[i] = host_export(kNames[i], symbol);
    if (std::strcmp(symbol, cobol_program[i]) != 0) std::memcpy(cobol_program[i], symbol, std::strlen(symbol) + 1);
    through_cobol[i] = found[i] != nullptr && cobol_call != nullptr && std::strstr(cobol_program[i], "__") != nullptr;
  }
  FileRoutines r;
  r.create = chosen(found, through_cobol, Routine::kCreate, &cobol_opening<Routine::kCreate>);
  r.open = chosen(found, through_cobol, Routine::kOpen, &cobol_opening<Routine::kOpen>);
  r.close = chosen(found, through_cobol, Routine::kClose, &cobol_close);
  r.read = chosen(found, through_cobol, Routine::kRead, &cobol_transfer<Routine::kRead>);
  r.write = chosen(found, through_cobol, Routine::kWrite, &cobol_transfer<Routine::kWrite>);
  return r;
}

FileRoutines native_routines() {
  FileRoutines r;
  r.create = native_create;
  r.open = native_open;
  r.close = native_close;
  r.read = native_read;
  r.write = native_write;
  r.discard = native_discard;
  r.large_blocks = true;
  return r;
}

void fatal_missing_routine(Routine routine) {
  // Flushed first so that output already buffered comes out ahead of the error line.
  std::fflush(stdout);
  std::fprintf(stderr, "quillmar: fatal error 198: the file routine \"%s\" was not found\n", routine_name(routine));
  std::fflush(stderr);
  std::exit(198);
}

namespace {

// The status a routine's failure of each kind is reported with when the
// routine itself gives none (it threw).
uint32_t failure_of(Routine routine) {
  switch (routine) {
    case Routine::kCreate: return QUILLMAR_ERR_FILE_CREATE;
    case Routine::kOpen: return QUILLMAR_ERR_FILE_OPEN;
    case Routine::kClose: return QUILLMAR_ERR_FILE_CLOSE;
    case Routine::kRead: return QUILLMAR_ERR_FILE_READ;
    default: return QUILLMAR_ERR_FILE_WRITE;
  }
}

// A call of a selected routine (`fn`, made by `call`): fatal when it is
// missing; the entries it calls are refused while it runs; its failure is
// kept with its reason.  A C++ exception thrown by a host's routine goes no
// further: the call fails as the routine would have failed.
template <typename Fn, typename Call>
uint32_t call_routine(Routine routine, Fn fn, Call call) {
  if (fn == nullptr) fatal_missing_routine(routine);
  clear_file_why();
  uint32_t status;
  {
    const RoutineCall in_routine;
    try {
      status = call();
    } catch (...) {
      status = failure_of(routine);
    }
  }
  return kept_failure(routine, status);
}

// A transfer of the count in count_be at the offset, made by as many calls
// of `call` (buffer) -> status as it takes: a routine may move fewer bytes
// than asked and leave the number it moved in the count, and is then asked
// for the rest.  A count of 0 ends it: on a read, the end of the file; on a
// write, a failure, as is a count of more than was asked.  Afterwards the
// offset is as it was and the count holds the bytes moved in all (on a
// failure, as the routine counted them).
template <typename Call>
uint32_t transfer(uint8_t* offset_be, uint8_t* count_be, uint8_t* buffer, Routine routine, Call call) {
  const uint32_t failure = failure_of(routine);
  const uint64_t offset = load_be64(offset_be);
  const uint32_t asked = load_be32(count_be);
  uint32_t moved = 0, status;
  for (;;) {
    status = call(buffer + moved);
    const uint32_t wanted = asked - moved, got = load_be32(count_be);
    moved += got > wanted ? wanted : got;
    if (status == 0 && got > wanted) status = failure;
    if (status != 0 || moved == asked) break;
    if (got == 0) {
      if (routine == Routine::kWrite) status = failure;
      break;
    }
    store_be64(offset_be, offset + moved);
    store_be32(count_be, asked - moved);
  }
  store_be64(offset_be, offset);
  store_be32(count_be, moved);
  return status;
}

}  // namespace

uint32_t file_create(const FileRoutines& r, const char* file_name, uint32_t* handle_out) {
  uint8_t access = 2, deny = 0, device = 0;
  return call_routine(Routine::kCreate, r.create, [&] { return r.create(file_name, &access, &deny, &device, handle_out); });
}

uint32_t file_open(const FileRoutines& r, const char* file_name, uint32_t* handle_out) {
  uint8_t access = 1, deny = 1, device = 0;
  return call_routine(Routine::kOpen, r.open, [&] { return r.open(file_name, &access, &deny, &device, handle_out); });
}

uint32_t file_close(const FileRoutines& r, uint32_t* handle) {
  return call_routine(Routine::kClose, r.close, [&] { return r.close(handle); });
}

uint32_t file_discard(const FileRoutines& r, uint32_t* handle) {
  // The platform's discard status bypasses kept_failure and so never becomes the recorded failure;
  // the fallback goes through file_close with all its checks.
  return r.discard != nullptr ? r.discard(handle) : file_close(r, handle);
}

uint32_t file_read(const FileRoutines& r, uint32_t* handle, uint8_t* offset_be, uint8_t* count_be, uint8_t* flags,
                   void* buffer) {
  if (*flags != 0)  // the size query moves no bytes
    return call_routine(Routine::kRead, r.read, [&] { return r.read(handle, offset_be, count_be, flags, buffer); });
  return call_routine(Routine::kRead, r.read, [&] {
    return transfer(offset_be, count_be, static_cast<uint8_t*>(buffer), Routine::kRead,
                    [&](uint8_t* at) { return r.read(handle, offset_be, count_be, flags, at); });
  });
}

uint32_t file_write(const FileRoutines& r, uint32_t* handle, uint8_t* offset_be, uint8_t* count_be, uint8_t* flags,
                    const void* buffer) {
  return call_routine(Routine::kWrite, r.write, [&] {
    return transfer(offset_be, count_be, static_cast<uint8_t*>(const_cast<void*>(buffer)), Routine::kWrite,
                    [&](uint8_t* at) { return r.write(handle, offset_be, count_be, flags, at); });
  });
}

}  // namespace qm
