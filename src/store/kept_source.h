// What a tree loaded with QUILLMAR_KEEP_SOURCE keeps beside its heaps, so
// that a save can write back what the host did not change as it was read:
// the file's bytes, the records as the load left them, and per record where
// it stands in the bytes.  Nothing here is in the node heap, the text heap
// or the name table: the tree is that of the load without the flag.
#pragma once
#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qm {

// Where a record came from: an element from its '<' to the byte after its
// end tag's '>' (or its "/>"); an attribute from its name to the byte after
// its value's closing quote.
struct SourceSpan {
  uint32_t begin = 0;
  uint32_t end = 0;
};

struct KeptSource {
  std::vector<uint8_t> bytes;    // the file, as read
  std::vector<uint8_t> records;  // the node heap from offset 1 to next_node, as loaded
  std::vector<SourceSpan> spans; // by record number: (offset - 1) / 11
  std::vector<std::pair<uint32_t, uint32_t>> text_attrs;  // the tree's text-attribute links, as loaded
  uint32_t next_node = 1;        // the tree's next_node after the load
  uint32_t first_new_text = 1;   // the tree's next_text after the load
  uint32_t start = 0;            // where the document starts: after a byte order mark
  uint8_t utf8_flag = 0;         // the tree's utf8 after the load
  bool file_utf8 = false;        // the file's bytes are UTF-8 (else the single-byte set)
  // The text entries an edit wrote over in place since the load: a record
  // that still locates one of them holds another text than it loaded with.
  std::unordered_set<uint32_t> rewritten;

  uint32_t record_count() const { return (next_node - 1) / 11; }
};

}  // namespace qm
