// quillmar_set_value, quillmar_set_text and quillmar_remove: a value
// replaced, a node unlinked.  A replaced value takes its old text's space
// when it fits there; a removed node's record stays in the heap.
#include <cstring>

#include "api/node_access.h"
#include "api/search.h"
#include "quillmar.h"
#include "frame/tree_registers.h"
#include "store/chain_index.h"
#include "store/tree.h"
#include "store/unlinked.h"

using namespace qm;

namespace {

uint32_t set_value(uint32_t tree, uint32_t node, uint32_t length, const void* value) {
  if (!select_tree(tree)) return tree_refusal();
  uint32_t at;
  NodeRecord r;
  if (!host_node(node, &at, &r) || node_unlinked(*ctx().tree, at)) return QUILLMAR_ERR_NO_NODE;
  if (r.type != kAttribute && r.type != kData && r.type != kCdata) return QUILLMAR_ERR_NODE_TYPE;
  if (length > kLongestText || (length != 0 && value == nullptr)) return QUILLMAR_ERR_LENGTH;
  // The text first: when it cannot be stored the record still holds the old one.
  Context& c = ctx();
  if (const uint32_t status = replace_text(*c.tree, r.value, length, value, &c.text_cursor); status != 0) return status;
  r.value = c.text_cursor;
  Tree& t = *c.tree;
  const uint64_t writes_before = t.node_writes;
  const uint32_t status = write_node(node, r);
  chain_index_keep(t, writes_before);  // no link changed
  return status;
}

}  // namespace

extern "C" {

QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_set_value(uint32_t tree, uint32_t node, uint32_t length,
                                                       const void* value) {
  QM_ENTER_OR_REFUSE(QUILLMAR_ERR_BUSY);
  return set_value(tree, node, length, value);
}

QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_set_text(uint32_t tree, uint32_t node, const char* value) {
  QM_ENTER_OR_REFUSE(QUILLMAR_ERR_BUSY);
  const size_t length = value == nullptr ? 0 : std::strlen(value);
  return set_value(tree, node, length > kLongestText ? kLongestText + 1 : static_cast<uint32_t>(length), value);
}

QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_remove(uint32_t tree, uint32_t node) {
  QM_ENTER_OR_REFUSE(QUILLMAR_ERR_BUSY);
  if (!select_tree(tree)) return tree_refusal();
  NodeRecord r;
  Link link;
  if (const uint32_t status = linked_node(node, &r, &link); status != 0) return status;
  if (node == 1) return QUILLMAR_ERR_NODE_TYPE;  // the root is no chain's member
  Tree& t = *ctx().tree;
  CutOff cut;
  if (!cut.gather(t, node, r.next)) return QUILLMAR_ERR_NO_MEMORY;
  const uint64_t writes_before = t.node_writes;
  const uint32_t follows = is_end_of_chain(r.next) ? 0 : r.next;
  const uint32_t status = relink(link, follows);
  chain_index_unlinked(t, writes_before, node, link.from, via_of(link), follows);
  if (status != 0) return status;
  cut.mark(t);
  forget_edit_hints(t);
  return 0;
}

}  // extern "C"
