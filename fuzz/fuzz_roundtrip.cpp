// Load, save, load, save: once a document has been through the library, a
// second round trip must write exactly the same bytes.
#include <cstdio>
#include <string>

#include "memory_files.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qmfuzz::use_memory_files();
  return 0;
}

namespace {

// The bytes a save of the loaded document writes; false when it did not load.
bool load_and_save(std::string_view input, std::string* saved, bool utf8) {
  uint16_t heap;
  const uint32_t tree = qmfuzz::load(input, &heap);
  if (tree == 0) return false;
  if (utf8) XMLSETUTF8(tree);
  const uint32_t status = XMLSAVE("out.xml", tree);
  XMLCLOSETREE(tree);
  if (status != 0) return false;
  *saved = qmfuzz::files().output;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bool utf8 = size > 0 && (data[0] & 1) != 0;
  std::string first, second;
  if (!load_and_save(std::string_view(reinterpret_cast<const char*>(data), size), &first, utf8)) return 0;
  if (!load_and_save(first, &second, utf8)) {
    std::fprintf(stderr, "the saved document did not load again\n");
    __builtin_trap();
  }
  if (first != second) {
    std::fprintf(stderr, "second save differs:\n--- first\n%s\n--- second\n%s\n", first.c_str(), second.c_str());
    __builtin_trap();
  }
  return 0;
}
