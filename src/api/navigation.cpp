// Element navigation: XMLGETELEMENT, XMLGETCHILD, XMLCHILDELEMENT,
// XMLNEXTELEMENT, and the two searches as entries.  Each host entry leaves
// its result in node_cursor, the current position.
#include "api/search.h"
#include "quillmar.h"
#include "frame/tree_registers.h"
#include "store/walk.h"

using namespace qm;

namespace {

uint32_t not_found() {
  ctx().node_cursor = 0;
  return 0;
}

uint32_t found_or_not() { return ctx().search_found ? ctx().node_cursor : not_found(); }

// XMLGETCHILD and XMLCHILDELEMENT: a search through the start element's
// chain and, when that finds nothing, through what follows the start.
uint32_t search_chain_then_after(uint32_t node, uint32_t (*search)(uint32_t)) {
  Context& c = ctx();
  NodeRecord start;
  if (!read_designated(root_if_zero(node), start) || start.type != kElement) return not_found();
  c.search_found = false;
  search(start.value);
  if (!c.search_found) search(start.next);
  return found_or_not();
}

}  // namespace

extern "C" {

QUILLMAR_API uint32_t QUILLMAR_CALL XMLGETELEMENT(uint32_t tree, uint32_t node, const char* name) {
  QM_ENTER_OR_REFUSE(0);
  if (!select_tree(tree)) return 0;
  Context& c = ctx();
  c.node_cursor = root_if_zero(node);
  if (!look_up_host_name(name)) return not_found();
  NodeRecord r;
  if (!read_designated(c.node_cursor, r) || r.type != kElement) return not_found();
  // Every node after the start in its chain is compared, whatever its type.
  WalkBound bound(c.tree->next_node);
  while (!is_end_of_chain(r.next) && bound.step()) {
    const uint32_t at = r.next;
    read_node(at, r);
    if (r.name_slot == c.lookup_slot) return c.node_cursor = at;
  }
  return not_found();
}

QUILLMAR_API uint32_t QUILLMAR_CALL XMLGETCHILD(uint32_t tree, uint32_t node, const char* name) {
  QM_ENTER_OR_REFUSE(0);
  if (!select_tree(tree)) return 0;
  if (!look_up_host_name(name)) return not_found();
  return search_chain_then_after(node, find_by_name);
}

QUILLMAR_API uint32_t QUILLMAR_CALL XMLCHILDELEMENT(uint32_t tree, uint32_t node) {
  QM_ENTER_OR_REFUSE(0);
  if (!select_tree(tree)) return 0;
  return search_chain_then_after(node, find_next_element);
}

QUILLMAR_API uint32_t QUILLMAR_CALL XMLNEXTELEMENT(uint32_t tree, uint32_t node) {
  QM_ENTER_OR_REFUSE(0);
  if (!select_tree(tree)) return 0;
  NodeRecord start;
  if (!read_designated(root_if_zero(node), start) || start.type != kElement) return not_found();
  ctx().search_found = false;
  find_next_element(start.next);
  return found_or_not();
}

// As entries, the searches work on the current tree and begin with
// search_found false: a host has no other way to clear it.
QUILLMAR_API uint32_t QUILLMAR_CALL XMLFINDIT(uint32_t node) {
  QM_ENTER_OR_REFUSE(QUILLMAR_ERR_BUSY);
  if (!load_current_tree()) return tree_refusal();
  ctx().search_found = false;
  return find_by_name(node);
}

QUILLMAR_API uint32_t QUILLMAR_CALL XMLFINDITNONAME(uint32_t node) {
  QM_ENTER_OR_REFUSE(QUILLMAR_ERR_BUSY);
  if (!load_current_tree()) return tree_refusal();
  ctx().search_found = false;
  return find_next_element(node);
}

}  // extern "C"
