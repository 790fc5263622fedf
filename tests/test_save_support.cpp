// The writer's test helpers (no tests of their own).
#include "test_save_support.h"

#include <gtest/gtest.h>

#include "frame/context.h"
#include "platform/bytes.h"
#include "frame/tree_registers.h"

namespace savetest {

using qm::ctx;

uint32_t new_tree() {
  uint16_t heap;
  return XMLCREATE(&heap);
}

uint32_t append_record(uint8_t type, const std::string& name, uint32_t value, uint32_t next) {
  qm::names_intern(reinterpret_cast<const uint8_t*>(name.data()), static_cast<uint16_t>(name.size()));
  const uint32_t at = ctx().tree->next_node;
  qm::write_node(at, qm::NodeRecord{value, next, ctx().lookup_slot, type});
  ctx().tree->next_node += qm::kRecordSize;
  return at;
}

uint32_t append_entry(const std::string& text) {
  qm::append_text(static_cast<uint32_t>(text.size()), text.data());
  return ctx().text_cursor;
}

void relink(uint32_t offset, uint32_t value, uint32_t next) {
  qm::NodeRecord r;
  qm::read_node(offset, r);
  r.value = value, r.next = next;
  qm::write_node(offset, r);
}

uint32_t build(const Node& node, uint32_t next) {
  if (node.type != QUILLMAR_ELEMENT) {
    const uint32_t value = node.no_text ? 0 : append_entry(node.text);
    return append_record(node.type, node.name, value, next);
  }
  const uint32_t at = append_record(node.type, node.name, 0, next);
  uint32_t prev = 0;
  for (const Node& child : node.chain) {
    const uint32_t c = build(child);
    if (prev == 0) {
      relink(at, c, next);
    } else {
      qm::NodeRecord p, n;
      qm::read_node(prev, p);
      relink(prev, p.value, c);
      qm::read_node(c, n);
      qm::note_chain_link(*ctx().tree, p.type, n.type);  // as the editing entries do
    }
    prev = c;
  }
  return at;
}

std::string Recorder::file() const {
  std::string out;
  for (const Write& w : writes) {
    if (out.size() < w.offset + w.bytes.size()) out.resize(w.offset + w.bytes.size());
    out.replace(w.offset, w.bytes.size(), w.bytes);
  }
  return out;
}

namespace {

Recorder* active = nullptr;

uint32_t QUILLMAR_CALL rec_create(const char* name, uint8_t* access, uint8_t* deny, uint8_t* device, uint32_t* handle) {
  ++active->creates;
  active->created_name = name;
  EXPECT_EQ(*access, 2);
  EXPECT_EQ(*deny, 0);
  EXPECT_EQ(*device, 0);
  *handle = 77;
  return active->create_status;
}

uint32_t QUILLMAR_CALL rec_close(uint32_t* handle) {
  ++active->closes;
  EXPECT_EQ(*handle, 77u);
  return active->close_status;
}

uint32_t QUILLMAR_CALL rec_write(uint32_t* handle, uint8_t* offset_be, uint8_t* count_be, uint8_t* flags,
                                 void* buffer) {
  EXPECT_EQ(*handle, 77u);
  EXPECT_EQ(*flags, 0);
  const uint32_t count = qm::load_be32(count_be);
  const std::string_view bytes(static_cast<const char*>(buffer), count);
  const size_t index = active->writes.size();
  if (active->on_write) active->on_write(index, bytes);
  active->writes.push_back({qm::load_be64(offset_be), active->keep ? std::string(bytes) : std::string()});
  active->bytes_written += count;
  return active->fail_write == index + 1 ? active->write_status : 0;
}

uint32_t QUILLMAR_CALL rec_unused(uint32_t*, uint8_t*, uint8_t*, uint8_t*, void*) {
  ADD_FAILURE() << "a save reads nothing";
  return 1;
}

uint32_t QUILLMAR_CALL rec_open(const char*, uint8_t*, uint8_t*, uint8_t*, uint32_t*) {
  ADD_FAILURE() << "a save opens nothing";
  return 1;
}

}  // namespace

RecordingHost::RecordingHost() : rec(*new Recorder) {
  active = &rec;
  quillmar_register_routine("create-bs-file", reinterpret_cast<void*>(rec_create));
  quillmar_register_routine("open-bs-file", reinterpret_cast<void*>(rec_open));
  quillmar_register_routine("close-bs-file", reinterpret_cast<void*>(rec_close));
  quillmar_register_routine("read-bs-file", reinterpret_cast<void*>(rec_unused));
  quillmar_register_routine("write-bs-file", reinterpret_cast<void*>(rec_write));
  QUILLMAR('y');
}

RecordingHost::~RecordingHost() {
  for (const char* name : {"create-bs-file", "open-bs-file", "close-bs-file", "read-bs-file", "write-bs-file"})
    quillmar_register_routine(name, nullptr);
  QUILLMAR('n');
  active = nullptr;
  delete &rec;
}

std::vector<std::string> lines_of(const std::string& file) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < file.size()) {
    const size_t end = file.find("\r\n", at);
    if (end == std::string::npos) {
      ADD_FAILURE() << "the last line has no CR LF: " << file.substr(at);
      lines.push_back(file.substr(at));
      break;
    }
    lines.push_back(file.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

std::string save_recorded(uint32_t tree) {
  RecordingHost host;
  EXPECT_EQ(XMLSAVE("out.xml", tree), 0u);
  // Each line one write, in sequence from offset 0.
  uint64_t offset = 0;
  for (const Write& w : host.rec.writes) {
    EXPECT_EQ(w.offset, offset);
    EXPECT_GE(w.bytes.size(), 2u);
    EXPECT_EQ(w.bytes.substr(w.bytes.size() - 2), "\r\n");
    EXPECT_EQ(w.bytes.find("\r\n"), w.bytes.size() - 2) << "one line per write";
    offset += w.bytes.size();
  }
  return host.rec.file();
}

}  // namespace savetest
