// Tree editing: XMLADDATTRIBUTE, XMLADDCHILDELMNT, XMLINSCHILDELMNT and
// XMLDELELEMENTS.  New records go at next_node and new text at next_text;
// nothing is moved or reused, a deletion only relinks.
#include <optional>

#include "api/edit_hints.h"
#include "api/node_access.h"
#include "api/search.h"
#include "quillmar.h"
#include "frame/tree_registers.h"
#include "store/chain_index.h"
#include "store/record_heap.h"
#include "store/text_attributes.h"
#include "store/tree.h"
#include "store/unlinked.h"
#include "store/walk.h"

using namespace qm;

namespace {

// Where a new node goes: the record whose link is pointed at it, and the
// node that follows it.
struct Placement {
  uint32_t owner;
  NodeRecord record;  // the owner's record as read
  bool via_value;     // the owner's value link leads to the new node, else its next
  uint32_t follows;
};

// Enters a host's name in the table, before anything else is looked at.
// False when it cannot be entered: an empty name (no saved file could give
// the node back), a name over 128 bytes, a full table, or no memory.
bool enter_host_name(const char* name) {
  const uint8_t* bytes;
  uint16_t length;
  return host_name(name, &bytes, &length) && length != 0 && names_intern(bytes, length) == 0;
}

// The record of the node a host edits through; false for an offset that
// names none, and for a node a removal cut off, whose changes no save
// would write.
bool edited_node(uint32_t offset, NodeRecord& out) {
  return !node_unlinked(*ctx().tree, offset) && read_designated(offset, out);
}

bool record_fits() { return uint64_t{ctx().tree->next_node} + kRecordSize <= 0xFFFFFFFFull; }

// True when the new node's text (none for an ELEMENT) can be stored: the
// length is one a host can hold and the text heap stays within 2^32 - 1
// bytes.  Nothing is allocated or read to find out.
bool text_can_be_stored(uint8_t type, uint32_t length, const void* data) {
  if (type == kElement) return true;
  return (length == 0 || data != nullptr) && length <= kLongestText && text_fits(length);
}

// Each walk below stops, and gives nothing, once it has read more records
// than the tree holds: the chain goes round in a cycle (walk_bound).

// A walk along a chain goes this far before it asks the tree's index
// (store/chain_index.h) where the chain ends: short chains cost no index.
constexpr uint32_t kShortWalk = 64;

// The last node of `owner`'s chain as the index has it, or 0.
uint32_t indexed_chain_end(uint32_t owner) {
  ChainIndex* index = chain_index(*ctx().tree);
  return index != nullptr ? index->last[record_number(owner)] : 0;
}

// The end of the owner's chain, walked with the given cursor and record
// (node_cursor and node_buf for XMLADDATTRIBUTE).
std::optional<Placement> at_chain_end(uint32_t owner, const NodeRecord& owner_record, uint32_t& cursor,
                                      NodeRecord& r) {
  if (is_end_of_chain(owner_record.value)) return Placement{owner, owner_record, true, 0};
  const RecordSpan nodes = record_span(ctx().nodes);
  const uint32_t end = ctx().tree->next_node;
  WalkBound bound = walk_bound();
  uint32_t at = owner_record.value;
  NodeRecord record;
  load_record(nodes, at, record);
  for (uint32_t steps = 0; !ends_chain_at(record.next, end); ++steps) {
    if (steps == kShortWalk) {
      if (const uint32_t last = indexed_chain_end(owner)) {
        at = last;
        load_record(nodes, at, record);
        break;
      }
    }
    if (!bound.step()) {
      cursor = at, r = record;
      return std::nullopt;
    }
    at = record.next;
    load_record(nodes, at, record);
  }
  cursor = at, r = record;
  return Placement{cursor, r, false, 0};
}

// The last node of the run that starts at m: m and the nodes right after it
// that bear m's name, whatever their type.  Its record is left in r; 0 for a
// run that goes round.
uint32_t run_end(uint32_t m, NodeRecord& r) {
  const RecordSpan nodes = record_span(ctx().nodes);
  const uint32_t end = ctx().tree->next_node;
  WalkBound bound = walk_bound();
  load_record(nodes, m, r);
  while (!ends_chain_at(r.next, end)) {
    if (!bound.step()) return 0;
    NodeRecord following;
    load_record(nodes, r.next, following);
    if (following.name_slot != r.name_slot) break;
    m = r.next;
    r = following;
  }
  return m;
}

std::optional<Placement> behind_run(uint32_t m) {
  NodeRecord r;
  const uint32_t last = run_end(m, r);
  if (last == 0) return std::nullopt;
  return Placement{last, r, false, r.next};
}

// Behind the owner's attributes, ahead of its first other node.
std::optional<Placement> ahead_of_children(uint32_t owner, const NodeRecord& owner_record) {
  if (is_end_of_chain(owner_record.value)) return Placement{owner, owner_record, true, 0};
  WalkBound bound = walk_bound();
  Placement link{owner, owner_record, true, 0};
  uint32_t at = owner_record.value;
  NodeRecord r;
  read_node(at, r);
  while (r.type == kAttribute && !is_end_of_chain(r.next)) {
    if (!bound.step()) return std::nullopt;
    link = {at, r, false, 0};
    at = r.next;
    read_node(at, r);
  }
  if (r.type == kAttribute) return Placement{at, r, false, 0};
  link.follows = at;
  return link;
}

// Stores the new node at next_node, with its text entry unless it is an
// ELEMENT, then points the placement's link at it.  The record is written
// before the text and both before the link, so a node or text that cannot
// be stored leaves the tree as it was.  0 when nothing was added.
uint32_t store_and_link(const Placement& place, NodeRecord& node, uint32_t length, const void* data) {
  Context& c = ctx();
  Tree& tree = *c.tree;
  const uint64_t writes_before = tree.node_writes;
  if (!record_fits()) return 0;
  const uint32_t at = tree.next_node;
  node.next = place.follows;
  if (node.type != kElement) node.value = tree.next_text;
  if (write_node(at, node) != 0) return 0;
  if (node.type != kElement && append_text(length, data) != 0) return 0;
  tree.next_node += kRecordSize;
  NodeRecord owner = place.record;
  (place.via_value ? owner.value : owner.next) = at;
  write_node(place.owner, owner);
  if (!place.via_value) note_chain_link(tree, owner.type, node.type);
  NodeRecord follower;
  if (place.follows != 0 && read_node(place.follows, follower) == 0) note_chain_link(tree, node.type, follower.type);
  chain_index_linked(tree, writes_before, at, place.owner, place.via_value ? ChainIndex::kValue : ChainIndex::kNext,
                     place.follows);
  return at;
}

// The node made at next_node when the start offset is next_node itself: the
// root of a tree without nodes.  It gets no text entry, whatever its type.
uint32_t store_unlinked(uint16_t slot, uint8_t type) {
  Tree& tree = *ctx().tree;
  if (!record_fits()) return 0;
  const uint32_t at = tree.next_node;
  if (write_node(at, NodeRecord{0, 0, slot, type}) != 0) return 0;
  tree.next_node += kRecordSize;
  return at;
}

enum class Where { kAppend, kInsert };

// True when `last` still ends a run of `slot`: its next is the end of the
// chain or a node of another name.  Its record is left in r.
bool ends_run(uint32_t last, uint16_t slot, NodeRecord& r) {
  if (!read_designated(last, r) || r.name_slot != slot) return false;
  NodeRecord following;
  return is_end_of_chain(r.next) || (read_designated(r.next, following) && following.name_slot != slot);
}

// The place an add of the name under `start` takes from what the last such
// add left (edit_hints.h), with search_found and node_cursor as the search
// would have left them; nothing when the memory no longer holds.
std::optional<Placement> recalled_place(const EditHint& hint, uint32_t start, const NodeRecord& parent, Where where) {
  Context& c = ctx();
  if (hint.found != 0) {
    NodeRecord r;
    if (!ends_run(hint.last, hint.slot, r)) return std::nullopt;
    c.search_found = true;
    c.node_cursor = hint.found;
    return Placement{hint.last, r, false, r.next};
  }
  std::optional<Placement> place;
  NodeRecord r;
  if (where == Where::kInsert) {
    place = ahead_of_children(start, parent);
  } else if (hint.last != 0 && read_designated(hint.last, r) && is_end_of_chain(r.next)) {
    place = Placement{hint.last, r, false, 0};
  } else {
    uint32_t cursor;
    place = at_chain_end(start, parent, cursor, r);
  }
  if (place) c.search_found = false;
  return place;
}

// What the next add of the name under `start` may take from this one, which
// put the node `added` at `place`; `found` is the ELEMENT of the name the
// search found below `start` (0: none), `hint` what was remembered before.
void remember_add(Tree& tree, uint32_t start, uint16_t slot, uint32_t found, const EditHint* hint, uint32_t added,
                  uint8_t type, const Placement& place) {
  if (found != 0) {
    remember(tree, start, slot, found, added);  // it ends the run it joined
  } else if (type == kElement) {
    // The first ELEMENT of its name below start now, and the end of its run
    // unless an inserted one is followed by nodes of its name (which
    // ends_run sees before the memory is used).
    remember(tree, start, slot, added, added);
  } else {
    const uint32_t known_end = hint != nullptr && hint->found == 0 ? hint->last : 0;
    remember(tree, start, slot, 0, place.follows == 0 ? added : known_end);
  }
}

// The search for an ELEMENT named `slot` below the parent at `start`
// (find_by_name from its first child), or, when the tree's index knows that
// none is there, what that search would leave: search_found false and
// prev_node on the last node it passed over, the chain's last node when
// that is an ELEMENT, else the node before it (none for a chain of one).
uint32_t search_below(uint32_t start, const NodeRecord& parent, uint16_t slot) {
  Context& c = ctx();
  const ChainIndex* index = chain_index_if_current(*c.tree);
  if (index == nullptr || may_hold_below(*index, start, slot)) return find_by_name(parent.value);
  const uint32_t last = index->last[record_number(start)];
  if (last == 0) return 0;
  NodeRecord r;
  read_node(last, r);
  if (r.type == kElement) {
    c.prev_node = last;
  } else if (index->via[record_number(last)] == ChainIndex::kNext) {
    c.prev_node = index->back[record_number(last)];
  }
  return 0;
}

uint32_t add_child(uint32_t tree, uint32_t node, uint8_t type, uint32_t length, const char* name,
                   const void* data, Where where) {
  QM_ENTER_OR_REFUSE(0);
  if (!select_tree(tree)) return 0;
  if (!enter_host_name(name)) return 0;
  Context& c = ctx();
  Tree& t = *c.tree;
  const uint16_t slot = c.lookup_slot;
  const uint32_t start = root_if_zero(node);
  if (start == t.next_node) {
    const uint32_t at = store_unlinked(slot, type);
    if (at != 0) forget_name(t, slot);
    return at;
  }
  NodeRecord parent;
  if (!edited_node(start, parent) || parent.type != kElement) return 0;
  if (!text_can_be_stored(type, length, data)) return 0;
  const EditHint* hint = recall(t, start, slot);
  std::optional<Placement> place;
  if (hint != nullptr) place = recalled_place(*hint, start, parent, where);
  if (!place) {
    c.search_found = false;
    // A search cut short (no memory for its stack, a cycle) has not seen
    // everything: the new node's place is unknown.
    const uint32_t searched = search_below(start, parent, slot);
    if (searched == QUILLMAR_ERR_NO_MEMORY || searched == QUILLMAR_ERR_CYCLE) return 0;
    if (c.search_found) {
      place = behind_run(c.node_cursor);
    } else if (where == Where::kInsert) {
      place = ahead_of_children(start, parent);
    } else {
      uint32_t cursor;
      NodeRecord r;
      place = at_chain_end(start, parent, cursor, r);
    }
    if (!place) return 0;
  }
  const uint32_t found = c.search_found ? c.node_cursor : 0;
  NodeRecord added{0, 0, slot, type};
  const uint32_t at = store_and_link(*place, added, length, data);
  if (at != 0) remember_add(t, start, slot, found, hint, at, type, *place);
  return at;
}

// An attribute of a DATA or CDATA element goes behind its others; the first
// one is linked from the tree's index, which takes the link before the
// record is stored so that a failure leaves the tree as it was.
uint32_t add_text_attribute(uint32_t element, uint16_t slot, uint32_t length, const void* value) {
  Context& c = ctx();
  Tree& tree = *c.tree;
  uint32_t last = 0;
  NodeRecord last_record;
  WalkBound bound = walk_bound();
  uint32_t steps = 0;
  for (uint32_t at = text_attributes(tree, element); !is_end_of_chain(at); at = last_record.next) {
    if (!bound.step()) return 0;
    if (++steps == kShortWalk) {
      // A long chain: from its end as the index has it, when that is an attribute.
      NodeRecord r;
      const uint32_t end = indexed_chain_end(element);
      if (end != 0 && read_node(end, r) == 0 && r.type == kAttribute) at = end;
    }
    NodeRecord r;
    read_node(at, r);
    if (r.type != kAttribute) break;
    last = at, last_record = r;
    c.node_cursor = at, c.node_buf = r;
  }
  NodeRecord added{0, 0, slot, kAttribute};
  uint32_t at;
  if (last != 0) {
    at = store_and_link(Placement{last, last_record, false, 0}, added, length, value);
  } else {
    const uint64_t writes_before = tree.node_writes;
    if (!record_fits() || !set_text_attributes(tree, element, tree.next_node)) return 0;
    at = store_unlinked(slot, kAttribute);
    if (at != 0 && append_text(length, value) == 0) {
      added.value = c.text_cursor;
      write_node(at, added);
    } else {
      if (at != 0) tree.next_node -= kRecordSize;
      at = 0;
    }
    if (at == 0) set_text_attributes(tree, element, 0);
    if (at != 0) chain_index_linked(tree, writes_before, at, element, ChainIndex::kAttributes, 0);
  }
  if (at != 0) {
    c.node_buf = added;
    forget_edit_hints(tree);
  }
  return at;
}

uint32_t removed_nothing() {
  ctx().node_cursor = 0;
  return 0;
}

}  // namespace

