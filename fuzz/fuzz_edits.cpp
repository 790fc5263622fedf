// Random sequences of the structural edits, value replacements, removals and
// compactions on a tree loaded from memory.  After each sequence the tree
// must save, and what it saves must load back; from there on a save and a
// load are a fixed point (the first round may still change what any tree
// holds that a save writes in a form a load reads otherwise, such as a DATA
// node with an empty text, which loads back as an empty ELEMENT).  Node and
// tree arguments are often 0, stale or of another tree.
#include <cstdint>
#include <cstring>
#include <string>

#include "choices.h"
#include "quillmar.h"
#include "store/tree.h"

namespace {

using qmfuzz::Choices;

const char* const kDocument =
    "<s a=\"1\" b=\"2\"><x>t</x><e><y k=\"v\"/><y/></e><z k=\"v\">d</z><![CDATA[c]]><w><v><u>deep</u></v></w></s>";
const char* const kNames[] = {"a", "b", "x", "e", "y", "z", "k", "n", "", nullptr};

std::string saved(uint32_t tree) {
  void* bytes = nullptr;
  uint32_t size = 0;
  if (quillmar_save_memory(tree, &bytes, &size, QUILLMAR_SAVE_LF) != 0) return {};
  std::string out(static_cast<const char*>(bytes), size);
  quillmar_free(bytes);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Choices in{data, size};
  const uint32_t trees[2] = {
      quillmar_load_memory(kDocument, static_cast<uint32_t>(std::strlen(kDocument)), nullptr, QUILLMAR_UTF8_TREE),
      quillmar_load_memory(kDocument, static_cast<uint32_t>(std::strlen(kDocument)), nullptr, 0)};
  if (trees[0] == 0 || trees[1] == 0) __builtin_trap();
  uint32_t last = 0;
  auto tree = [&] { return trees[in.byte() % 2]; };
  auto node = [&]() -> uint32_t {
    const uint8_t b = in.byte();
    if (b < 16) return b % 2 == 0 ? 0 : last;
    return 1 + 11 * static_cast<uint32_t>((b - 16) % 40);
  };
  auto name = [&] { return kNames[in.byte() % 10]; };
  for (int step = 0; step < 48 && in.left > 0; ++step) {
    const uint8_t op = in.byte();
    const uint32_t t = tree();
    const uint8_t type = in.byte() % 6;
    switch (op % 10) {
      case 0: last = quillmar_append_child(t, node(), type, name(), name()); break;
      case 1: last = quillmar_insert_before(t, node(), type, name(), name()); break;
      case 2: last = quillmar_insert_after_bytes(t, node(), type, name(), in.byte() % 3, "a\0b"); break;
      case 3: quillmar_rename(t, node(), name()); break;
      case 4: { const uint32_t n = node(), p = node(); quillmar_move(t, n, p, node()); break; }
      case 5: { const uint32_t n = node(), p = node(); last = quillmar_copy(t, n, tree(), p, node()); break; }
      case 6: quillmar_set_text(t, node(), name()); break;
      case 7: quillmar_remove(t, node()); break;
      case 8: quillmar_compact(t); break;
      default: {
        char buffer[8];
        quillmar_node_text(t, node(), buffer, in.byte() % 9);
        break;
      }
    }
  }
  for (const uint32_t t : trees) {
    const uint32_t flags = qm::tree_of(t)->holds_utf8 ? QUILLMAR_UTF8_TREE : 0;
    auto reload = [flags](const std::string& doc) {
      const uint32_t loaded = quillmar_load_memory(doc.data(), static_cast<uint32_t>(doc.size()), nullptr, flags);
      if (loaded == 0) __builtin_trap();  // what a save wrote loads
      return loaded;
    };
    const std::string once = saved(t);
    if (once.empty()) __builtin_trap();  // an edited tree still saves
    const uint32_t first = reload(once);
    const std::string twice = saved(first);
    const uint32_t second = reload(twice);
    if (saved(second) != twice) __builtin_trap();
    XMLCLOSETREE(second);
    XMLCLOSETREE(first);
    XMLCLOSETREE(t);
  }
  return 0;
}
