// The preserving load and save.  A document loaded with QUILLMAR_KEEP_SOURCE
// and saved with QUILLMAR_SAVE_PRESERVE gives its exact bytes back when it
// was not edited; after edits (values set with markup and white space in
// them, nodes removed, children added) the file saved reads back as the
// tree edited: loaded again, its plain save is that of the edited tree's
// plain save loaded again (a load reads some shapes as others, the same
// from either file: an empty DATA element as an empty element).  Text
// beside child elements, which the tree does not hold, is written where it
// stood and may read as an element's text once its children are gone: such
// documents are saved but not compared.
//   input: a byte of options, a byte of edits, then the document
#include <cstdio>
#include <string>

#include "memory_files.h"
#include "quillmar.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qmfuzz::use_memory_files();
  return 0;
}

namespace {

uint32_t load_kept(std::string_view bytes, uint16_t* heap, uint32_t flags) {
  qmfuzz::files().input = bytes;
  return quillmar_load("in.xml", heap, flags);
}

std::string plain_of(uint32_t tree) {
  if (quillmar_save("plain.xml", tree, 0) != 0) return "(no save)";
  return qmfuzz::files().output;
}

// The plain save of the tree that `bytes` load into.
std::string reread(const std::string& bytes, uint32_t flags) {
  uint16_t heap;
  const uint32_t tree = load_kept(bytes, &heap, flags);
  if (tree == 0) return "(no tree)";
  std::string plain = plain_of(tree);
  XMLCLOSETREE(tree);
  return plain;
}

// The last load noted text beside child elements (or more notes than it kept).
bool mixed_text() {
  quillmar_report report;
  if (quillmar_load_report(&report) != 0 || report.notes > report.notes_kept) return true;
  quillmar_note note;
  for (uint32_t i = 1; i <= report.notes_kept; ++i)
    if (quillmar_load_note(i, &note) == QUILLMAR_NOTE_MIXED_TEXT) return true;
  return false;
}

[[noreturn]] void fault(const char* what, const std::string& a, const std::string& b) {
  std::fprintf(stderr, "%s\n--- expected\n%s\n--- got\n%s\n", what, a.c_str(), b.c_str());
  __builtin_trap();
}

// Edits chosen by `plan`, on records picked by the document's own bytes.
void edit(uint32_t tree, uint8_t plan, std::string_view doc) {
  quillmar_node info;
  const uint32_t records = 1 + static_cast<uint32_t>(doc.size() % 97);
  for (int step = 0; step < 3; ++step) {
    const uint32_t pick = 1 + 11 * ((plan * 7u + step * 13u + doc.size()) % records);
    if (quillmar_node_info(tree, pick, &info) != 0) continue;
    switch ((plan >> (2 * step)) & 3) {
      case 0:
        if (info.type != QUILLMAR_ELEMENT) quillmar_set_value(tree, pick, 9, "a\"'<&>\t\n\r");
        break;
      case 1:
        quillmar_remove(tree, pick);
        break;
      case 2:
        if (info.type == QUILLMAR_ELEMENT) XMLADDCHILDELMNT(tree, pick, QUILLMAR_DATA, 3, "q", " x\t");
        break;
      default:
        if (info.type != QUILLMAR_ATTRIBUTE) XMLADDATTRIBUTE(tree, pick, 2, "z", "'\"");
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint32_t flags = QUILLMAR_KEEP_SOURCE | ((data[0] & 1) != 0 ? QUILLMAR_UTF8_TREE : 0);
  const uint8_t plan = data[1];
  const std::string doc(reinterpret_cast<const char*>(data + 2), size - 2);
  uint16_t heap;
  uint32_t tree = load_kept(doc, &heap, flags);
  if (tree == 0) return 0;
  const bool kept = quillmar_preserves(tree) != 0;
  const bool comparable = !mixed_text();
  if (quillmar_save("same.xml", tree, QUILLMAR_SAVE_PRESERVE) == 0 && kept && qmfuzz::files().output != doc)
    fault("an unedited tree did not come back byte for byte", doc, qmfuzz::files().output);
  edit(tree, plan, doc);
  const std::string plain = plain_of(tree);
  const uint32_t status = quillmar_save("edited.xml", tree, QUILLMAR_SAVE_PRESERVE);
  const std::string saved = qmfuzz::files().output;
  XMLCLOSETREE(tree);
  if (status != 0 || !kept || !comparable) return 0;
  const uint32_t plain_flags = flags & ~QUILLMAR_KEEP_SOURCE;
  const std::string expected = reread(plain, plain_flags), again = reread(saved, plain_flags);
  if (again != expected) fault("the edited file does not read back as the tree edited", expected, again);
  return 0;
}
