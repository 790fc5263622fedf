// Tree control blocks, the table of open trees behind the handles given to
// hosts, and tree creation and release.
#pragma once
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "store/kept_source.h"
#include "store/chain_index.h"

namespace qm {

// Element offset to first attribute.  A load adds elements in increasing
// offset order, so they go into a sorted array at its end; the links edits
// make to older elements go into a map.
struct TextAttributeIndex {
  std::vector<std::pair<uint32_t, uint32_t>> in_order;  // a first of 0: the link was dropped
  std::unordered_map<uint32_t, uint32_t> later;
};

struct Heap;
struct NameTable;

// Where an add of a name under a parent went, so that the next add of the
// same name under the same parent takes its place without walking the
// parent's subtree again (api/editing.cpp).  `found` is the first ELEMENT of
// the name below the parent, in the search's order, and `last` the end of
// its run; with no such element (found 0), `last` is the last node of the
// parent's chain, or 0 when not known.
struct EditHint {
  uint32_t parent = 0;  // 0: nothing remembered
  uint32_t found = 0;
  uint32_t last = 0;
  uint32_t used = 0;  // when it last served, to reuse the oldest
  uint16_t slot = 0;
};
constexpr int kEditHints = 4;  // enough for a parent, its children and theirs built in turn

struct Tree {
  uint16_t node_heap = 0;
  uint16_t text_heap = 0;
  Heap* nodes = nullptr;  // the heaps behind those ids
  Heap* texts = nullptr;
  uint32_t next_node = 1;  // offset at which the next record is appended
  uint32_t next_text = 1;  // offset at which the next text entry is appended
  NameTable* name_slots = nullptr;
  uint8_t utf8 = 0;
  // Names and texts are UTF-8 as they are (quillmar_load and quillmar_create
  // with QUILLMAR_UTF8_TREE): a save writes them unconverted, and utf8 is 1.
  bool holds_utf8 = false;
  // The first attribute of each DATA or CDATA element that has any, by the
  // element's offset (store/text_attributes.h).
  TextAttributeIndex text_attrs;
  EditHint hints[kEditHints];
  uint32_t hint_clock = 0;
  // Some chain may hold an attribute after another kind of node.  A load
  // links attributes ahead of children; the edits that link otherwise set
  // it, and it stays set.  While it is clear, a save takes an element's
  // attributes from the start of its chain only.
  bool attribute_after_child = false;
  // A tree loaded with QUILLMAR_KEEP_SOURCE: the file it was read from, for
  // a preserving save (store/kept_source.h).  Null for every other tree.
  std::unique_ptr<KeptSource> kept;
  // One bit a record: set for the nodes a removal cut off (store/unlinked.h).
  std::vector<uint64_t> unlinked;
  // Records written through write_node: what tells an index that it is stale.
  uint64_t node_writes = 0;
  ChainIndex chains;  // store/chain_index.h
  // The room of text entries that a shorter value replaced in place, by
  // offset: their bytes up to the next entry, more than their length says.
  std::unordered_map<uint32_t, uint32_t> text_room;
};

// Makes a new tree one that holds UTF-8.
inline void make_utf8_tree(Tree& tree) {
  tree.holds_utf8 = true;
  tree.utf8 = 1;
}

// Drops whatever the tree remembers of its chains to speed up later adds.
// Every edit that changes a link of a chain must call it, except the adds
// of XMLADDCHILDELMNT, XMLINSCHILDELMNT and XMLADDATTRIBUTE, which keep the
// memory right themselves: a removal, a node moved or relinked, a value
// replaced by a chain, records written by hand.  Forgetting is always safe;
// remembering past such an edit could put a later add in the wrong place.
void forget_edit_hints(Tree& tree);

// The open tree behind a handle, or nullptr for 0, a closed or a made-up
// handle.  Handles are non-zero, below 2^31, and carry a generation count;
// a closed tree's handle does not come back for billions of trees.  The
// table is shared by every thread; a tree found this way may be closed by
// another thread at any time unless it is held.
Tree* tree_of(uint32_t handle);

// The tree behind a handle, held for `thread` (a this_thread_id; 0 holds
// nothing): nullptr when there is no such tree, or when another thread
// holds it (*busy is then true).  A held tree is closed only by its holder,
// and its holder lets it go.
Tree* tree_hold(uint32_t handle, uintptr_t thread, bool* busy);
void tree_let_go(uint32_t handle);

// Creates an empty tree held for `thread` (0: by none) and returns its handle (and the
// tree in *made); 0 (and nothing left allocated) when memory or a heap
// cannot be had.  *status gets the last service status.
uint32_t tree_create(uint32_t* status, uintptr_t thread, Tree** made);

// Closes both heaps, frees the name table and the control block and
// retires the handle, which its holder no longer holds.  Returns the last
// mem_free status.
uint32_t tree_release(uint32_t handle);

// Number of trees open, for tests of leaks.
uint32_t trees_open();

}  // namespace qm
