// A host for load tests: serves documents from memory through byte-stream
// routines registered with the library, counts and logs every call, and
// fails an open or the n-th read on request.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <cstring>

#include "frame/context.h"
#include "platform/bytes.h"
#include "quillmar.h"
#include "frame/tree_registers.h"
#include "support.h"

namespace qmtest {

struct ReadCall {
  uint64_t offset;
  uint32_t count;
  uint8_t flags;
};

class LoadHost {
 public:
  LoadHost();   // registers the routines and selects them with QUILLMAR('y')
  ~LoadHost();  // withdraws them and selects the platform's own

  // Serves `document` under the name "doc.xml" and loads it.
  uint32_t load(const std::string& document, uint16_t* text_heap = nullptr);

  // Each record of the current tree, "offset type name value next" (texts
  // quoted in place of the value), then "next N": next_node.
  static std::string records(uint32_t tree);

  std::string document;
  bool fail_open = false;
  uint32_t fail_read = 0;  // the n-th read (the size query is the first) fails
  std::vector<ReadCall> reads;
  int opens = 0, closes = 0;
  size_t reads_at_close = 0;         // reads made when the file was closed
  uint32_t node_cursor_at_close = 0;  // how far the parse was then
};


namespace load_host_detail {

inline LoadHost* current = nullptr;

inline uint32_t QUILLMAR_CALL host_open(const char* name, uint8_t* access, uint8_t* deny, uint8_t* device,
                                 uint32_t* handle) {
  ++current->opens;
  if (current->fail_open || std::strcmp(name, "doc.xml") != 0 || *access != 1 || *deny != 1 || *device != 0)
    return 2;
  *handle = 41;
  return 0;
}

inline uint32_t QUILLMAR_CALL host_close(uint32_t* handle) {
  ++current->closes;
  current->reads_at_close = current->reads.size();
  current->node_cursor_at_close = qm::ctx().node_cursor;
  return *handle == 41 ? 0 : 6;
}

inline uint32_t QUILLMAR_CALL host_read(uint32_t* handle, uint8_t* offset_be, uint8_t* count_be, uint8_t* flags,
                                 void* buffer) {
  LoadHost& h = *current;
  const uint64_t offset = qm::load_be64(offset_be);
  const uint32_t count = qm::load_be32(count_be);
  h.reads.push_back({offset, count, *flags});
  if (*handle != 41) return 6;
  if (h.fail_read != 0 && h.reads.size() == h.fail_read) return 5;
  if (*flags == 128) {
    qm::store_be64(offset_be, h.document.size());
    return 0;
  }
  if (offset > h.document.size() || count > h.document.size() - offset || count > 4096) return 7;
  std::memcpy(buffer, h.document.data() + offset, count);
  return 0;
}

}  // namespace load_host_detail

using load_host_detail::current;

inline LoadHost::LoadHost() {
  current = this;
  quillmar_register_routine("open-bs-file", reinterpret_cast<void*>(&load_host_detail::host_open));
  quillmar_register_routine("close-bs-file", reinterpret_cast<void*>(&load_host_detail::host_close));
  quillmar_register_routine("read-bs-file", reinterpret_cast<void*>(&load_host_detail::host_read));
  QUILLMAR('y');
}

inline LoadHost::~LoadHost() {
  quillmar_register_routine("open-bs-file", nullptr);
  quillmar_register_routine("close-bs-file", nullptr);
  quillmar_register_routine("read-bs-file", nullptr);
  QUILLMAR('n');
  current = nullptr;
}

inline uint32_t LoadHost::load(const std::string& doc, uint16_t* text_heap) {
  document = doc;
  reads.clear();
  opens = closes = 0;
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

}  // namespace qmtest
