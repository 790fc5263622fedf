// Finds where each record of a tree loaded with QUILLMAR_KEEP_SOURCE stands
// in the file's bytes.  A load appends one record per start tag and per
// attribute, in the order they stand in the document, so one pass over the
// bytes that meets the tags in that order meets the records in theirs.
#pragma once
#include <cstdint>

#include "store/kept_source.h"
#include "store/tree.h"

namespace qm {

// An element the pass has found whole, written with an end tag: record
// number `index`, its start tag ending before `tag_end`, its end tag
// beginning at `content_end`; `has_child` when a start tag stood between.
struct ElementContent {
  uint32_t index;
  uint32_t tag_end;
  uint32_t content_end;
  bool has_child;
};

// Told of each such element as its end tag is met, in the order of the
// end tags.
class ContentWatcher {
 public:
  virtual void element(const ElementContent& e) = 0;

 protected:
  ~ContentWatcher() = default;
};

// Fills kept.spans from kept.bytes and the records as loaded.  False when
// the bytes are not laid out as tags of well-formed markup, or when a tag's
// name is not its record's: the tree then keeps no source.
bool map_source_spans(const Tree& tree, KeptSource& kept, ContentWatcher& watcher);

}  // namespace qm
