#include "store/text_attributes.h"

#include <new>

namespace qm {

uint32_t text_attributes(const Tree& tree, uint32_t element) {
  const auto found = tree.text_attrs.find(element);
  return found == tree.text_attrs.end() ? 0 : found->second;
}

bool set_text_attributes(Tree& tree, uint32_t element, uint32_t first) {
  if (first == 0) {
    tree.text_attrs.erase(element);
    return true;
  }
  try {
    tree.text_attrs.insert_or_assign(element, first);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace qm
