// Finds where each record of a tree loaded with QUILLMAR_KEEP_SOURCE stands
// in the file's bytes.  A load appends one record per start tag and per
// attribute, in the order they stand in the document, so one pass over the
// bytes that meets the tags in that order meets the records in theirs.
#pragma once
#include "store/kept_source.h"
#include "store/tree.h"

namespace qm {

// Fills kept.spans from kept.bytes and kept.records.  False when the bytes
// are not laid out as tags of well-formed markup, or when a tag's name is
// not its record's: the tree then keeps no source.
bool map_source_spans(const Tree& tree, KeptSource& kept);

}  // namespace qm
