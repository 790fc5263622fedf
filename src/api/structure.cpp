// The structural edits: quillmar_root, quillmar_append_child,
// quillmar_insert_before and _after (with their _bytes forms), quillmar_rename,
// quillmar_move and quillmar_copy.  Node 0 is no node here: every node
// argument must be a record the root reaches.  A chain keeps the order a
// load gives it, attributes first, so that a save writes what the host
// sees; an edit that would break it is refused.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "api/entry_status.h"
#include "api/node_access.h"
#include "api/search.h"
#include "platform/charset.h"
#include "store/chain_index.h"
#include "quillmar.h"
#include "store/names.h"
#include "frame/tree_registers.h"
#include "store/text_attributes.h"
#include "store/tree.h"

using namespace qm;

namespace {

bool is_known_type(uint8_t type) { return type >= kAttribute && type <= kCdata; }
bool is_text_element(uint8_t type) { return type == kData || type == kCdata; }

// Enters a host's name in the current tree's table.
uint32_t enter_name(const char* name, uint16_t* slot) {
  const uint8_t* bytes;
  uint16_t length;
  if (!host_name(name, &bytes, &length) || length == 0) return QUILLMAR_ERR_NAME;
  if (const uint32_t status = names_intern(bytes, length); status != 0) return status;
  *slot = ctx().lookup_slot;
  return 0;
}

// Where a node goes: the link pointed at it, what follows it, and the type
// of the node ahead of it (0 when the link is its owner's).
struct Place {
  Link link;
  uint32_t follows = 0;
  uint8_t after_type = 0;
};

// Whether a node of `type` may stand at `place` of a chain owned by an
// element of `owner_type`: attributes ahead of everything else, and a DATA
// or CDATA element's chain of attributes only.
uint32_t check_order(uint8_t type, uint8_t owner_type, const Place& place) {
  if (is_text_element(owner_type)) return type == kAttribute ? 0 : QUILLMAR_ERR_NODE_TYPE;
  if (owner_type != kElement) return QUILLMAR_ERR_NODE_TYPE;
  if (type == kAttribute) return place.after_type == 0 || place.after_type == kAttribute ? 0 : QUILLMAR_ERR_NODE_TYPE;
  if (place.follows == 0) return 0;
  NodeRecord follower;
  read_node(place.follows, follower);
  return follower.type == kAttribute ? QUILLMAR_ERR_NODE_TYPE : 0;
}

// A walk along a chain goes this far before it asks the tree's index
// (store/chain_index.h) where the chain ends: short chains cost no index.
constexpr uint32_t kShortWalk = 64;

// The end of the owner's chain as the index has it, for a node of `type`:
// false when the index cannot say (none, or an attribute of an element
// whose chain ends in a child: its place is behind the last attribute).
bool indexed_place_last(ChainIndex* index, uint32_t owner, uint8_t type, bool text_element, Place* place) {
  if (index == nullptr) return false;
  const uint32_t last = index->last[record_number(owner)];
  if (last == 0) return false;
  NodeRecord r;
  read_node(last, r);
  if (type == kAttribute && !text_element && r.type != kAttribute) return false;
  *place = Place{Link{Link::kNext, last, owner}, 0, r.type};
  return true;
}

// The end of the owner's chain for a node of `type`: behind the last
// attribute for an attribute of an element, else behind the last node.
uint32_t place_last(uint32_t owner, const NodeRecord& owner_record, uint8_t type, Place* place) {
  const bool text_element = is_text_element(owner_record.type);
  *place = Place{Link{text_element ? Link::kIndex : Link::kValue, owner, owner}, 0, 0};
  Tree& tree = *ctx().tree;
  if (owned_chain(owner, owner_record) != 0 &&
      indexed_place_last(chain_index_if_current(tree), owner, type, text_element, place))
    return 0;
  WalkBound bound = walk_bound();
  uint32_t steps = 0;
  for (uint32_t n = owned_chain(owner, owner_record); n != 0;) {
    if (!bound.step()) return QUILLMAR_ERR_CYCLE;
    if (++steps == kShortWalk && indexed_place_last(chain_index(tree), owner, type, text_element, place)) return 0;
    NodeRecord r;
    read_node(n, r);
    if (type == kAttribute && !text_element && r.type != kAttribute) {
      place->follows = n;
      return 0;
    }
    *place = Place{Link{Link::kNext, n, owner}, 0, r.type};
    n = is_end_of_chain(r.next) ? 0 : r.next;
  }
  return 0;
}

// Right ahead of `node`, which `link` leads to.
Place place_before(uint32_t node, const Link& link) {
  Place place{link, node, 0};
  if (link.via == Link::kNext) {
    NodeRecord ahead;
    read_node(link.from, ahead);
    place.after_type = ahead.type;
  }
  return place;
}

// Right behind `node`, a member of the chain of `owner`.
Place place_after(uint32_t node, const NodeRecord& r, uint32_t owner) {
  return Place{Link{Link::kNext, node, owner}, is_end_of_chain(r.next) ? 0 : r.next, r.type};
}

// Whether the owner's chain holds an attribute of the slot other than `except`.
bool has_attribute(uint32_t owner, const NodeRecord& owner_record, uint16_t slot, uint32_t except) {
  WalkBound bound = walk_bound();
  for (uint32_t n = owned_chain(owner, owner_record); n != 0 && bound.step();) {
    NodeRecord r;
    read_node(n, r);
    if (n != except && r.type == kAttribute && r.name_slot == slot) return true;
    n = is_end_of_chain(r.next) ? 0 : r.next;
  }
  return false;
}

// Whether `target` is `node` or lies below it: up from the target by the
// tree's index when it is current, else down from the node.
uint32_t subtree_holds(uint32_t node, uint32_t target, bool* holds) {
  *holds = false;
  uint32_t offset;
  NodeRecord target_record;
  if (const ChainIndex* index = chain_index_if_current(*ctx().tree);
      index != nullptr && host_node(target, &offset, &target_record)) {
    WalkBound bound = walk_bound();
    for (uint32_t at = target; at != 0; at = index->owner[record_number(at)]) {
      if (!bound.step()) return QUILLMAR_ERR_CYCLE;
      if (at == node) {
        *holds = true;
        return 0;
      }
    }
    return 0;
  }
  try {
    std::vector<uint32_t> pending{node};
    WalkBound bound = walk_bound();
    while (!pending.empty()) {
      const uint32_t at = pending.back();
      pending.pop_back();
      if (at == target) {
        *holds = true;
        return 0;
      }
      NodeRecord r;
      read_node(at, r);
      if (r.type != kElement) continue;
      for (uint32_t n = owned_chain(at, r); n != 0;) {
        if (!bound.step()) return QUILLMAR_ERR_CYCLE;
        NodeRecord child;
        read_node(n, child);
        if (child.type == kElement) pending.push_back(n);
        n = is_end_of_chain(child.next) ? 0 : child.next;
      }
    }
  } catch (const std::bad_alloc&) {
    return QUILLMAR_ERR_NO_MEMORY;
  }
  return 0;
}

// Points the place's link at `node`, whose next is already its follower.
uint32_t link_in(const Place& place, uint32_t node, uint8_t type) {
  if (const uint32_t status = relink(place.link, node); status != 0) return status;
  Tree& tree = *ctx().tree;
  if (place.after_type != 0) note_chain_link(tree, place.after_type, type);
  forget_edit_hints(tree);
  return 0;
}

struct Value {
  const void* bytes;
  uint32_t length;
};

uint32_t check_value(uint8_t type, const Value& v) {
  if (v.length > kLongestText || (v.length != 0 && v.bytes == nullptr)) return QUILLMAR_ERR_LENGTH;
  return type == kElement && v.length != 0 ? QUILLMAR_ERR_NODE_TYPE : 0;  // an element holds no text
}

// Stores a new node at next_node (with its text unless it is an ELEMENT)
// and links it at the place.  Whatever fails leaves the tree as it was.
uint32_t store_at(const Place& place, uint16_t slot, uint8_t type, const Value& v, uint32_t* at) {
  Tree& tree = *ctx().tree;
  const uint64_t writes_before = tree.node_writes;
  if (uint64_t{tree.next_node} + kRecordSize > 0xFFFFFFFFull) return QUILLMAR_ERR_HEAP;
  const uint32_t next_text = tree.next_text;
  NodeRecord node{0, place.follows, slot, type};
  if (type != kElement) {
    if (const uint32_t status = append_text(v.length, v.bytes); status != 0) return status;
    node.value = ctx().text_cursor;
  }
  *at = tree.next_node;
  uint32_t status = write_node(*at, node);
  if (status == 0) {
    tree.next_node += kRecordSize;
    status = link_in(place, *at, type);
    if (status != 0) tree.next_node -= kRecordSize;
  }
  if (status == 0) chain_index_linked(tree, writes_before, *at, place.link.from, via_of(place.link), place.follows);
  if (status != 0) tree.next_text = next_text;
  return status;
}

enum class Where { kLastChild, kBefore, kAfter };

uint32_t add_node(uint32_t tree, uint32_t node, uint8_t type, const char* name, const Value& v, Where where,
                  uint32_t* at) {
  if (!select_tree(tree)) return tree_refusal();
  if (!is_known_type(type)) return QUILLMAR_ERR_NODE_TYPE;
  if (const uint32_t status = check_value(type, v); status != 0) return status;
  NodeRecord r;
  Link link;
  if (const uint32_t status = linked_node(node, &r, &link); status != 0) return status;
  uint32_t owner = node;
  NodeRecord owner_record = r;
  Place place;
  if (where == Where::kLastChild) {
    if (const uint32_t status = place_last(node, r, type, &place); status != 0) return status;
  } else {
    if (node == 1) return QUILLMAR_ERR_NODE_TYPE;  // the root has no siblings
    owner = link.owner;
    read_node(owner, owner_record);
    place = where == Where::kBefore ? place_before(node, link) : place_after(node, r, owner);
  }
  if (const uint32_t status = check_order(type, owner_record.type, place); status != 0) return status;
  uint16_t slot;
  if (const uint32_t status = enter_name(name, &slot); status != 0) return status;
  if (type == kAttribute && has_attribute(owner, owner_record, slot, 0)) return QUILLMAR_ERR_EXISTS;
  return store_at(place, slot, type, v, at);
}

// The new node, or 0 with the status kept.
uint32_t add_entry(uint32_t tree, uint32_t node, uint8_t type, const char* name, const Value& v, Where where) {
  uint32_t at = 0;
  const uint32_t status = add_node(tree, node, type, name, v, where, &at);
  return status == 0 ? made(at) : refused(status);
}

Value string_value(const char* value) {
  const size_t length = value == nullptr ? 0 : std::strlen(value);
  return Value{value, length > kLongestText ? kLongestText + 1 : static_cast<uint32_t>(length)};
}

// ---- quillmar_copy: the subtree read whole, then written into the target.

struct Item {
  uint8_t type;
  std::string name;
  std::string value;
  int32_t first = -1;  // its own chain: an element's nodes, a text element's attributes
  int32_t next = -1;
};

std::string in_form(const std::string& text, bool from_utf8, bool to_utf8, uint8_t replacement) {
  if (from_utf8 == to_utf8 || text.empty()) return text;
  const auto* src = reinterpret_cast<const uint8_t*>(text.data());
  std::string out(to_utf8 ? utf8_capacity(text.size()) : text.size(), '\0');
  auto* dst = reinterpret_cast<uint8_t*>(out.data());
  out.resize(to_utf8 ? sbcs_to_utf8(src, text.size(), dst) : utf8_to_sbcs(src, text.size(), dst, replacement));
  return out;
}

// The subtree at `node` of the current tree, in the order of its chains.
uint32_t read_subtree(uint32_t node, std::vector<Item>* items) {
  std::vector<uint32_t> offsets;
  auto take = [&](uint32_t at, const NodeRecord& r) {
    Item item{r.type, {}, {}};
    if (const NameEntry* name = names_entry(r.name_slot)) item.name.assign(name->view());
    uint32_t length;
    if (r.type != kElement) {
      if (const uint8_t* bytes = text_bytes(r.value, &length)) item.value.assign(reinterpret_cast<const char*>(bytes), length);
    }
    items->push_back(std::move(item));
    offsets.push_back(at);
  };
  try {
    NodeRecord r;
    read_node(node, r);
    take(node, r);
    WalkBound bound = walk_bound();
    for (size_t i = 0; i < items->size(); ++i) {
      read_node(offsets[i], r);
      int32_t last = -1;
      for (uint32_t n = owned_chain(offsets[i], r); n != 0;) {
        if (!bound.step()) return QUILLMAR_ERR_CYCLE;
        NodeRecord child;
        read_node(n, child);
        take(n, child);
        const auto index = static_cast<int32_t>(items->size() - 1);
        (last < 0 ? (*items)[i].first : (*items)[static_cast<size_t>(last)].next) = index;
        last = index;
        n = is_end_of_chain(child.next) ? 0 : child.next;
      }
    }
  } catch (const std::bad_alloc&) {
    return QUILLMAR_ERR_NO_MEMORY;
  }
  return 0;
}

// Writes the items at next_node on, the first one followed by `follows`,
// and links it at the place.  Whatever fails leaves the tree as it was
// (the names entered stay in its table).
uint32_t write_subtree(std::vector<Item>& items, bool from_utf8, const Place& place, uint32_t* at) {
  Tree& tree = *ctx().tree;
  const uint64_t writes_before = tree.node_writes;
  const bool to_utf8 = tree.holds_utf8;
  const uint64_t end = uint64_t{tree.next_node} + uint64_t{kRecordSize} * items.size();
  if (end > 0xFFFFFFFFull) return QUILLMAR_ERR_HEAP;
  std::vector<uint16_t> slots(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    const std::string name = in_form(items[i].name, from_utf8, to_utf8, '_');
    const uint32_t status = enter_name(name.c_str(), &slots[i]);
    if (status != 0) return status;
  }
  const uint32_t first = tree.next_node, next_text = tree.next_text;
  auto offset_of = [first](int32_t index) { return index < 0 ? 0 : first + kRecordSize * static_cast<uint32_t>(index); };
  uint32_t status = 0;
  std::vector<uint32_t> indexed;  // text elements given their attributes
  for (size_t i = 0; i < items.size() && status == 0; ++i) {
    const Item& item = items[i];
    NodeRecord r{0, i == 0 ? place.follows : offset_of(item.next), slots[i], item.type};
    if (item.type == kElement) {
      r.value = offset_of(item.first);
    } else {
      const std::string value = item.type == kCdata ? item.value : in_form(item.value, from_utf8, to_utf8, '?');
      status = append_text(static_cast<uint32_t>(value.size()), value.data());
      r.value = ctx().text_cursor;
    }
    if (status == 0) status = write_node(offset_of(static_cast<int32_t>(i)), r);
    if (status == 0 && item.type != kElement && item.first >= 0) {
      if (set_text_attributes(tree, offset_of(static_cast<int32_t>(i)), offset_of(item.first))) {
        indexed.push_back(offset_of(static_cast<int32_t>(i)));
      } else {
        status = QUILLMAR_ERR_NO_MEMORY;
      }
    }
  }
  if (status == 0) {
    tree.next_node = static_cast<uint32_t>(end);
    status = link_in(place, first, items[0].type);
  }
  if (status != 0) {
    for (uint32_t element : indexed) set_text_attributes(tree, element, 0);
    tree.next_node = first;
    tree.next_text = next_text;
    return status;
  }
  chain_index_linked_subtree(tree, writes_before, first, place.link.from, via_of(place.link), place.follows, true);
  *at = first;
  return 0;
}

// Where `node` of `type` goes under `parent` ahead of `before` (0: at the
// end), on the current tree.  `moving` is a node of this tree that is not
// to be counted as the parent's (0 for none).
uint32_t target_place(uint32_t parent, uint32_t before, uint8_t type, uint16_t slot, uint32_t moving, Place* place) {
  NodeRecord p;
  Link parent_link;
  if (const uint32_t status = linked_node(parent, &p, &parent_link); status != 0) return status;
  if (type == kAttribute ? !is_text_element(p.type) && p.type != kElement : p.type != kElement)
    return QUILLMAR_ERR_NODE_TYPE;
  if (type == kAttribute && has_attribute(parent, p, slot, moving)) return QUILLMAR_ERR_EXISTS;
  if (before == 0) {
    if (const uint32_t status = place_last(parent, p, type, place); status != 0) return status;
  } else {
    NodeRecord b;
    Link link;
    if (const uint32_t status = linked_node(before, &b, &link); status != 0) return status;
    if (before == 1 || link.owner != parent) return QUILLMAR_ERR_NO_NODE;  // not a member of the parent's chain
    *place = place_before(before, link);
  }
  return check_order(type, p.type, *place);
}

uint32_t move_node(uint32_t tree, uint32_t node, uint32_t parent, uint32_t before) {
  if (!select_tree(tree)) return tree_refusal();
  NodeRecord r;
  Link link;
  if (const uint32_t status = linked_node(node, &r, &link); status != 0) return status;
  if (node == 1) return QUILLMAR_ERR_NODE_TYPE;  // the root stays the root
  if (parent == 0) return QUILLMAR_ERR_NO_NODE;
  bool below = false;
  if (const uint32_t status = subtree_holds(node, parent, &below); status != 0) return status;
  if (below) return QUILLMAR_ERR_CYCLE;  // it would hang below itself
  if (before == node) {
    NodeRecord p;
    Link parent_link;
    if (const uint32_t status = linked_node(parent, &p, &parent_link); status != 0) return status;
    return link.owner == parent ? 0 : QUILLMAR_ERR_NO_NODE;  // it stays where it is
  }
  const uint32_t follows = is_end_of_chain(r.next) ? 0 : r.next;
  Tree& t = *ctx().tree;
  // Out of its chain first, so that the place is found as it will be.
  uint64_t writes_before = t.node_writes;
  if (const uint32_t status = relink(link, follows); status != 0) return status;
  chain_index_unlinked(t, writes_before, node, link.from, via_of(link), follows);
  // An index built while the node is out of the tree knows nothing below it.
  const bool indexed_below = t.chains.synced == t.node_writes;
  Place place;
  uint32_t status = target_place(parent, before, r.type, r.name_slot, node, &place);
  if (status == 0) {
    writes_before = t.node_writes;
    r.next = place.follows;
    status = write_node(node, r);
    if (status == 0) status = link_in(place, node, r.type);
  }
  if (status == 0) {
    chain_index_linked_subtree(t, writes_before, node, place.link.from, via_of(place.link), place.follows,
                               !indexed_below);
  } else {
    r.next = follows;
    write_node(node, r);
    relink(link, node);
    t.chains.synced = UINT64_MAX;  // a relink through a text element's entry counts no write
  }
  forget_edit_hints(t);
  return status;
}

uint32_t copy_node(uint32_t tree, uint32_t node, uint32_t to_tree, uint32_t parent, uint32_t before, uint32_t* at) {
  if (!select_tree(tree)) return tree_refusal();
  NodeRecord r;
  Link link;
  if (const uint32_t status = linked_node(node, &r, &link); status != 0) return status;
  if (!is_known_type(r.type)) return QUILLMAR_ERR_NODE_TYPE;
  std::vector<Item> items;
  if (const uint32_t status = read_subtree(node, &items); status != 0) return status;
  const bool from_utf8 = ctx().tree->holds_utf8;
  if (!select_tree(to_tree)) return tree_refusal();
  if (parent == 0) return QUILLMAR_ERR_NO_NODE;
  // The slot is the target's own, for the test of a second attribute of the name.
  uint16_t slot = 0;
  if (r.type == kAttribute) {
    const std::string name = in_form(items[0].name, from_utf8, ctx().tree->holds_utf8, '_');
    if (const uint32_t status = enter_name(name.c_str(), &slot); status != 0) return status;
  }
  Place place;
  if (const uint32_t status = target_place(parent, before, r.type, slot, 0, &place); status != 0) return status;
  try {
    return write_subtree(items, from_utf8, place, at);
  } catch (const std::bad_alloc&) {
    return QUILLMAR_ERR_NO_MEMORY;
  }
}

}  // namespace

