#include "api/search.h"

#include "api/small_stack.h"
#include "quillmar.h"
#include "frame/tree_registers.h"
#include "store/chain_index.h"
#include "store/record_heap.h"
#include "store/tree.h"
#include "store/walk.h"

namespace qm {
namespace {

// The status of a walk that ends at the link `end` without reading there:
// a record read at an offset past the last record would run off the end of
// the node heap, and the walk says so, though it reads nothing.  0, the root's
// 0xFFFFFFFF and next_node are ordinary ends, and so is an offset inside a
// record that lies whole within the heap.
uint32_t end_status(uint32_t end, uint32_t next_node) {
  const bool ordinary = end == 0 || end == kEndLink || end == next_node;
  return !ordinary && uint64_t{end} + kRecordSize > next_node ? QUILLMAR_ERR_HEAP : 0;
}

// A walk over the current tree's records with what it needs in locals: the
// node heap, the tree's end, the bound on the records read, and the
// node left behind, which goes to prev_node when the walk returns.  Every
// step of a search is one of its reads, so none of them goes back to the
// registers.
class RecordWalk {
 public:
  explicit RecordWalk(const Context& c)
      : nodes_(record_span(c.nodes)),
        next_node_(c.tree->next_node),
        bound_(next_node_),
        prev(c.prev_node) {}

  uint32_t next_node() const { return next_node_; }
  bool ends_at(uint32_t link) const { return ends_chain_at(link, next_node_); }
  uint32_t left() const { return bound_.left(); }

  // Reads the record at n as one step: QUILLMAR_ERR_CYCLE, with nothing
  // read, once the walk has read as many records as the tree holds; outside
  // what was written an all-zero record and QUILLMAR_ERR_HEAP.
  uint32_t read(uint32_t n, NodeRecord& r) {
    if (!bound_.step()) return QUILLMAR_ERR_CYCLE;
    return load_record(nodes_, n, r) ? 0 : QUILLMAR_ERR_HEAP;
  }

  // From the record r just read at n, passes over ATTRIBUTE, DATA and CDATA
  // nodes along next links, leaving each one behind, and stops at an
  // ELEMENT or at the last node of the chain.
  uint32_t pass_non_elements(uint32_t& n, NodeRecord& r, uint32_t status) {
    while (status != QUILLMAR_ERR_CYCLE && r.type != kElement && !ends_at(r.next)) {
      prev = n;
      n = r.next;
      status = read(n, r);
    }
    if (r.type != kElement && end_status(r.next, next_node_) != 0) return end_status(r.next, next_node_);
    return status;
  }

 private:
  RecordSpan nodes_;
  uint32_t next_node_;
  WalkBound bound_;

 public:
  uint32_t prev;
};

// What is left of the search from an ELEMENT once its own chain has been
// searched in vain: the nodes after it in its chain.
// With it, what a search that remembers (Below::kRemembered) needs to sum
// the names below the element: the names the search of the chain that
// holds the element met ahead of it, the element's own, and how many
// records the walk had left when it went into the element's chain.
struct Pending {
  uint32_t element;
  uint32_t next;
  uint64_t names;
  uint32_t left;
  uint16_t slot;
};

using PendingStack = SmallStack<Pending>;

// How a search knows what is below the elements it meets.
enum class Below {
  kRemembered,  // the index is stale: what searches remember
  kIndexed,     // the index is current
};

// A search remembers the names below an element whose chains took it this
// many records or more to search in vain.
constexpr uint32_t kWorthRemembering = 32;

// The search is the recursive walk "check n; search n's chain; then search
// what follows n", run as a loop: searching what follows is a tail step, and
// the explicit stack holds one Pending per ELEMENT whose chain is being
// searched, so depth costs heap memory, never machine stack.  An ELEMENT
// whose chains the tree's index knows to lack the name is passed by as a
// search of them in vain would leave it: the walk goes on from its next,
// with it behind.  Each way of knowing has a loop of its own, so that the
// small tree's search pays for none of them.
// A search that remembers sums, in `met`, the names of the ELEMENTs the
// search of the current chain meets; once that search ends in vain they
// are the names below the chain's element.
template <Below kBelow>
uint32_t search_by_name(uint32_t node, ChainIndex* index) {
  Context& c = ctx();
  RecordWalk walk(c);
  const uint16_t wanted = c.lookup_slot;
  PendingStack pending;
  uint32_t status = 0;
  uint32_t n = node;
  uint64_t met = 0;
  for (;;) {
    if (walk.ends_at(n)) {
      status = end_status(n, walk.next_node());
    } else {
      NodeRecord r;
      status = walk.pass_non_elements(n, r, walk.read(n, r));
      if (status == QUILLMAR_ERR_CYCLE) break;
      if (r.type == kElement) {
        if (r.name_slot == wanted) {
          c.search_found = true;
          c.node_cursor = n;
          break;
        }
        walk.prev = n;
        if constexpr (kBelow == Below::kRemembered) {
          const ChainIndex::Searched& known = index->searched[record_number(n) % ChainIndex::kSearched];
          if (known.element == n && (known.names & name_bit(wanted)) == 0) {
            met |= name_bit(r.name_slot) | known.names;
            n = r.next;
            continue;
          }
        } else {
          if (!may_hold_below(*index, n, wanted)) {
            n = r.next;
            continue;
          }
        }
        if (!pending.push({n, r.next, met, walk.left(), r.name_slot})) {
          status = QUILLMAR_ERR_NO_MEMORY;
          break;
        }
        met = 0;
        n = r.value;
        continue;
      }
    }
    if (pending.empty()) break;
    const Pending resume = pending.pop();
    if constexpr (kBelow == Below::kRemembered) {
      if (resume.left - walk.left() >= kWorthRemembering)
        index->searched[record_number(resume.element) % ChainIndex::kSearched] = {resume.element, met};
      met |= resume.names | name_bit(resume.slot);
    }
    walk.prev = resume.element;
    n = resume.next;
  }
  c.prev_node = walk.prev;
  return status;
}

}  // namespace

uint32_t find_by_name(uint32_t node) {
  Tree& tree = *ctx().tree;
  if (ChainIndex* index = chain_index_if_current(tree)) return search_by_name<Below::kIndexed>(node, index);
  ChainIndex& remembered = tree.chains;
  if (remembered.searched_synced != tree.node_writes) {
    for (ChainIndex::Searched& entry : remembered.searched) entry = {};
    remembered.searched_synced = tree.node_writes;
  }
  return search_by_name<Below::kRemembered>(node, &remembered);
}

uint32_t find_next_element(uint32_t node) {
  Context& c = ctx();
  RecordWalk walk(c);
  if (walk.ends_at(node)) return end_status(node, walk.next_node());
  NodeRecord r;
  const uint32_t status = walk.pass_non_elements(node, r, walk.read(node, r));
  c.prev_node = walk.prev;
  if (status == QUILLMAR_ERR_CYCLE) return status;
  if (r.type == kElement) {
    c.search_found = true;
    c.node_cursor = node;
  }
  return status;
}

bool look_up_host_name(const char* name) {
  const uint8_t* bytes;
  uint16_t length;
  if (!host_name(name, &bytes, &length)) return false;
  names_lookup(bytes, length);
  return ctx().name_found;
}

bool read_designated(uint32_t offset, NodeRecord& out) {
  if (is_end_of_chain(offset)) return false;
  read_node(offset, out);
  return true;
}

}  // namespace qm
