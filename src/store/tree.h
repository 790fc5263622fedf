// Tree control blocks, the table of open trees behind the handles given to
// hosts, and tree creation and release.
#pragma once
#include <cstdint>
#include <unordered_map>

namespace qm {

struct NameTable;

struct Tree {
  uint16_t node_heap = 0;
  uint16_t text_heap = 0;
  uint32_t next_node = 1;  // offset at which the next record is appended
  uint32_t next_text = 1;  // offset at which the next text entry is appended
  NameTable* name_slots = nullptr;
  uint8_t utf8 = 0;
  // The first attribute of each DATA or CDATA element that has any, by the
  // element's offset (store/text_attributes.h).
  std::unordered_map<uint32_t, uint32_t> text_attrs;
};

// Called after every edit that relinks a chain of the tree: whatever the
// tree remembers of its chains to speed up later edits is dropped.
void forget_edit_hints(Tree& tree);

// The open tree behind a handle, or nullptr for 0, a closed or a made-up
// handle.  Handles are non-zero, below 2^31, and carry a generation count;
// a closed tree's handle does not come back for billions of trees.
Tree* tree_of(uint32_t handle);

// Creates an empty tree, makes it current and returns its handle; 0 (and
// nothing left allocated) when memory or a heap cannot be had.  *status
// gets the last service status.
uint32_t tree_create(uint32_t* status);

// Closes both heaps, frees the name table and the control block, retires
// the handle and leaves no tree current.  Returns the last mem_free status.
uint32_t tree_release(uint32_t handle);

// Number of trees open, for tests of leaks.
uint32_t trees_open();

}  // namespace qm
