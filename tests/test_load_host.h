// The in-memory host (memory_host.h) serving one document, "doc.xml", as
// a host's routines serve it: 4096 bytes a read at most, status 2 for a
// failed open and 5 for a failed read.
#pragma once
#include <cstdint>
#include <string>

#include "frame/context.h"
#include "memory_host.h"
#include "quillmar.h"
#include "frame/tree_registers.h"
#include "support.h"

namespace qmtest {

class LoadHost : public MemoryHost {
 public:
  LoadHost();

  // Serves `document` under the name "doc.xml" and loads it, the calls of
  // the last load forgotten.
  uint32_t load(const std::string& document, uint16_t* text_heap = nullptr);

  // Each record of the current tree, "offset type name value next" (texts
  // quoted in place of the value), then "next N": next_node.
  static std::string records(uint32_t tree);

  void fail_open() { fail(kOpen, 1, 2); }
  void fail_read(uint32_t nth) { MemoryHost::fail_read(nth, 5); }

  std::string& document;
  size_t reads_at_close = 0;          // reads made when the file was closed
  uint32_t node_cursor_at_close = 0;  // how far the parse was then
};

inline LoadHost::LoadHost() : document(files["doc.xml"]) {
  largest_read = 4096;
  on_close = [this] {
    reads_at_close = reads.size();
    node_cursor_at_close = qm::ctx().node_cursor;
  };
}

inline uint32_t LoadHost::load(const std::string& doc, uint16_t* text_heap) {
  document = doc;
  forget_calls();
  uint16_t heap = 0;
  const uint32_t tree = XMLLOAD("doc.xml", &heap);
  if (text_heap != nullptr) *text_heap = heap;
  return tree;
}

inline std::string LoadHost::records(uint32_t tree) {
  qm::select_tree(tree);
  qm::Context& c = qm::ctx();
  std::string out;
  for (uint32_t at = 1; at < c.tree->next_node; at += qm::kRecordSize) {
    qm::NodeRecord r;
    qm::read_node(at, r);
    const qm::NameEntry* e = qm::names_entry(r.name_slot);
    out += std::to_string(at) + " " + (e != nullptr ? std::string(e->view()) : "#") + " " +
           "?AEDC"[r.type < 5 ? r.type : 0] + " ";
    if (r.type == qm::kElement) {
      out += std::to_string(r.value);
    } else {
      out += "'" + heap_text(c.text_heap, r.value) + "'";
    }
    out += " " + (r.next == qm::kEndLink ? std::string("-1") : std::to_string(r.next)) + "|";
  }
  return out + "next " + std::to_string(c.tree->next_node);
}

// Serves `doc` under the name "doc.xml" and loads it with quillmar_load's flags.
inline uint32_t load_with(LoadHost& host, const std::string& doc, uint32_t flags = 0) {
  host.document = doc;
  uint16_t heap;
  return quillmar_load("doc.xml", &heap, flags);
}

}  // namespace qmtest
