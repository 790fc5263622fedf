// Helpers of the writer's tests: trees built with the store primitives, and
// saves through the in-memory host (memory_host.h), which logs every write.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "memory_host.h"
#include "quillmar.h"

namespace qmtest {

// A node to build: an element with its chain, or a leaf with its text.
struct Node {
  uint8_t type;
  std::string name;
  std::string text;
  std::vector<Node> chain;
  bool no_text = false;  // leave the record's value 0
};
inline Node E(std::string name, std::vector<Node> chain = {}) { return {QUILLMAR_ELEMENT, std::move(name), {}, std::move(chain)}; }
inline Node A(std::string name, std::string value) { return {QUILLMAR_ATTRIBUTE, std::move(name), std::move(value), {}}; }
inline Node D(std::string name, std::string text) { return {QUILLMAR_DATA, std::move(name), std::move(text), {}}; }
inline Node C(std::string name, std::string text) { return {QUILLMAR_CDATA, std::move(name), std::move(text), {}}; }

// A new tree, current, made by XMLCREATE.
uint32_t new_tree();
// Appends a record at the tree's next_node and returns its offset.
uint32_t append_record(uint8_t type, const std::string& name, uint32_t value, uint32_t next);
uint32_t append_entry(const std::string& text);
// Writes `node` and everything in it into the current tree; the first node
// built lands at the next record offset.  Returns that offset.
uint32_t build(const Node& node, uint32_t next = 0);
// Sets the link fields of the record at `offset`.
void relink(uint32_t offset, uint32_t value, uint32_t next);

// The lines of a saved file, each without its CR LF; fails the test when a
// line does not end with CR LF.
std::vector<std::string> lines_of(const std::string& file);

// Saves `tree` through a fresh in-memory host and returns the file.
std::string save_recorded(uint32_t tree);

}  // namespace qmtest
