// The writer's test helpers (no tests of their own).
#include "test_save_support.h"

#include <gtest/gtest.h>

#include "frame/context.h"
#include "platform/bytes.h"
#include "frame/tree_registers.h"

namespace qmtest {

using qm::ctx;

uint32_t new_tree() {
  uint16_t heap;
  return XMLCREATE(&heap);
}

// Interning the name leaves its slot in ctx().lookup_slot, so that has to come before the record
// is written. next_node then moves on by the record size of 11, giving offsets 1, 12, 23.
uint32_t append_record(uint8_t type, const std::string& name, uint32_t value, uint32_t next) {
  qm::names_intern(reinterpret_cast<const uint8_t*>(name.data()), static_cast<uint16_t>(name.size()));
  const uint32_t at = ctx().tree->next_node;
  qm::write_node(at, qm::NodeRecord{value, next, ctx().lookup_slot, type});
  ctx().tree->next_node += qm::kRecordSize;
  return at;
}

// The result is where the entry starts, its length prefix included: after an empty entry at 1,
// "abc" gets 5.
uint32_t append_entry(const std::string& text) {
  qm::append_text(static_cast<uint32_t>(text.size()), text.data());
  return ctx().text_cursor;
}

// The record is read first so that its name slot and type survive the rewrite.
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
  // The element's record goes in ahead of its chain, with value 0 because the first child has no
  // offset yet; the loop fills it in. An element with two leaves takes 1, 12 and 23.
  const uint32_t at = append_record(node.type, node.name, 0, next);
  // Records start at offset 1, so 0 can stand for no child built so far.
  uint32_t prev = 0;
  for (const Node& child : node.chain) {
    const uint32_t c = build(child);
    if (prev == 0) {
      relink(at, c, next);
    } else {
      qm::NodeRecord p, n;
      qm::read_node(prev, p);
      // relink sets both fields, so the value p already had is passed back in and just the link to
      // c changes.
      relink(prev, p.value, c);
      qm::read_node(c, n);
      qm::note_chain_link(*ctx().tree, p.type, n.type);  // as the editing entries do
    }
    prev = c;
  }
  return at;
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
  MemoryHost host;
  EXPECT_EQ(XMLSAVE("out.xml", tree), 0u);
  EXPECT_EQ(host.calls[kOpen] + host.calls[kSize] + host.calls[kRead], 0u) << "a save opens and reads nothing";
  // Each line one write, in sequence from offset 0.
  uint64_t offset = 0;
  for (const Write& w : host.writes) {
    EXPECT_EQ(w.offset, offset);
    EXPECT_GE(w.bytes.size(), 2u);
    EXPECT_EQ(w.bytes.substr(w.bytes.size() - 2), "\r\n");
    // The first CR LF has to be the one at the end, which rules out two lines in one write.
    EXPECT_EQ(w.bytes.find("\r\n"), w.bytes.size() - 2) << "one line per write";
    offset += w.bytes.size();
  }
  return host.written();
}

}  // namespace qmtest
