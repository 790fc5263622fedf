// Helpers of the writer's tests: trees built with the store primitives, and
// a host's byte-stream routines that record every call of a save.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmar.h"

namespace savetest {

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

// What the recording routines saw.
struct Write {
  uint64_t offset;
  std::string bytes;
};
struct Recorder {
  uint32_t creates = 0, closes = 0;
  std::string created_name;
  std::vector<Write> writes;
  uint64_t bytes_written = 0;
  bool keep = true;  // keep each write's bytes
  // Statuses to return: the create's, the n-th write's (1 = the first), the close's.
  uint32_t create_status = 0, close_status = 0;
  uint32_t fail_write = 0, write_status = 0;
  // A write takes at most this many bytes (0: all) and says so in the count;
  // the n-th write (1 = the first) takes none.
  uint32_t take_at_most = 0, take_none = 0;
  // Called for every write, with its index from 0.
  std::function<void(size_t, std::string_view)> on_write;
  std::string file() const;  // the writes laid out at their offsets
};

// Registers the recording routines and selects them with QUILLMAR('y');
// the destructor withdraws them and selects the platform's again.
class RecordingHost {
 public:
  RecordingHost();
  ~RecordingHost();
  RecordingHost(const RecordingHost&) = delete;
  RecordingHost& operator=(const RecordingHost&) = delete;
  Recorder& rec;
};

// The lines of a saved file, each without its CR LF; fails the test when a
// line does not end with CR LF.
std::vector<std::string> lines_of(const std::string& file);

// Saves `tree` through a fresh recorder and returns the file.
std::string save_recorded(uint32_t tree);

}  // namespace savetest