extern "C" {

QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_root(uint32_t tree) {
  QM_ENTER_OR_REFUSE(refused(QUILLMAR_ERR_BUSY));
  if (!select_tree(tree)) return refused(tree_refusal());
  return ctx().tree->next_node > 1 ? made(1) : refused(QUILLMAR_ERR_NO_NODE);
}

QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_append_child(uint32_t tree, uint32_t parent, uint8_t type,
                                                          const char* name, const char* value) {
  QM_ENTER_OR_REFUSE(refused(QUILLMAR_ERR_BUSY));
  return add_entry(tree, parent, type, name, string_value(value), Where::kLastChild);
}
QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_append_child_bytes(uint32_t tree, uint32_t parent, uint8_t type,
                                                                const char* name, uint32_t length, const void* value) {
  QM_ENTER_OR_REFUSE(refused(QUILLMAR_ERR_BUSY));
  return add_entry(tree, parent, type, name, Value{value, length}, Where::kLastChild);
}
QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_insert_before(uint32_t tree, uint32_t node, uint8_t type,
                                                           const char* name, const char* value) {
  QM_ENTER_OR_REFUSE(refused(QUILLMAR_ERR_BUSY));
  return add_entry(tree, node, type, name, string_value(value), Where::kBefore);
}
QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_insert_before_bytes(uint32_t tree, uint32_t node, uint8_t type,
                                                                 const char* name, uint32_t length, const void* value) {
  QM_ENTER_OR_REFUSE(refused(QUILLMAR_ERR_BUSY));
  return add_entry(tree, node, type, name, Value{value, length}, Where::kBefore);
}
QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_insert_after(uint32_t tree, uint32_t node, uint8_t type,
                                                          const char* name, const char* value) {
  QM_ENTER_OR_REFUSE(refused(QUILLMAR_ERR_BUSY));
  return add_entry(tree, node, type, name, string_value(value), Where::kAfter);
}
QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_insert_after_bytes(uint32_t tree, uint32_t node, uint8_t type,
                                                                const char* name, uint32_t length, const void* value) {
  QM_ENTER_OR_REFUSE(refused(QUILLMAR_ERR_BUSY));
  return add_entry(tree, node, type, name, Value{value, length}, Where::kAfter);
}

QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_rename(uint32_t tree, uint32_t node, const char* name) {
  QM_ENTER_OR_REFUSE(QUILLMAR_ERR_BUSY);
  if (!select_tree(tree)) return tree_refusal();
  NodeRecord r;
  Link link;
  if (const uint32_t status = linked_node(node, &r, &link); status != 0) return status;
  uint16_t slot;
  if (const uint32_t status = enter_name(name, &slot); status != 0) return status;
  if (r.type == kAttribute) {
    NodeRecord owner;
    read_node(link.owner, owner);
    if (has_attribute(link.owner, owner, slot, node)) return QUILLMAR_ERR_EXISTS;
  }
  r.name_slot = slot;
  Tree& t = *ctx().tree;
  const uint64_t writes_before = t.node_writes;
  const uint32_t status = write_node(node, r);
  chain_index_renamed(t, writes_before, node);
  forget_edit_hints(t);  // runs of a name are not what they were
  return status;
}

QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_move(uint32_t tree, uint32_t node, uint32_t parent, uint32_t before) {
  QM_ENTER_OR_REFUSE(QUILLMAR_ERR_BUSY);
  return move_node(tree, node, parent, before);
}

QUILLMAR_API uint32_t QUILLMAR_CALL quillmar_copy(uint32_t tree, uint32_t node, uint32_t to_tree, uint32_t parent,
                                                  uint32_t before) {
  QM_ENTER_OR_REFUSE(refused(QUILLMAR_ERR_BUSY));
  uint32_t at = 0;
  const uint32_t status = copy_node(tree, node, to_tree, parent, before, &at);
  return status == 0 ? made(at) : refused(status);
}

}  // extern "C"
