// A host that exports its five byte-stream routines by their names, as a
// real host does, and checks that QUILLMAR('y') finds and uses them.
#include <cstdio>
#include <cstring>

#include "frame/context.h"
#include "platform/bytes.h"
#include "platform/file_provider.h"
#include "quillmar.h"

#if defined(_WIN32)
// export_host.def gives the exported names.
#define HOST_EXPORT extern "C"
#define HOST_NAME(n)
#else
#define HOST_EXPORT extern "C" __attribute__((visibility("default"), used))
// GNU as takes a symbol name with hyphens when it is quoted.
#define HOST_NAME(n) __asm__(n)
#endif

namespace {
int calls[5];
}

HOST_EXPORT uint32_t QUILLMAR_CALL host_create(const char*, uint8_t*, uint8_t*, uint8_t*, uint32_t*)
    HOST_NAME("\"create-bs-file\"");
HOST_EXPORT uint32_t QUILLMAR_CALL host_open(const char*, uint8_t*, uint8_t*, uint8_t*, uint32_t*)
    HOST_NAME("\"open-bs-file\"");
HOST_EXPORT uint32_t QUILLMAR_CALL host_close(uint32_t*) HOST_NAME("\"close-bs-file\"");
HOST_EXPORT uint32_t QUILLMAR_CALL host_read(uint32_t*, uint8_t*, uint8_t*, uint8_t*, void*) HOST_NAME("\"read-bs-file\"");
HOST_EXPORT uint32_t QUILLMAR_CALL host_write(uint32_t*, uint8_t*, uint8_t*, uint8_t*, void*)
    HOST_NAME("\"write-bs-file\"");

uint32_t QUILLMAR_CALL host_create(const char*, uint8_t*, uint8_t*, uint8_t*, uint32_t* out) {
  ++calls[0];
  *out = 7;
  return 0;
}
uint32_t QUILLMAR_CALL host_open(const char*, uint8_t*, uint8_t*, uint8_t*, uint32_t* out) {
  ++calls[1];
  *out = 8;
  return 0;
}
uint32_t QUILLMAR_CALL host_close(uint32_t*) { return ++calls[2], 0; }
uint32_t QUILLMAR_CALL host_read(uint32_t*, uint8_t*, uint8_t*, uint8_t*, void*) { return ++calls[3], 0; }
uint32_t QUILLMAR_CALL host_write(uint32_t*, uint8_t*, uint8_t*, uint8_t*, void*) { return ++calls[4], 0; }

int main() {
  QUILLMAR('y');
  const qm::FileRoutines& r = qm::ctx().files;
  uint32_t handle = 0;
  uint8_t offset[8] = {}, count[4] = {}, flags = 0;
  char buf[1];
  qm::file_create(r, "a", &handle);
  qm::file_write(r, &handle, offset, count, &flags, buf);
  qm::file_close(r, &handle);
  qm::file_open(r, "a", &handle);
  qm::file_read(r, &handle, offset, count, &flags, buf);
  for (int i = 0; i < 5; ++i) {
    const int want = 1;
    if (calls[i] != want) {
      std::printf("routine %s: %d calls, want %d\n", qm::routine_name(static_cast<qm::Routine>(i)), calls[i], want);
      return 1;
    }
  }
  std::printf("the host's exported routines were found and called\n");
  return 0;
}
