// Any bytes as a document: load, read its report, dump, then visit every
// record through the navigation and data entries, and close.
#include <cstdio>
#include <cstring>
#include <vector>

#include "frame/context.h"
#include "memory_files.h"
#include "frame/tree_registers.h"
#include "store/tree.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;  // the dump is not what we look at
  qmfuzz::use_memory_files();
  return 0;
}

// The load report, its notes and its words: a note lies in the document,
// a detail ends in its NUL, a failure has words and no tree.
void read_report(uint32_t tree, size_t size) {
  quillmar_report r;
  if (quillmar_load_report(&r) != 0 || r.tree != tree || (tree != 0) != (r.result == QUILLMAR_LOAD_OK)) __builtin_trap();
  if (r.notes_kept > r.notes || r.notes_kept > QUILLMAR_NOTES_MAX) __builtin_trap();
  char words[600];
  if (tree == 0 && quillmar_load_message(0, words, sizeof words) == 0) __builtin_trap();
  for (uint32_t i = 1; i <= r.notes_kept; ++i) {
    quillmar_note n;
    if (quillmar_load_note(i, &n) == 0 || n.line == 0 || n.column == 0) __builtin_trap();
    // A converted document's offsets count its UTF-8 form, at most three
    // bytes for each of the document's.
    if (n.offset > 3 * size || n.detail_length >= QUILLMAR_NOTE_DETAIL_MAX || n.detail[n.detail_length] != '\0')
      __builtin_trap();
    if (quillmar_load_message(i, words, sizeof words) <= n.detail_length) __builtin_trap();
  }
}

// A strict load of the same bytes: a tree exactly when the whole document
// was checked and holds no error; refused with an error that lies in the
// document, its message and quote ending in their NULs.
void load_strictly(std::string_view doc) {
  uint16_t heap = 0;
  const uint32_t tree = qmfuzz::load(doc, &heap, QUILLMAR_STRICT | QUILLMAR_UTF8_TREE);
  quillmar_xml_error e;
  const uint32_t kind = quillmar_load_error(&e);
  quillmar_report r;
  if (quillmar_load_report(&r) != 0 || kind != e.kind) __builtin_trap();
  if (tree != 0 && (kind != 0 || e.checked != 1)) __builtin_trap();
  if (r.result == QUILLMAR_LOAD_MALFORMED && (kind == 0 || tree != 0)) __builtin_trap();
  // A converted document's offsets count its UTF-8 form, at most three bytes a byte.
  if (kind != 0 && (e.line == 0 || e.column == 0 || e.offset > 3 * doc.size() || e.message_length == 0 ||
                    e.message[e.message_length] != '\0' || e.quote[e.quote_length] != '\0'))
    __builtin_trap();
  if (tree != 0 && XMLCLOSETREE(tree) != 0) __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint32_t before = qm::trees_open();
  load_strictly(std::string_view(reinterpret_cast<const char*>(data), size));
  uint16_t heap = 0;
  const uint32_t tree = qmfuzz::load(std::string_view(reinterpret_cast<const char*>(data), size), &heap);
  if (qmfuzz::files().open) __builtin_trap();  // the document was left open
  read_report(tree, size);
  if (tree == 0) {
    if (qm::trees_open() != before) __builtin_trap();  // a failed load keeps nothing
    return 0;
  }
  XMLTRAVERSE(tree);
  const uint32_t end = qm::tree_of(tree)->next_node;
  // A few of the tree's names, each asked of every record.
  std::vector<std::string> names;
  for (uint16_t slot = 1; slot < 2000 && names.size() < 8; ++slot) {
    if (const qm::NameEntry* e = qm::names_entry(slot)) names.emplace_back(reinterpret_cast<const char*>(e->bytes), e->length);
  }
  char name_out[QUILLMAR_NAME_MAX + 1];
  uint32_t index = 0;
  for (uint32_t node = 0; node < end && node < 200000; node += (node == 0 ? 1 : QUILLMAR_RECORD_SIZE), ++index) {
    XMLGETELEMENTNAME(tree, node, name_out);
    XMLCHILDELEMENT(tree, node);
    XMLNEXTELEMENT(tree, node);
    // The searches walk whole subtrees: asked of every record they would
    // make a run quadratic in the document's size.
    if (index >= 8 && index % 257 != 0) continue;
    for (const std::string& n : names) {
      XMLGETATTRIB(tree, node, n.c_str());
      if (XMLGETELTDATA(tree, node, n.c_str()) != 0) {
        for (int i = 0; i < 4 && XMLGETNEXTELTDATA(tree) != 0; ++i) {
        }
      }
      XMLGETCHILD(tree, node, n.c_str());
      XMLGETELEMENT(tree, node, n.c_str());
    }
  }
  if (XMLCLOSETREE(tree) != 0 || qm::trees_open() != before) __builtin_trap();
  return 0;
}
