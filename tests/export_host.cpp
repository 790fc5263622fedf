// A host that exports its five byte-stream routines by their names, as a
// real host does, and checks that QUILLMAR('y') finds and uses them: first
// one call of each, then a whole XMLLOAD of a document served from memory.
// Built with QUILLMAR_COBOL_NAMES, it exports them as a COBOL compiler names
// programs called create-bs-file and so on, each spelling once, and beside
// write-bs-file a write__bs__file that must never be chosen over it; and it
// has a cob_call, as a process with GnuCOBOL's runtime does, through which
// the routines under GnuCOBOL's names (those with "__") must be called.
#include <cstdio>
#include <cstring>
#include <string>

#include "frame/context.h"
#include "platform/bytes.h"
#include "platform/file_provider.h"
#include "platform/heap.h"
#include "quillmar.h"
#include "store/tree.h"

#if defined(_WIN32)
// export_host.def gives the exported names.
#define HOST_EXPORT extern "C"
#define HOST_NAME(n)
#else
#define HOST_EXPORT extern "C" __attribute__((visibility("default"), used))
// Symbol names with hyphens: GNU as takes them quoted, and clang quotes
// them for its assembler itself.
#if defined(__clang__)
#define HOST_NAME(n) __asm__(n)
#else
#define HOST_NAME(n) __asm__("\"" n "\"")
#endif
#endif

#if defined(QUILLMAR_COBOL_NAMES)
#define CREATE_NAME "create__bs__file"
#define OPEN_NAME "OPEN__BS__FILE"
#define CLOSE_NAME "CLOSE-BS-FILE"
#define READ_NAME "read__bs__file"
#else
#define CREATE_NAME "create-bs-file"
#define OPEN_NAME "open-bs-file"
#define CLOSE_NAME "close-bs-file"
#define READ_NAME "read-bs-file"
#endif

namespace {
int calls[6];  // the five routines, then the decoy

// Served to a load when the file name is "memory.xml".
const char kDocument[] = "<?xml version=\"1.0\"?>\r\n<state v=\"2\">\r\n  <window>main</window>\r\n</state>\r\n";
bool serving = false;
}

HOST_EXPORT uint32_t QUILLMAR_CALL host_create(const char*, uint8_t*, uint8_t*, uint8_t*, uint32_t*)
    HOST_NAME(CREATE_NAME);
HOST_EXPORT uint32_t QUILLMAR_CALL host_open(const char*, uint8_t*, uint8_t*, uint8_t*, uint32_t*)
    HOST_NAME(OPEN_NAME);
HOST_EXPORT uint32_t QUILLMAR_CALL host_close(uint32_t*) HOST_NAME(CLOSE_NAME);
HOST_EXPORT uint32_t QUILLMAR_CALL host_read(uint32_t*, uint8_t*, uint8_t*, uint8_t*, void*) HOST_NAME(READ_NAME);
HOST_EXPORT uint32_t QUILLMAR_CALL host_write(uint32_t*, uint8_t*, uint8_t*, uint8_t*, void*)
    HOST_NAME("write-bs-file");

#if defined(QUILLMAR_COBOL_NAMES)
HOST_EXPORT uint32_t QUILLMAR_CALL host_write_decoy(uint32_t*, uint8_t*, uint8_t*, uint8_t*, void*)
    HOST_NAME("write__bs__file");
uint32_t QUILLMAR_CALL host_write_decoy(uint32_t*, uint8_t*, uint8_t*, uint8_t*, void*) { return ++calls[5], 0; }

// Each call through it, as "program/argument count ".
std::string cobol_calls;
HOST_EXPORT int cob_call(const char* program, int argc, void** argv);
int cob_call(const char* program, int argc, void** argv) {
  cobol_calls += std::string(program) + '/' + std::to_string(argc) + ' ';
  const std::string name = program;
  auto bytes = [&](int i) { return static_cast<uint8_t*>(argv[i]); };
  auto handle = [&](int i) { return static_cast<uint32_t*>(argv[i]); };
  if (argc != 5) return -1;
  if (name == "create__bs__file")
    return static_cast<int>(host_create(static_cast<const char*>(argv[0]), bytes(1), bytes(2), bytes(3), handle(4)));
  if (name == "OPEN__BS__FILE")
    return static_cast<int>(host_open(static_cast<const char*>(argv[0]), bytes(1), bytes(2), bytes(3), handle(4)));
  if (name == "read__bs__file") return static_cast<int>(host_read(handle(0), bytes(1), bytes(2), bytes(3), argv[4]));
  return -1;
}
#endif