extern "C" {

// Appends an attribute behind everything in the element's chain; node 0
// designates no node here.  node_cursor and node_buf are left on the new
// attribute.
QUILLMAR_API uint32_t QUILLMAR_CALL XMLADDATTRIBUTE(uint32_t tree, uint32_t node, uint32_t length,
                                                    const char* name, const void* value) {
  QM_ENTER_OR_REFUSE(0);
  if (!select_tree(tree)) return 0;
  Context& c = ctx();
  if (!enter_host_name(name)) return c.node_cursor = 0;
  const uint16_t slot = c.lookup_slot;
  NodeRecord element;
  if (node == 0 || !edited_node(node, element)) return c.node_cursor = 0;
  if (!text_can_be_stored(kAttribute, length, value)) return c.node_cursor = 0;
  if (element.type == kData || element.type == kCdata) return c.node_cursor = add_text_attribute(node, slot, length, value);
  if (element.type != kElement) return c.node_cursor = 0;
  const std::optional<Placement> place = at_chain_end(node, element, c.node_cursor, c.node_buf);
  if (!place) return c.node_cursor = 0;
  NodeRecord added{0, 0, slot, kAttribute};
  const uint32_t at = store_and_link(*place, added, length, value);
  if (at != 0) {
    c.node_buf = added;
    forget_name(*c.tree, slot);  // an attribute of the name can lengthen a run of it
  }
  return c.node_cursor = at;
}

QUILLMAR_API uint32_t QUILLMAR_CALL XMLADDCHILDELMNT(uint32_t tree, uint32_t node, uint8_t type,
                                                     uint32_t length, const char* name, const void* data) {
  return add_child(tree, node, type, length, name, data, Where::kAppend);
}

QUILLMAR_API uint32_t QUILLMAR_CALL XMLINSCHILDELMNT(uint32_t tree, uint32_t node, uint8_t type,
                                                     uint32_t length, const char* name, const void* data) {
  return add_child(tree, node, type, length, name, data, Where::kInsert);
}

// Unlinks the first run of the name found below the element (an ELEMENT
// bearing it, with the nodes right after it of the same name) and returns
// the node now linked in its place.
QUILLMAR_API uint32_t QUILLMAR_CALL XMLDELELEMENTS(uint32_t tree, uint32_t node, const char* name) {
  QM_ENTER_OR_REFUSE(0);
  if (!select_tree(tree)) return 0;
  Context& c = ctx();
  const uint32_t start = root_if_zero(node);
  if (!look_up_host_name(name)) return removed_nothing();
  NodeRecord parent;
  if (!edited_node(start, parent) || parent.type != kElement) return removed_nothing();
  c.search_found = false;
  c.prev_node = start;
  find_by_name(parent.value);
  if (!c.search_found) return removed_nothing();
  const uint32_t m = c.node_cursor;
  const uint32_t p = c.prev_node;
  NodeRecord last;
  if (run_end(m, last) == 0) return removed_nothing();
  const uint32_t q = last.next;
  CutOff cut;
  if (!cut.gather(*c.tree, m, q)) return removed_nothing();
  NodeRecord pred;
  read_node(p, pred);
  // The predecessor is the owner when m heads its chain, else m's chain neighbour.
  if (pred.type == kElement && pred.next != m) {
    pred.value = q;
  } else {
    pred.next = q;
  }
  write_node(p, pred);
  cut.mark(*c.tree);
  forget_edit_hints(*c.tree);
  return c.node_cursor = q;
}

}  // extern "C"
