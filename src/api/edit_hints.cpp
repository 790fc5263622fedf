/*
 * Keeps the tree's hints, where parent 0 marks a free entry and a rising clock ranks the others by
 * last use.
 */
#include "api/edit_hints.h"

namespace qm {

const EditHint* recall(Tree& tree, uint32_t parent, uint16_t slot) {
  for (EditHint& hint : tree.hints) {
    if (hint.parent == parent && hint.slot == slot && parent != 0) {
      hint.used = ++tree.hint_clock;
      return &hint;
    }
  }
  return nullptr;
}

void forget_name(Tree& tree, uint16_t slot) {
  for (EditHint& hint : tree.hints)
    if (hint.slot == slot) hint = EditHint{};
}

void remember(Tree& tree, uint32_t parent, uint16_t slot, uint32_t found, uint32_t last) {
  // Leaves at most one entry per name, whatever its parent.
  forget_name(tree, slot);
  EditHint* oldest = &tree.hints[0];
  for (EditHint& hint : tree.hints) {
    if (hint.parent == 0) {
      oldest = &hint;
      break;
    }
    // With no free entry, the least recently used is replaced: of 7, 4 and 9, the 4.
    if (hint.used < oldest->used) oldest = &hint;
  }
  *oldest = EditHint{parent, found, last, ++tree.hint_clock, slot};
}

}  // namespace qm
