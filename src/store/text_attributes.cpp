#include "store/text_attributes.h"

#include <algorithm>
#include <new>

namespace qm {
namespace {

using Link = std::pair<uint32_t, uint32_t>;

// A template so that one search serves both the const index of a lookup and the writable one of an
// update.
template <typename Index>
auto in_order_link(Index& index, uint32_t element) -> decltype(&index.in_order[0]) {
  auto& links = index.in_order;
  const auto at = std::lower_bound(links.begin(), links.end(), element,
                                   [](const Link& l, uint32_t e) { return l.first < e; });
  return at != links.end() && at->first == element ? &*at : nullptr;
}

}  // namespace

uint32_t text_attributes(const Tree& tree, uint32_t element) {
  const TextAttributeIndex& index = tree.text_attrs;
  if (const Link* link = in_order_link(index, element)) return link->second;
  const auto found = index.later.find(element);
  return found == index.later.end() ? 0 : found->second;
}

uint32_t text_attributes(const Tree& tree, uint32_t element, size_t* hint) {
  const TextAttributeIndex& index = tree.text_attrs;
  const auto& links = index.in_order;
  // The links before the hint are all below the element when the walk
  // goes forward: the next one is then at the hint or a few after it.
  size_t i = *hint;
  // A hint is only a guess: when the walk has gone back, or the hint is past the end, the search
  // restarts at the first link.
  if (i > links.size() || (i > 0 && links[i - 1].first >= element)) i = 0;
  // Nearby links are found by stepping; after 16 steps without reaching the element, bisection of
  // the rest takes over, so a long jump stays cheap.
  constexpr size_t kSteps = 16;
  size_t steps = 0;
  while (i < links.size() && links[i].first < element && steps++ < kSteps) ++i;
  if (i < links.size() && links[i].first < element) {
    i = static_cast<size_t>(std::lower_bound(links.begin() + static_cast<std::ptrdiff_t>(i), links.end(), element,
                                             [](const Link& l, uint32_t e) { return l.first < e; }) -
                            links.begin());
  }
  *hint = i;
  if (i < links.size() && links[i].first == element) return links[i].second;
  if (index.later.empty()) return 0;
  const auto found = index.later.find(element);
  return found == index.later.end() ? 0 : found->second;
}

bool set_text_attributes(Tree& tree, uint32_t element, uint32_t first) {
  TextAttributeIndex& index = tree.text_attrs;
  if (tree.kept != nullptr) tree.kept->links_changed = true;  // a preserving save then walks the tree
  // A load's elements come in increasing order: no search for them.
  const bool newest = index.in_order.empty() || index.in_order.back().first < element;
  if (!newest) {
    if (Link* link = in_order_link(index, element)) {
      link->second = first;
      return true;
    }
  }
  if (first == 0) {
    index.later.erase(element);
    return true;
  }
  try {
    if (newest) {
      index.in_order.emplace_back(element, first);
    } else {
      index.later.insert_or_assign(element, first);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace qm
