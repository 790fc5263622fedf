#include "store/chain_index.h"

#include <new>
#include <vector>

#include "store/record_heap.h"
#include "store/records.h"
#include "store/text_attributes.h"
#include "store/tree.h"
#include "store/walk.h"

namespace qm {
namespace {

bool current(const ChainIndex& index, const Tree& tree) { return index.synced == tree.node_writes; }

// An ELEMENT a walk met, with its name: the walk's ELEMENTs in the order
// met put every one after the element whose chain holds it.
struct Met {
  uint32_t at;
  uint16_t slot;
};

// Indexes the chains of the owners on the stack and of every element
// below them, appending the ELEMENTs met to `elements`; false when the
// walk passes its bound (a chain runs round).
bool index_below(ChainIndex& index, Tree& tree, std::vector<uint32_t>& owners, WalkBound& bound,
                 std::vector<Met>& elements) {
  const RecordSpan nodes = record_span(tree.nodes);
  const uint32_t end = tree.next_node;
  while (!owners.empty()) {
    const uint32_t o = owners.back();
    owners.pop_back();
    NodeRecord r;
    load_record(nodes, o, r);
    uint32_t first = 0;
    ChainIndex::Via via = ChainIndex::kValue;
    if (r.type == kElement) {
      first = r.value;
    } else if (r.type == kData || r.type == kCdata) {
      first = text_attributes(tree, o);
      via = ChainIndex::kAttributes;
    }
    const uint32_t ko = record_number(o);
    index.below[ko] = 0;
    uint32_t from = o, last = 0;
    for (uint32_t n = first; !ends_chain_at(n, end); n = r.next) {
      if (!bound.step()) return false;
      const uint32_t k = record_number(n);
      if (index.back[k] != 0 || n == 1) index.names_below_exact = false;  // reached twice
      index.back[k] = from;
      index.via[k] = via;
      index.owner[k] = o;
      last = n;
      load_record(nodes, n, r);
      if (r.type != kAttribute) {
        owners.push_back(n);
        if (r.type == kElement) elements.push_back({n, r.name_slot});
      }
      from = n, via = ChainIndex::kNext;
    }
    index.last[ko] = last;
  }
  return true;
}

// Sums the names of the ELEMENTs a walk met into below[] of the elements
// above them, the last met first, so that each one's below[] is whole
// before it goes into its owner's.
void sum_names_below(ChainIndex& index, const std::vector<Met>& elements) {
  for (auto met = elements.rbegin(); met != elements.rend(); ++met) {
    const uint32_t k = record_number(met->at);
    index.below[record_number(index.owner[k])] |= name_bit(met->slot) | index.below[k];
  }
}

// Sets `names` in below[] of `owner` and of every element above it, up to
// one that has them already (and so has every element above it).
void note_names_above(ChainIndex& index, uint32_t owner, uint64_t names) {
  if (!index.names_below_exact) return;
  for (uint32_t at = owner; at != 0; at = index.owner[record_number(at)]) {
    uint64_t& below = index.below[record_number(at)];
    if ((below & names) == names) return;
    below |= names;
  }
}

// What `node` adds to the names below its owner: its own name and those
// below it when it is an ELEMENT, nothing else.
uint64_t names_of(const ChainIndex& index, const Tree& tree, uint32_t node) {
  NodeRecord r;
  read_node(tree, node, r);
  return r.type == kElement ? name_bit(r.name_slot) | index.below[record_number(node)] : 0;
}

// What searches remember, kept across writes that may have brought the
// names `added` below any element.
void keep_searched(ChainIndex& index, const Tree& tree, uint64_t writes_before, uint64_t added) {
  if (index.searched_synced != writes_before) return;
  for (ChainIndex::Searched& entry : index.searched) entry.names |= added;
  index.searched_synced = tree.node_writes;
}

// The name `node` brings to the chains that hold it when it is an ELEMENT.
uint64_t own_name(const Tree& tree, uint32_t node) {
  NodeRecord r;
  read_node(tree, node, r);
  return r.type == kElement ? name_bit(r.name_slot) : 0;
}

bool build(ChainIndex& index, Tree& tree) {
  const size_t records = (tree.next_node - 1) / kRecordSize;
  try {
    index.back.assign(records, 0);
    index.owner.assign(records, 0);
    index.last.assign(records, 0);
    index.via.assign(records, ChainIndex::kNone);
    index.below.assign(records, ~uint64_t{0});
    index.names_below_exact = true;
    std::vector<uint32_t> owners{1};
    std::vector<Met> elements;
    elements.reserve(records);
    WalkBound bound(tree.next_node);
    if (!index_below(index, tree, owners, bound, elements)) return false;
    sum_names_below(index, elements);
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
      index.via.size() >= records && index.below.size() >= records)
    return true;
  try {
    index.back.resize(records, 0);
    index.owner.resize(records, 0);
    index.last.resize(records, 0);
    index.via.resize(records, ChainIndex::kNone);
    index.below.resize(records, ~uint64_t{0});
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
  keep_searched(index, tree, writes_before, own_name(tree, added));
  if (index.synced != writes_before || !grow(index, tree)) {
    index.synced = UINT64_MAX;
    return;
  }
  index.last[record_number(added)] = 0;  // a new node owns no chain yet
  index.below[record_number(added)] = 0;
  chain_index_linked_subtree(tree, writes_before, added, link_owner, via, follows, false);
}

void chain_index_linked_subtree(Tree& tree, uint64_t writes_before, uint32_t added, uint32_t link_owner,
                                ChainIndex::Via via, uint32_t follows, bool fresh) {
  ChainIndex& index = tree.chains;
  if (index.synced != writes_before || !grow(index, tree)) {
    index.synced = UINT64_MAX;
    return;
  }
  const uint32_t records = static_cast<uint32_t>(index.owner.size());
  if (link_owner == 0 || record_number(link_owner) >= records) {
    index.synced = UINT64_MAX;
    return;
  }
  const uint32_t owner = via == ChainIndex::kNext ? index.owner[record_number(link_owner)] : link_owner;
  const uint32_t k = record_number(added);
  // A chain the index does not know an owner of (one the root's chains do
  // not reach, or the root's own next link): the index is built again when
  // next needed.
  if (owner == 0 || record_number(owner) >= records || k >= records ||
      (follows != 0 && record_number(follows) >= records)) {
    index.synced = UINT64_MAX;
    return;
  }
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
  if (fresh) {
    try {
      std::vector<uint32_t> owners{added};
      std::vector<Met> elements;
      WalkBound bound(tree.next_node);
      if (!index_below(index, tree, owners, bound, elements)) {
        index.synced = UINT64_MAX;
        return;
      }
      sum_names_below(index, elements);
    } catch (const std::bad_alloc&) {
      index.synced = UINT64_MAX;
      return;
    }
  }
  note_names_above(index, owner, names_of(index, tree, added));
}

void chain_index_unlinked(Tree& tree, uint64_t writes_before, uint32_t removed, uint32_t link_owner,
                          ChainIndex::Via via, uint32_t follows) {
  ChainIndex& index = tree.chains;
  keep_searched(index, tree, writes_before, 0);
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
  keep_searched(tree.chains, tree, writes_before, 0);
}

void chain_index_renamed(Tree& tree, uint64_t writes_before, uint32_t node) {
  ChainIndex& index = tree.chains;
  keep_searched(index, tree, writes_before, own_name(tree, node));
  if (index.synced != writes_before || !grow(index, tree)) {
    index.synced = UINT64_MAX;
    return;
  }
  index.synced = tree.node_writes;
  note_names_above(index, index.owner[record_number(node)], names_of(index, tree, node));
}

}  // namespace qm
