// Load, save, load, save: once a document has been loaded and saved, a load
// and save of that file must write exactly the same bytes.  Trees that hold
// what the writer documents as not loading back (docs/writer.md) are saved
// and loaded again but not compared.
#include <cstdio>
#include <cstring>
#include <string>

#include "memory_files.h"
#include "frame/tree_registers.h"
#include "store/node_record.h"
#include "store/tree.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qmfuzz::use_memory_files();
  return 0;
}

namespace {

// A name the loader can give back: its first byte (taken as it stands
// after '<') is no markup and it holds no byte 0 (which ends a document
// where a token starts).
bool name_loads_back(const qm::NameEntry& e) {
  static const char kMarkup[] = " <>=\"'[/!?\r\n\t";  // the terminating 0 is one of them
  if (e.length == 0 || std::memchr(kMarkup, e.bytes[0], sizeof kMarkup) != nullptr) return false;
  return std::memchr(e.bytes, 0, e.length) == nullptr;
}

// A CDATA text that cannot be a section (it holds "]]" or ends with ']') is
// written as a DATA element with its bytes as stored; in a UTF-8 tree the
// reload converts them, which changes any byte above 0x7F that is not
// UTF-8 for a single-byte character.
bool cdata_loads_back(const qm::Tree& tree, uint32_t offset, uint32_t length) {
  std::string text(length, '\0');
  if (quillmar_heap_read(tree.text_heap, offset + 4, length, text.data()) != 0) return false;
  const bool section = text.find("]]") == std::string::npos && (text.empty() || text.back() != ']');
  for (const char ch : text)
    if (static_cast<uint8_t>(ch) >= 0x80 && !section) return false;
  return true;
}

// Whether the tree holds only what docs/writer.md says a load gives back:
// names as above, and no DATA element with an empty text or one that
// starts with a byte 0 (which ends a document where a token starts), and
// no CDATA text as above.
bool tree_loads_back(uint32_t handle) {
  static const char kSkippedFirst[] = "";  // the terminating 0
  const qm::Tree& tree = *qm::tree_of(handle);
  for (const qm::NameEntry* e : tree.name_slots->slots)
    if (e != nullptr && !name_loads_back(*e)) return false;
  for (uint32_t at = 1; at + QUILLMAR_RECORD_SIZE <= tree.next_node; at += QUILLMAR_RECORD_SIZE) {
    uint8_t bytes[QUILLMAR_RECORD_SIZE];
    if (quillmar_heap_read(tree.node_heap, at, sizeof bytes, bytes) != 0) return false;
    const qm::NodeRecord r = qm::unpack_record(bytes);
    if (r.type != qm::kData && r.type != qm::kCdata) continue;
    uint8_t head[5] = {};
    quillmar_heap_read(tree.text_heap, r.value, 5, head);  // short at the heap's end: zeros
    if (qm::load_le32(head) == 0 || std::memchr(kSkippedFirst, head[4], sizeof kSkippedFirst) != nullptr) return false;
    if (r.type == qm::kCdata && tree.utf8 != 0 && !cdata_loads_back(tree, r.value, qm::load_le32(head))) return false;
  }
  return true;
}

// The bytes a save of the loaded document writes; false when it did not load
// or the save refused it (*loaded tells which).
bool load_and_save(std::string_view input, std::string* saved, bool utf8, bool* comparable, bool* loaded) {
  uint16_t heap;
  const uint32_t tree = qmfuzz::load(input, &heap);
  *loaded = tree != 0;
  if (tree == 0) return false;
  if (utf8) XMLSETUTF8(tree);
  if (comparable != nullptr) *comparable = tree_loads_back(tree);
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
  bool comparable = false, loaded = false;
  if (!load_and_save(std::string_view(reinterpret_cast<const char*>(data), size), &first, utf8, &comparable, &loaded))
    return 0;
  // A tree that cannot be given back may load as one the save refuses (a
  // name that reads back empty); one that can must save again.
  if (!load_and_save(first, &second, utf8, nullptr, &loaded) && (!loaded || comparable)) {
    std::fprintf(stderr, "the saved document did not load and save again\n");
    __builtin_trap();
  }
  if (comparable && first != second) {
    std::fprintf(stderr, "second save differs:\n--- first\n");
    std::fwrite(first.data(), 1, first.size(), stderr);
    std::fprintf(stderr, "\n--- second\n");
    std::fwrite(second.data(), 1, second.size(), stderr);
    std::fprintf(stderr, "\n");
    __builtin_trap();
  }
  return 0;
}
