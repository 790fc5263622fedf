// quillmar_node_info, quillmar_find_child and quillmar_find_attribute: a
// node read whole, and a name's child or attribute found by its node
// offset, so that a host can list and change what it did not know by name.
#include <cstring>

#include "api/entry_status.h"
#include "api/node_access.h"
#include "api/search.h"
#include "quillmar.h"
#include "frame/tree_registers.h"

using namespace qm;

namespace {

// The slot a host's name has in the tree, or false when no node bears it.
bool slot_of(const char* name, uint16_t* slot) {
  if (!look_up_host_name(name)) return false;
  *slot = ctx().lookup_slot;
  return true;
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
  WalkBound bound = walk_bound();
  for (uint32_t n = r.value; !is_end_of_chain(n); n = r.next) {
    if (!bound.step()) return refused(QUILLMAR_ERR_CYCLE);
    read_node(n, r);
    if (r.type == kAttribute || (name != nullptr && r.name_slot != slot)) continue;
    if (--index == 0) return made(c.node_cursor = n);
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
