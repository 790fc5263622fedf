// quillmar_node_info, quillmar_find_child and quillmar_find_attribute: a
// node read whole, and a name's child or attribute found by its node
// offset, so that a host can list and change what it did not know by name.
#include <cstring>

#include "api/entry_status.h"
#include "api/node_access.h"
#include "api/search.h"
#include "quillmar.h"
#include "frame/tree_registers.h"
#include "store/chain_index.h"
#include "store/tree.h"

using namespace qm;

namespace {

// The slot a host's name has in the tree, or false when no node bears it.
// Looked up without the registers: these entries change none but what
// they say they change.
bool slot_of(const char* name, uint16_t* slot) {
  const uint8_t* bytes;
  uint16_t length;
  const NameTable* table = ctx().names;
  if (table == nullptr || !host_name(name, &bytes, &length)) return false;
  *slot = names_slot_of(*table, bytes, length);
  return *slot != 0;
}

}  // namespace

extern "C" {

QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_node_info(uint32_t tree, uint32_t node, quillmar_node* out) {
  QM_ENTER_OR_REFUSE(QUILLMAR_ERR_BUSY);
  if (!select_tree(tree)) return tree_refusal();
  uint32_t at;
  NodeRecord r;
  if (out == nullptr || !host_node(node, &at, &r)) return QUILLMAR_ERR_NO_NODE;
  quillmar_node info{};
  info.type = r.type;
  info.next = is_end_of_chain(r.next) ? 0 : r.next;
  if (r.type == kElement) {
    info.value = is_end_of_chain(r.value) ? 0 : r.value;
  } else {
    info.value = r.value;
    if (r.value == 0 || text_bytes(r.value, &info.value_length) == nullptr) info.value = info.value_length = 0;
    if (r.type != kAttribute) info.attributes = owned_chain(at, r);
  }
  if (const NameEntry* name = names_entry(r.name_slot)) {
    info.name_length = name->length < kNameMax ? name->length : kNameMax;
    std::memcpy(info.name, name->bytes, info.name_length);
  }
  *out = info;
  return 0;
}

// Counts the element's own children (every node of its chain but the
// attributes) that bear the name, or every one for a null name.
QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_find_child(uint32_t tree, uint32_t node, const char* name,
                                                        uint32_t index) {
  QM_ENTER_OR_REFUSE(refused(QUILLMAR_ERR_BUSY));
  if (!select_tree(tree)) return refused(tree_refusal());
  Context& c = ctx();
  c.node_cursor = 0;
  uint32_t at;
  NodeRecord r;
  if (!host_node(node, &at, &r)) return refused(QUILLMAR_ERR_NO_NODE);
  if (r.type != kElement) return refused(QUILLMAR_ERR_NODE_TYPE);
  uint16_t slot = 0;
  if (index == 0 || (name != nullptr && !slot_of(name, &slot))) return made(0);
  // Counting on from where the last count in this chain left off, when no
  // record was written since: the i-th child for i = 1, 2, ... costs one
  // step each.
  Tree& t = *c.tree;
  ChainIndex::Count& memo = t.chains.count;
  const bool any = name == nullptr;
  uint32_t n = r.value;
  uint32_t counted = 0;  // children of the name before n
  if (memo.synced == t.node_writes && memo.parent == at && memo.any == any && memo.slot == slot &&
      memo.index < index) {
    read_node(memo.found, r);
    n = r.next;
    counted = memo.index;
  }
  WalkBound bound = walk_bound();
  for (; !is_end_of_chain(n); n = r.next) {
    if (!bound.step()) return refused(QUILLMAR_ERR_CYCLE);
    read_node(n, r);
    if (r.type == kAttribute || (!any && r.name_slot != slot)) continue;
    if (++counted == index) {
      memo = ChainIndex::Count{at, n, counted, slot, any, t.node_writes};
      return made(c.node_cursor = n);
    }
  }
  return made(0);
}

QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_find_attribute(uint32_t tree, uint32_t node, const char* name) {
  QM_ENTER_OR_REFUSE(refused(QUILLMAR_ERR_BUSY));
  if (!select_tree(tree)) return refused(tree_refusal());
  uint32_t at;
  NodeRecord r;
  if (!host_node(node, &at, &r)) return refused(QUILLMAR_ERR_NO_NODE);
  uint16_t slot;
  if (!slot_of(name, &slot)) return made(0);
  WalkBound bound = walk_bound();
  for (uint32_t n = owned_chain(at, r); !is_end_of_chain(n); n = r.next) {
    if (!bound.step()) return refused(QUILLMAR_ERR_CYCLE);
    read_node(n, r);
    if (r.type == kAttribute && r.name_slot == slot) return made(n);
  }
  return made(0);
}

}  // extern "C"
