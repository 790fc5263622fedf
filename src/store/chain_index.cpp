#include "store/chain_index.h"

#include <new>
#include <vector>

#include "store/records.h"
#include "store/text_attributes.h"
#include "store/tree.h"
#include "store/walk.h"

namespace qm {
namespace {

bool current(const ChainIndex& index, const Tree& tree) { return index.synced == tree.node_writes; }

// Indexes the chains of the owners on the stack and of every element
// below them; false when the walk passes its bound (a chain runs round).
bool index_below(ChainIndex& index, Tree& tree, std::vector<uint32_t>& owners, WalkBound& bound) {
  while (!owners.empty()) {
    const uint32_t o = owners.back();
    owners.pop_back();
    NodeRecord r;
    read_node(tree, o, r);
    uint32_t first = 0;
    ChainIndex::Via via = ChainIndex::kValue;
    if (r.type == kElement) {
      first = r.value;
    } else if (r.type == kData || r.type == kCdata) {
      first = text_attributes(tree, o);
      via = ChainIndex::kAttributes;
    }
    index.last[record_number(o)] = 0;
    uint32_t from = o;
    for (uint32_t n = first; !ends_chain_at(n, tree.next_node); n = r.next) {
      if (!bound.step()) return false;
      const uint32_t k = record_number(n);
      index.back[k] = from;
      index.via[k] = via;
      index.owner[k] = o;
      index.last[record_number(o)] = n;
      read_node(tree, n, r);
      if (r.type != kAttribute) owners.push_back(n);
      from = n, via = ChainIndex::kNext;
    }
  }
  return true;
}

bool build(ChainIndex& index, Tree& tree) {
  const size_t records = (tree.next_node - 1) / kRecordSize;
  try {
    index.back.assign(records, 0);
    index.owner.assign(records, 0);
    index.last.assign(records, 0);
    index.via.assign(records, ChainIndex::kNone);
    std::vector<uint32_t> owners{1};
    WalkBound bound(tree.next_node);
    if (!index_below(index, tree, owners, bound)) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  index.synced = tree.node_writes;
  return true;
}

// Room for the records appended since the index was built.
bool grow(ChainIndex& index, const Tree& tree) {
  const size_t records = (tree.next_node - 1) / kRecordSize;
  // A grow cut short by memory leaves the first vectors longer than the rest.
  if (index.back.size() >= records && index.owner.size() >= records && index.last.size() >= records &&
      index.via.size() >= records)
    return true;
  try {
    index.back.resize(records, 0);
    index.owner.resize(records, 0);
    index.last.resize(records, 0);
    index.via.resize(records, ChainIndex::kNone);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

ChainIndex* chain_index_if_current(Tree& tree) {
  ChainIndex& index = tree.chains;
  return current(index, tree) && grow(index, tree) ? &index : nullptr;
}

ChainIndex* chain_index(Tree& tree) {
  ChainIndex& index = tree.chains;
  if (current(index, tree)) return grow(index, tree) ? &index : nullptr;
  if (build(index, tree)) return &index;
  index.synced = UINT64_MAX;
  return nullptr;
}

void chain_index_linked(Tree& tree, uint64_t writes_before, uint32_t added, uint32_t link_owner,
                        ChainIndex::Via via, uint32_t follows) {
  ChainIndex& index = tree.chains;
  if (index.synced != writes_before || !grow(index, tree)) {
    index.synced = UINT64_MAX;
    return;
  }
  index.last[record_number(added)] = 0;  // a new node owns no chain yet
  chain_index_linked_subtree(tree, writes_before, added, link_owner, via, follows, false);
}

void chain_index_linked_subtree(Tree& tree, uint64_t writes_before, uint32_t added, uint32_t link_owner,
                                ChainIndex::Via via, uint32_t follows, bool fresh) {
  ChainIndex& index = tree.chains;
  if (index.synced != writes_before || !grow(index, tree)) {
    index.synced = UINT64_MAX;
    return;
  }
  const uint32_t owner = via == ChainIndex::kNext ? index.owner[record_number(link_owner)] : link_owner;
  const uint32_t k = record_number(added);
  index.back[k] = link_owner;
  index.via[k] = via;
  index.owner[k] = owner;
  if (follows != 0) {
    index.back[record_number(follows)] = added;
    index.via[record_number(follows)] = ChainIndex::kNext;
  } else {
    index.last[record_number(owner)] = added;
  }
  index.synced = tree.node_writes;
  if (!fresh) return;
  try {
    std::vector<uint32_t> owners{added};
    WalkBound bound(tree.next_node);
    if (!index_below(index, tree, owners, bound)) index.synced = UINT64_MAX;
  } catch (const std::bad_alloc&) {
    index.synced = UINT64_MAX;
  }
}

void chain_index_unlinked(Tree& tree, uint64_t writes_before, uint32_t removed, uint32_t link_owner,
                          ChainIndex::Via via, uint32_t follows) {
  ChainIndex& index = tree.chains;
  if (index.synced != writes_before) {
    index.synced = UINT64_MAX;
    return;
  }
  const uint32_t k = record_number(removed);
  const uint32_t owner = index.owner[k];
  if (follows != 0) {
    index.back[record_number(follows)] = link_owner;
    index.via[record_number(follows)] = via;
  } else {
    index.last[record_number(owner)] = via == ChainIndex::kNext ? link_owner : 0;
  }
  index.back[k] = 0;
  index.via[k] = ChainIndex::kNone;
  index.owner[k] = 0;
  index.synced = tree.node_writes;
}

void chain_index_keep(Tree& tree, uint64_t writes_before) {
  if (tree.chains.synced == writes_before) tree.chains.synced = tree.node_writes;
}

}  // namespace qm
