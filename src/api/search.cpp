#include "api/search.h"

#include <new>
#include <vector>

#include "quillmar.h"
#include "frame/tree_registers.h"
#include "store/walk.h"

namespace qm {
namespace {

// What is left of the search from an ELEMENT once its own chain has been
// searched in vain: the nodes after it in its chain.
struct Pending {
  uint32_t element;
  uint32_t next;
};

// The status of a walk that ends at the link `end` without reading there:
// a record read at an offset past the last record would run off the end of
// the node heap, and the walk says so, though it reads nothing.  0, the root's
// 0xFFFFFFFF and next_node are ordinary ends, and so is an offset inside a
// record that lies whole within the heap.
uint32_t end_status(uint32_t end) {
  const uint32_t next_node = ctx().tree->next_node;
  const bool ordinary = end == 0 || end == kEndLink || end == next_node;
  return !ordinary && uint64_t{end} + kRecordSize > next_node ? QUILLMAR_ERR_HEAP : 0;
}

// Reads the record at n as one step of a walk: QUILLMAR_ERR_CYCLE, with
// nothing read, once the walk has read as many records as the tree holds.
uint32_t read_step(uint32_t n, NodeRecord& r, WalkBound& bound) {
  return bound.step() ? read_node(n, r) : QUILLMAR_ERR_CYCLE;
}

// From the record r just read at n, passes over ATTRIBUTE, DATA and CDATA
// nodes along next links, leaving each one behind in prev_node, and stops at
// an ELEMENT or at the last node of the chain.
uint32_t pass_non_elements(uint32_t& n, NodeRecord& r, uint32_t status, WalkBound& bound) {
  Context& c = ctx();
  // The tree's end and the node left behind in locals: prev_node is stored
  // once, so the loop keeps them in registers.
  const uint32_t next_node = c.tree->next_node;
  bool moved = false;
  uint32_t left_behind = 0;
  while (status != QUILLMAR_ERR_CYCLE && r.type != kElement && !ends_chain_at(r.next, next_node)) {
    left_behind = n;
    moved = true;
    n = r.next;
    status = read_step(n, r, bound);
  }
  if (moved) c.prev_node = left_behind;
  if (r.type != kElement && end_status(r.next) != 0) return end_status(r.next);
  return status;
}

}  // namespace

// The search is the recursive walk "check n; search n's chain; then search
// what follows n", run as a loop: searching what follows is a tail step, and
// the explicit stack holds one Pending per ELEMENT whose chain is being
// searched, so depth costs heap memory, never machine stack.
uint32_t find_by_name(uint32_t node) {
  Context& c = ctx();
  WalkBound bound(c.tree->next_node);
  std::vector<Pending> pending;
  uint32_t status = 0;
  uint32_t n = node;
  for (;;) {
    if (is_end_of_chain(n)) {
      status = end_status(n);
    } else {
      NodeRecord r;
      status = pass_non_elements(n, r, read_step(n, r, bound), bound);
      if (status == QUILLMAR_ERR_CYCLE) return status;
      if (r.type == kElement) {
        if (r.name_slot == c.lookup_slot) {
          c.search_found = true;
          c.node_cursor = n;
          return status;
        }
        c.prev_node = n;
        try {
          pending.push_back({n, r.next});
        } catch (const std::bad_alloc&) {
          return QUILLMAR_ERR_NO_MEMORY;
        }
        n = r.value;
        continue;
      }
    }
    if (pending.empty()) return status;
    const Pending resume = pending.back();
    pending.pop_back();
    c.prev_node = resume.element;
    n = resume.next;
  }
}

uint32_t find_next_element(uint32_t node) {
  Context& c = ctx();
  if (is_end_of_chain(node)) return end_status(node);
  WalkBound bound(c.tree->next_node);
  NodeRecord r;
  const uint32_t status = pass_non_elements(node, r, read_step(node, r, bound), bound);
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
