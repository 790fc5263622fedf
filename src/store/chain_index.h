// Links back through a tree's chains, for the edits and lookups that would
// otherwise walk a whole chain or the whole tree for each call: where an
// append goes, what links to a node a removal unlinks, and where a count
// of children left off.
//
// While the index is current (chain_index_current), for every node reached
// from the root:
// - back[n] is the node whose link leads to n, and via[n] which link it is:
//   an ELEMENT's value (n heads its chain), a node's next, or a DATA or
//   CDATA element's entry of the attribute index (n is its first
//   attribute); back[] of the root, and of nodes nothing reaches, is 0;
// - owner[n] is the element whose chain (or attribute chain) holds n;
// - last[o] is the last node of element o's chain, 0 for an empty one;
// - while names_below_exact, below[e] of every ELEMENT e holds the bit
//   (name_bit) of the name of every ELEMENT a search of e's chain and the
//   chains below it would meet, and maybe more: an ELEMENT whose below[]
//   lacks a name's bit has no such ELEMENT under it, and a search passes
//   its chain by.  A removal leaves the bits as they were (more is still
//   right); an add or a rename sets its name's bit in every element above
//   it.  below[] of a record no walk reached is all ones (nothing known).
//   A record reached twice (two links lead to it, which only records
//   written by hand can make) clears names_below_exact.
// While the index is stale, searches remember the names below a few
// elements whose chains they searched in vain and found long (`searched`,
// at the element's record number modulo kSearched): while searched_synced
// is Tree::node_writes, each entry's names hold every ELEMENT's name that a
// search of its element's chains meets.  A value replaced or a node
// removed keeps them (fewer names are still covered); a node added or
// renamed adds its name to every entry; any other write drops them.
// The index is built on first need, by one walk from the root.  The adds
// and the single removals keep it (chain_index_linked, chain_index_unlinked);
// any other write of a record leaves it stale (Tree::node_writes moves on),
// and the next need builds it again.  A tree whose chains run round has no
// index: its callers walk, as they do without one.
#pragma once
#include <cstdint>
#include <vector>

namespace qm {

struct Tree;

struct ChainIndex {
  enum Via : uint8_t { kNone, kValue, kNext, kAttributes };
  std::vector<uint32_t> back, owner, last;  // by record number: (offset - 1) / 11
  std::vector<uint8_t> via;
  std::vector<uint64_t> below;
  bool names_below_exact = false;
  struct Searched {
    uint32_t element = 0;  // 0: none
    uint64_t names = 0;
  };
  static constexpr uint32_t kSearched = 16;
  Searched searched[kSearched];
  uint64_t searched_synced = UINT64_MAX;
  uint64_t synced = UINT64_MAX;  // Tree::node_writes when it was last right; never: UINT64_MAX

  // Where quillmar_find_child left off: the child `found` is the
  // `index`-th of `slot` (0: of any name) in `parent`'s chain.
  struct Count {
    uint32_t parent = 0, found = 0, index = 0;
    uint16_t slot = 0;
    bool any = false;
    uint64_t synced = UINT64_MAX;
  } count;
};

// The current tree's index, built when it is stale; nullptr when it cannot
// be had (no memory, a chain that runs round).
ChainIndex* chain_index(Tree& tree);

inline uint32_t record_number(uint32_t offset) { return (offset - 1) / 11; }

// A name's bit in below[]: names share a bit when they have more than 64.
inline uint64_t name_bit(uint16_t slot) { return uint64_t{1} << (slot & 63); }

// Whether a search of `element`'s chain, and the chains below it, may meet
// an ELEMENT named `slot`: false only when the index knows it cannot.
inline bool may_hold_below(const ChainIndex& index, uint32_t element, uint16_t slot) {
  return !index.names_below_exact || (index.below[record_number(element)] & name_bit(slot)) != 0;
}

// The edits that keep the index call these once their writes are done,
// with the tree's node_writes as it was before them: an index that was
// current then is brought up to date, a stale one stays stale.
//
// The new node `added` was linked behind `link_owner`'s link (`via`), ahead
// of `follows` (0: at the chain's end).
void chain_index_linked(Tree& tree, uint64_t writes_before, uint32_t added, uint32_t link_owner,
                        ChainIndex::Via via, uint32_t follows);
// The same for a node that brings its own chains: one moved from elsewhere
// in the tree (`fresh` false: its chains are indexed already), or a new
// subtree (`fresh`: its chains are indexed by a walk of it).
void chain_index_linked_subtree(Tree& tree, uint64_t writes_before, uint32_t added, uint32_t link_owner,
                                ChainIndex::Via via, uint32_t follows, bool fresh);
// The tree's index when it is current, else nullptr: nothing is built.
ChainIndex* chain_index_if_current(Tree& tree);
// `removed`, linked from `link_owner` (`via`), was unlinked, and `follows`
// (0: none) took its place.
void chain_index_unlinked(Tree& tree, uint64_t writes_before, uint32_t removed, uint32_t link_owner,
                          ChainIndex::Via via, uint32_t follows);
// The writes changed no link (a value replaced).
void chain_index_keep(Tree& tree, uint64_t writes_before);
// The writes changed no link but gave `node` another name.
void chain_index_renamed(Tree& tree, uint64_t writes_before, uint32_t node);

}  // namespace qm
