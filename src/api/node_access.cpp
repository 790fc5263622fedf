/*
 * Finds the link that leads to a node and repoints it, which is how a chain is edited. linked_node
 * checks a host's offset, then link_to looks for the link, through the tree's chain index when
 * that is current and by a walk down from the root otherwise. relink then writes the new follower
 * where the link lives. All of it works on ctx().tree, so the caller selects the tree first.
 */
#include "api/node_access.h"

#include <new>

#include "api/search.h"
#include "api/small_stack.h"
#include "quillmar.h"
#include "frame/tree_registers.h"
#include "store/record_heap.h"
#include "store/text_attributes.h"
#include "store/tree.h"
#include "store/unlinked.h"

namespace qm {

bool host_node(uint32_t node, uint32_t* offset, NodeRecord* record) {
  *offset = node;
  return node != 0 && read_designated(node, *record);
}

uint32_t owned_chain(uint32_t offset, const NodeRecord& record) {
  uint32_t first = 0;
  if (record.type == kElement) {
    first = record.value;
  } else if (record.type == kData || record.type == kCdata) {
    first = text_attributes(*ctx().tree, offset);
  }
  return is_end_of_chain(first) ? 0 : first;
}

WalkBound walk_bound() { return WalkBound(ctx().tree->next_node); }

namespace {

// A walk from the root goes this far before it builds the tree's index
// instead: a small tree costs no index.
constexpr uint32_t kWalkBeforeIndex = 4096;

Link::Via link_via(ChainIndex::Via via) {
  switch (via) {
    case ChainIndex::kValue: return Link::kValue;
    case ChainIndex::kNext: return Link::kNext;
    case ChainIndex::kAttributes: return Link::kIndex;
    default: return Link::kNone;
  }
}

// The link that leads to `target` by the tree's index (built when `build`);
// false without one.
bool indexed_link(Tree& tree, bool build, uint32_t target, Link* link, uint32_t* status) {
  // A stale index with no leave to rebuild it sends the caller to its walk.
  if (!build && tree.chains.synced != tree.node_writes) return false;
  const ChainIndex* index = chain_index(tree);
  if (index == nullptr) return false;
  const uint32_t k = record_number(target);
  // The index keeps what it knew of the nodes below a removed one: the
  // removal's marks say they are cut off.
  *link = node_unlinked(tree, target)
              ? Link{}
              : Link{link_via(static_cast<ChainIndex::Via>(index->via[k])), index->back[k], index->owner[k]};
  // True with kNone is a final answer: the index knows no link to the target, so link_to returns
  // without walking.
  if (link->via == Link::kNone) *status = QUILLMAR_ERR_NO_NODE;
  return true;
}

}  // namespace

ChainIndex::Via via_of(const Link& link) {
  switch (link.via) {
    case Link::kValue: return ChainIndex::kValue;
    case Link::kNext: return ChainIndex::kNext;
    case Link::kIndex: return ChainIndex::kAttributes;
    default: return ChainIndex::kNone;
  }
}

Link link_to(uint32_t target, uint32_t* status) {
  Tree& tree = *ctx().tree;
  Link found;
  try {
    if (indexed_link(tree, false, target, &found, status)) return found;
    const RecordSpan nodes = record_span(tree.nodes);
    const uint32_t end = tree.next_node;
    SmallStack<uint32_t> owners;
    owners.push(1);
    WalkBound bound = walk_bound();
    uint32_t walked = 0;
    while (!owners.empty()) {
      const uint32_t owner = owners.pop();
      NodeRecord r;
      load_record(nodes, owner, r);
      Link link{r.type == kElement ? Link::kValue : Link::kIndex, owner, owner};
      // r starts as the owner's record and becomes n's in the body, so the step follows the link
      // out of the node just passed.
      for (uint32_t n = owned_chain(owner, r); n != 0; n = ends_chain_at(r.next, end) ? 0 : r.next) {
        if (!bound.step()) {
          *status = QUILLMAR_ERR_CYCLE;
          return {};
        }
        if (n == target) return link;
        // The equality tries the build once, at node 4096; without an index the walk goes on.
        if (++walked == kWalkBeforeIndex && indexed_link(tree, true, target, &found, status)) return found;
        load_record(nodes, n, r);
        if (r.type != kAttribute && !owners.push(n)) {
          *status = QUILLMAR_ERR_NO_MEMORY;
          return {};
        }
        // With root value A and A's next B, a search for B sets {kNext, A, 1} here and returns it
        // on the next turn.
        link = {Link::kNext, n, owner};
      }
    }
  } catch (const std::bad_alloc&) {
    *status = QUILLMAR_ERR_NO_MEMORY;
    return {};
  }
  *status = QUILLMAR_ERR_NO_NODE;
  return {};
}

uint32_t relink(const Link& link, uint32_t follows) {
  Tree& tree = *ctx().tree;
  // A text element's value is its text, so its attribute link is kept outside the record and no
  // record is written here.
  if (link.via == Link::kIndex) return set_text_attributes(tree, link.from, follows) ? 0 : QUILLMAR_ERR_NO_MEMORY;
  NodeRecord from;
  read_node(link.from, from);
  (link.via == Link::kValue ? from.value : from.next) = follows;
  return write_node(link.from, from);
}

uint32_t linked_node(uint32_t node, NodeRecord* record, Link* link) {
  uint32_t at;
  if (!host_node(node, &at, record)) return QUILLMAR_ERR_NO_NODE;
  *link = Link{};
  // No link leads to the root, so success comes with kNone; callers must turn node 1 away before
  // relink.
  if (at == 1) return 0;
  uint32_t status = 0;
  *link = link_to(at, &status);
  return link->via == Link::kNone ? status : 0;
}

}  // namespace qm
