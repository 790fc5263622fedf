// quillmar_set_value and quillmar_remove: a value replaced, a node unlinked.
// Both append or relink only, like the other edits: a replaced value's old
// text and a removed node's record stay in the heaps.
#include <new>
#include <vector>

#include "api/node_access.h"
#include "api/search.h"
#include "quillmar.h"
#include "frame/tree_registers.h"
#include "store/chain_index.h"
#include "store/text_attributes.h"
#include "store/tree.h"
#include "store/unlinked.h"

using namespace qm;

namespace {

// The link that leads to a node: an ELEMENT's value, a node's next, or the
// index entry of a DATA or CDATA element's first attribute.
struct Link {
  ChainIndex::Via via = ChainIndex::kNone;
  uint32_t owner = 0;
};

// A removal walks this many nodes from the root before it builds the
// tree's index instead: a small tree costs no index.
constexpr uint32_t kWalkBeforeIndex = 4096;

// The link that leads to `target` by the tree's index; false without one.
bool indexed_link(Tree& tree, bool build, uint32_t target, Link* link, uint32_t* status) {
  if (!build && tree.chains.synced != tree.node_writes) return false;
  const ChainIndex* index = chain_index(tree);
  if (index == nullptr) return false;
  const uint32_t k = record_number(target);
  *link = Link{static_cast<ChainIndex::Via>(index->via[k]), index->back[k]};
  if (link->via == ChainIndex::kNone) *status = QUILLMAR_ERR_NO_NODE;
  return true;
}

// Walks every chain reachable from the root for the link that leads to
// `target`, or asks the tree's index: at once when it is current, or once
// the walk has gone far.  kNone when no reachable link does; *status is
// QUILLMAR_ERR_CYCLE when the walk would pass more nodes than the heap holds.
Link link_to(uint32_t target, uint32_t* status) {
  Tree& tree = *ctx().tree;
  Link found;
  if (indexed_link(tree, false, target, &found, status)) return found;
  std::vector<uint32_t> owners{1};
  WalkBound bound = walk_bound();
  uint32_t walked = 0;
  while (!owners.empty()) {
    const uint32_t owner = owners.back();
    owners.pop_back();
    NodeRecord r;
    read_node(owner, r);
    Link link{r.type == kElement ? ChainIndex::kValue : ChainIndex::kAttributes, owner};
    for (uint32_t n = owned_chain(owner, r); n != 0; n = is_end_of_chain(r.next) ? 0 : r.next) {
      if (!bound.step()) {
        *status = QUILLMAR_ERR_CYCLE;
        return {};
      }
      if (n == target) return link;
      if (++walked == kWalkBeforeIndex && indexed_link(tree, true, target, &found, status)) return found;
      read_node(n, r);
      if (r.type != kAttribute) owners.push_back(n);
      link = {ChainIndex::kNext, n};
    }
  }
  *status = QUILLMAR_ERR_NO_NODE;
  return {};
}

uint32_t unlink(const Link& link, uint32_t follows) {
  Tree& tree = *ctx().tree;
  if (link.via == ChainIndex::kAttributes) return set_text_attributes(tree, link.owner, follows) ? 0 : QUILLMAR_ERR_NO_MEMORY;
  NodeRecord owner;
  read_node(link.owner, owner);
  (link.via == ChainIndex::kValue ? owner.value : owner.next) = follows;
  return write_node(link.owner, owner);
}

}  // namespace

extern "C" {

QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_set_value(uint32_t tree, uint32_t node, uint32_t length,
                                                       const void* value) {
  QM_ENTER_OR_REFUSE(QUILLMAR_ERR_BUSY);
  if (!select_tree(tree)) return tree_refusal();
  uint32_t at;
  NodeRecord r;
  if (!host_node(node, &at, &r) || node_unlinked(*ctx().tree, at)) return QUILLMAR_ERR_NO_NODE;
  if (r.type != kAttribute && r.type != kData && r.type != kCdata) return QUILLMAR_ERR_NODE_TYPE;
  if (length > kLongestText || (length != 0 && value == nullptr)) return QUILLMAR_ERR_LENGTH;
  // The text first: when it cannot be stored the record still holds the old one.
  if (const uint32_t status = append_text(length, value); status != 0) return status;
  r.value = ctx().text_cursor;
  Tree& t = *ctx().tree;
  const uint64_t writes_before = t.node_writes;
  const uint32_t status = write_node(at, r);
  chain_index_keep(t, writes_before);
  return status;
}

QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_remove(uint32_t tree, uint32_t node) {
  QM_ENTER_OR_REFUSE(QUILLMAR_ERR_BUSY);
  if (!select_tree(tree)) return tree_refusal();
  uint32_t at;
  NodeRecord r;
  if (!host_node(node, &at, &r) || node_unlinked(*ctx().tree, at)) return QUILLMAR_ERR_NO_NODE;
  if (at == 1) return QUILLMAR_ERR_NODE_TYPE;  // the root is no chain's member
  uint32_t status = 0;
  Link link;
  try {
    link = link_to(at, &status);
  } catch (const std::bad_alloc&) {
    return QUILLMAR_ERR_NO_MEMORY;
  }
  if (link.via == ChainIndex::kNone) return status;
  Tree& t = *ctx().tree;
  CutOff cut;
  if (!cut.gather(t, at, r.next)) return QUILLMAR_ERR_NO_MEMORY;
  const uint64_t writes_before = t.node_writes;
  const uint32_t follows = is_end_of_chain(r.next) ? 0 : r.next;
  status = unlink(link, follows);
  chain_index_unlinked(t, writes_before, at, link.owner, link.via, follows);
  if (status != 0) return status;
  cut.mark(t);
  forget_edit_hints(t);
  return 0;
}

}  // extern "C"
