// The tree dump: one 80-column line on standard output per node record, in
// the order the records were appended, unlinked ones included.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qm {

// Formats the line of one record into `line` (at least 96 bytes: an offset
// of more than five digits widens its field) and returns its length, the
// "\n" included.
size_t format_dump_line(uint32_t offset, uint32_t value, uint32_t next, uint8_t type, const uint8_t* name,
                        size_t name_len, const uint8_t* text, size_t text_len, char* line);

struct Tree;
// Where a dump ended: the offset after the last record, and that record's
// name slot (0 when there were none).
struct DumpEnd {
  uint32_t cursor = 1;
  uint16_t name_slot = 0;
};
// Dumps a tree; returns the status of the last heap read.
uint32_t dump_tree(const Tree& tree, DumpEnd& end);

}  // namespace qm