uint32_t QUILLMAR_CALL host_create(const char*, uint8_t*, uint8_t*, uint8_t*, uint32_t* out) {
  ++calls[0];
  *out = 7;
  return 0;
}
uint32_t QUILLMAR_CALL host_open(const char* name, uint8_t*, uint8_t*, uint8_t*, uint32_t* out) {
  ++calls[1];
  serving = std::strcmp(name, "memory.xml") == 0;
  *out = 8;
  return 0;
}
uint32_t QUILLMAR_CALL host_close(uint32_t*) { return ++calls[2], 0; }
uint32_t QUILLMAR_CALL host_read(uint32_t*, uint8_t* offset_be, uint8_t* count_be, uint8_t* flags, void* buffer) {
  ++calls[3];
  if (!serving) return 0;
  const uint64_t size = sizeof kDocument - 1;
  if (*flags == 128) {
    qm::store_be64(offset_be, size);
    return 0;
  }
  const uint64_t offset = qm::load_be64(offset_be);
  const uint32_t count = qm::load_be32(count_be);
  if (offset > size || count > size - offset) return 1;
  std::memcpy(buffer, kDocument + offset, count);
  return 0;
}

// Loads the served document through the exported routines and checks its tree.
bool load_from_memory() {
  for (int& n : calls) n = 0;
  uint16_t heap = 0;
  const uint32_t tree = XMLLOAD("memory.xml", &heap);
  if (tree == 0) {
    std::printf("XMLLOAD of the served document gave no tree\n");
    return false;
  }
  // state@1 (v@12, window@23 holding data), one open, one size query, one block, one close.
  uint8_t length[4];
  char text[8] = {};
  uint8_t root[11], window[11];
  bool ok = calls[1] == 1 && calls[3] == 2 && calls[2] == 1;
  ok = ok && qm::heap_read(qm::tree_of(tree)->node_heap, 1, 11, root) == 0 && root[10] == 2 &&
       qm::load_le32(root) == 12 && qm::load_le32(root + 4) == 0xFFFFFFFF;
  ok = ok && qm::heap_read(qm::tree_of(tree)->node_heap, 23, 11, window) == 0 && window[10] == 3;
  ok = ok && quillmar_heap_read(heap, qm::load_le32(window), 4, length) == 0 && qm::load_le32(length) == 4 &&
       quillmar_heap_read(heap, qm::load_le32(window) + 4, 4, text) == 0 && std::strcmp(text, "main") == 0;
  if (!ok) std::printf("the served document did not load as it should: %d opens, %d reads, %d closes\n", calls[1],
                       calls[3], calls[2]);
  XMLCLOSETREE(tree);
  return ok;
}
uint32_t QUILLMAR_CALL host_write(uint32_t*, uint8_t*, uint8_t*, uint8_t*, void*) { return ++calls[4], 0; }

int main() {
  QUILLMAR('y');
  const qm::FileRoutines r = qm::chosen_routines();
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
  if (calls[5] != 0) {
    std::printf("write__bs__file was chosen over write-bs-file\n");
    return 1;
  }
  if (!load_from_memory()) return 1;
#if defined(QUILLMAR_COBOL_NAMES)
  const std::string want = "create__bs__file/5 OPEN__BS__FILE/5 read__bs__file/5 "  // one call of each
                           "OPEN__BS__FILE/5 read__bs__file/5 read__bs__file/5 ";  // the load
  if (cobol_calls != want) {
    std::printf("calls through cob_call: %s\nwant: %s\n", cobol_calls.c_str(), want.c_str());
    return 1;
  }
#endif
  std::printf("the host's exported routines were found and called, and a load went through them\n");
  return 0;
}
