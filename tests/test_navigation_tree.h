// A fixture for the navigation, data and editing tests: one tree built with
// the editing entries, and ways to look at its records and chains.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/context.h"
#include "quillmar.h"
#include "frame/tree_registers.h"
#include "store/tree.h"
#include "support.h"

namespace qmtest {

class TreeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    QUILLMAR('n');
    tree_ = XMLCREATE(&heap_);
    ASSERT_NE(tree_, 0u);
  }
  void TearDown() override { XMLCLOSETREE(tree_); }

  uint32_t make_root(const char* name = "root") { return XMLINSCHILDELMNT(tree_, 0, QUILLMAR_ELEMENT, 0, name, nullptr); }
  uint32_t element(uint32_t parent, const char* name) {
    return XMLADDCHILDELMNT(tree_, parent, QUILLMAR_ELEMENT, 0, name, nullptr);
  }
  uint32_t data(uint32_t parent, const char* name, const std::string& text, uint8_t type = QUILLMAR_DATA) {
    return XMLADDCHILDELMNT(tree_, parent, type, static_cast<uint32_t>(text.size()), name, text.data());
  }
  uint32_t attribute(uint32_t element_offset, const char* name, const std::string& value) {
    return XMLADDATTRIBUTE(tree_, element_offset, static_cast<uint32_t>(value.size()), name, value.data());
  }

  qm::NodeRecord record(uint32_t offset) {
    qm::select_tree(tree_);
    qm::NodeRecord r;
    EXPECT_EQ(qm::read_node(offset, r), 0u) << "no record at " << offset;
    return r;
  }
  void poke(uint32_t offset, const qm::NodeRecord& r) {
    qm::select_tree(tree_);
    qm::write_node(offset, r);
  }
  // Lets the root end its chain with 0xFFFFFFFF, as a load leaves it.
  void mark_loaded_root() {
    qm::NodeRecord r = record(1);
    r.next = qm::kEndLink;
    poke(1, r);
  }
  qm::Tree& tree() { return *qm::tree_of(tree_); }
  std::string text(uint32_t text_offset) { return heap_text(heap_, text_offset); }
  uint16_t slot_of(const char* name) {
    qm::select_tree(tree_);
    qm::names_lookup(reinterpret_cast<const uint8_t*>(name), static_cast<uint16_t>(std::strlen(name)));
    return qm::ctx().name_found ? qm::ctx().lookup_slot : 0;
  }
  std::string name_of(const qm::NodeRecord& r) {
    qm::select_tree(tree_);
    const qm::NameEntry* e = qm::names_entry(r.name_slot);
    return e == nullptr ? "?" : std::string(e->view());
  }

  // The chain of an ELEMENT, one word a node: an ATTRIBUTE as @name=value,
  // a DATA node as name=text, a CDATA node as name!text, an ELEMENT by name.
  std::string chain(uint32_t owner) {
    std::string out;
    uint32_t at = record(owner).value;
    for (int guard = 0; at != 0 && at != qm::kEndLink && at != tree().next_node && guard < 10000; ++guard) {
      const qm::NodeRecord r = record(at);
      if (!out.empty()) out += ' ';
      switch (r.type) {
        case qm::kAttribute: out += '@' + name_of(r) + '=' + text(r.value); break;
        case qm::kData: out += name_of(r) + '=' + text(r.value); break;
        case qm::kCdata: out += name_of(r) + '!' + text(r.value); break;
        default: out += name_of(r); break;
      }
      at = r.next;
    }
    return out;
  }

  uint32_t tree_ = 0;
  uint16_t heap_ = 0;
};

}  // namespace qmtest
