// The two searches: the looped XMLFINDIT against the recursive walk it
// replaces, on random trees, and both on trees far too long and deep for
// machine recursion on a 1 MiB stack.
#include <random>
#include <vector>

#include "test_navigation_tree.h"

namespace {

using qm::ctx;
using qm::NodeRecord;

// The registers a search leaves.
struct Outcome {
  uint32_t status;
  bool found;
  uint32_t cursor;
  uint32_t prev;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << "{status " << o.status << ", found " << o.found << ", cursor " << o.cursor << ", prev " << o.prev
            << "}";
}

// The search as first described, one machine call per step: the reference
// that the library's loop must match visit for visit.
struct RecursiveSearch {
  uint16_t slot;
  Outcome out;

  uint32_t find(uint32_t n) {
    uint32_t status = 0;
    if (qm::is_end_of_chain(n)) return status;
    NodeRecord r;
    status = qm::read_node(n, r);
    if (r.type == qm::kElement) {
      if (r.name_slot == slot) {
        out.found = true;
        out.cursor = n;
        return status;
      }
      out.prev = n;
      status = find(r.value);
      if (out.found) return status;
      out.prev = n;
      return find(r.next);
    }
    while (r.type != qm::kElement && !qm::is_end_of_chain(r.next)) {
      out.prev = n;
      n = r.next;
      status = qm::read_node(n, r);
    }
    if (r.type == qm::kElement) status = find(n);
    return status;
  }
};

constexpr uint32_t kCursorMark = 0xC0C0, kPrevMark = 0xB0B0;

Outcome library_search(uint32_t start, uint16_t slot) {
  ctx().lookup_slot = slot;
  ctx().node_cursor = kCursorMark;
  ctx().prev_node = kPrevMark;
  ctx().search_found = true;  // the entry must clear it
  const uint32_t status = XMLFINDIT(start);
  return {status, ctx().search_found, ctx().node_cursor, ctx().prev_node};
}

Outcome reference_search(uint32_t start, uint16_t slot) {
  RecursiveSearch s{slot, {0, false, kCursorMark, kPrevMark}};
  s.out.status = s.find(start);
  return s.out;
}

class Search : public qmtest::TreeFixture {
 protected:
  // Lays out a random tree as a load does: every node in document order,
  // an element's chain right after it.  Returns the offsets of all nodes.
  std::vector<uint32_t> random_tree(std::mt19937& rng, size_t count, const std::vector<uint16_t>& slots) {
    qm::select_tree(tree_);
    struct Open {
      uint32_t offset;
      uint32_t last_child;
    };
    std::vector<NodeRecord> records(count + 1);
    std::vector<uint32_t> offsets;
    std::vector<Open> open;
    auto offset_of = [](size_t i) { return static_cast<uint32_t>(1 + qm::kRecordSize * i); };
    records[0] = {0, std::uniform_int_distribution<int>(0, 1)(rng) ? qm::kEndLink : 0u, slots[0], qm::kElement};
    offsets.push_back(1);
    open.push_back({1, 0});
    for (size_t i = 1; i < count; ++i) {
      while (open.size() > 1 && std::uniform_int_distribution<int>(0, 3)(rng) == 0) open.pop_back();
      const uint8_t type = static_cast<uint8_t>(std::uniform_int_distribution<int>(1, 4)(rng));
      const uint16_t slot = slots[std::uniform_int_distribution<size_t>(0, slots.size() - 1)(rng)];
      const uint32_t at = offset_of(i);
      records[i] = {0, 0, slot, type};
      Open& owner = open.back();
      NodeRecord& link = owner.last_child == 0 ? records[(owner.offset - 1) / qm::kRecordSize]
                                               : records[(owner.last_child - 1) / qm::kRecordSize];
      (owner.last_child == 0 ? link.value : link.next) = at;
      owner.last_child = at;
      offsets.push_back(at);
      if (type == qm::kElement) open.push_back({at, 0});
    }
    for (size_t i = 0; i < count; ++i) qm::write_node(offset_of(i), records[i]);
    tree().next_node = offset_of(count);
    return offsets;
  }
};

TEST_F(Search, TheLoopMatchesTheRecursiveWalkOnRandomTrees) {
  std::mt19937 rng(20261222);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    std::vector<uint16_t> slots;
    for (const char* name : {"a", "b", "c", "d"}) {
      qm::select_tree(tree_);
      qm::names_intern(reinterpret_cast<const uint8_t*>(name), 1);
      slots.push_back(ctx().lookup_slot);
    }
    const std::vector<uint32_t> nodes = random_tree(rng, 60, slots);
    std::vector<uint32_t> starts = nodes;
    starts.insert(starts.end(), {0u, qm::kEndLink, tree().next_node});
    for (uint32_t start : starts) {
      for (uint16_t slot : {slots[0], slots[1], slots[2], slots[3], uint16_t{0}}) {
        SCOPED_TRACE(testing::Message() << "start " << start << " slot " << slot);
        ASSERT_EQ(library_search(start, slot), reference_search(start, slot));
      }
      // XMLFINDITNONAME is the same walk without descent or names.
      ctx().prev_node = kPrevMark;
      ctx().node_cursor = kCursorMark;
      XMLFINDITNONAME(start);
      Outcome expected{0, false, kCursorMark, kPrevMark};
      for (uint32_t n = start; !qm::is_end_of_chain(n);) {
        const NodeRecord r = record(n);
        if (r.type == qm::kElement) {
          expected.found = true, expected.cursor = n;
          break;
        }
        if (qm::is_end_of_chain(r.next)) break;
        expected.prev = n;
        n = r.next;
      }
      ASSERT_EQ((Outcome{0, ctx().search_found, ctx().node_cursor, ctx().prev_node}), expected);
    }
    XMLCLOSETREE(tree_);
    tree_ = XMLCREATE(&heap_);
  }
}

TEST_F(Search, TheEntriesWorkOnTheCurrentTreeAndStartCleared) {
  const uint32_t root = make_root();
  const uint32_t a = element(root, "a");
  const uint32_t b = element(a, "b");
  ASSERT_NE(XMLGETCHILD(tree_, 0, "b"), 0u);  // selects the tree and looks b up
  ctx().search_found = true;
  EXPECT_EQ(XMLFINDIT(record(root).value), 0u);
  EXPECT_TRUE(ctx().search_found);
  EXPECT_EQ(ctx().node_cursor, b);
  EXPECT_EQ(ctx().prev_node, a);
  XMLFINDIT(b + qm::kRecordSize);  // past the last record: nothing, and search_found cleared
  EXPECT_FALSE(ctx().search_found);
  EXPECT_EQ(ctx().node_cursor, b);  // unchanged by a failed search
  EXPECT_EQ(XMLFINDIT(0), 0u);
  EXPECT_FALSE(ctx().search_found);

  ctx().lookup_slot = 0;  // as before any lookup: slot 0 names no node
  XMLFINDIT(1);
  EXPECT_FALSE(ctx().search_found);

  XMLFINDITNONAME(record(root).value);
  EXPECT_TRUE(ctx().search_found);
  EXPECT_EQ(ctx().node_cursor, a);

  XMLCLOSETREE(tree_);  // no tree current
  EXPECT_EQ(XMLFINDIT(1), QUILLMAR_ERR_NO_TREE);
  EXPECT_EQ(XMLFINDITNONAME(1), QUILLMAR_ERR_NO_TREE);
  tree_ = XMLCREATE(&heap_);
}

// A walk that ends at an offset where a record read would run past the last
// record reads nothing there, finds nothing, and says so in its status.
TEST_F(Search, AnEndPastTheLastRecordGivesANonZeroStatus) {
  const uint32_t root = make_root("r");  // <r><s>1</s></r>: records at 1 and 12, next_node 23
  const uint32_t s = data(root, "s", "1");
  ASSERT_EQ(tree().next_node, 23u);
  ASSERT_NE(XMLGETCHILD(tree_, 0, "s"), s);  // selects the tree and looks s up: no ELEMENT bears it
  struct Case {
    uint32_t start;
    bool fails;
  };
  for (const Case& k : {Case{34, true}, Case{20, true}, Case{22, true}, Case{0x7FFFFFFF, true}, Case{23, false},
                        Case{0, false}, Case{qm::kEndLink, false}, Case{5, false}, Case{12, false}}) {
    SCOPED_TRACE(k.start);
    EXPECT_EQ(XMLFINDIT(k.start) != 0, k.fails);
    EXPECT_FALSE(ctx().search_found);
    EXPECT_EQ(XMLFINDITNONAME(k.start) != 0, k.fails);
    EXPECT_FALSE(ctx().search_found);
  }

  // So does a next link past the last record where a walk over data stops;
  // from the root, the walk's last step is the root's own next (0), whose
  // status is the walk's.
  NodeRecord r = record(s);
  r.next = 100;
  poke(s, r);
  EXPECT_NE(XMLFINDIT(s), 0u);
  EXPECT_NE(XMLFINDITNONAME(s), 0u);
  EXPECT_EQ(XMLFINDIT(root), 0u);
}

// Records written straight into the node heap, for trees of a million nodes.
class BigTree : public qmtest::TreeFixture {
 protected:
  uint16_t slot(const char* name) {
    qm::select_tree(tree_);
    qm::names_intern(reinterpret_cast<const uint8_t*>(name), static_cast<uint16_t>(std::strlen(name)));
    return ctx().lookup_slot;
  }
  static uint32_t at(uint32_t i) { return 1 + qm::kRecordSize * i; }
  void finish(uint32_t count) { tree().next_node = at(count); }

  static constexpr uint32_t kMillion = 1000000;
};

TEST_F(BigTree, AMillionSiblingsAreSearchedOnASmallStack) {
  // root; s1 .. s(n-1), each with a DATA child, then t.
  const uint16_t s = slot("s"), d = slot("d"), t = slot("t");
  slot("absent");
  qm::select_tree(tree_);
  qm::write_node(1, NodeRecord{at(1), qm::kEndLink, s, qm::kElement});
  uint32_t i = 1;
  for (uint32_t k = 1; k < kMillion; ++k, i += 2) {
    qm::write_node(at(i), NodeRecord{at(i + 1), at(i + 2), s, qm::kElement});
    qm::write_node(at(i + 1), NodeRecord{0, 0, d, qm::kData});
  }
  qm::write_node(at(i), NodeRecord{0, 0, t, qm::kElement});
  finish(i + 1);
  const uint32_t last = at(i), before_last = at(i - 2);
  qmtest::on_small_stack([&] {
    EXPECT_EQ(XMLGETCHILD(tree_, 0, "t"), last);
    EXPECT_EQ(ctx().prev_node, before_last);
    EXPECT_EQ(XMLGETCHILD(tree_, 0, "absent"), 0u);
    EXPECT_EQ(XMLGETELEMENT(tree_, at(1), "t"), last);
    EXPECT_EQ(XMLDELELEMENTS(tree_, 0, "t"), 0u);
    EXPECT_EQ(record(before_last).next, 0u);
    EXPECT_EQ(XMLGETCHILD(tree_, 0, "t"), 0u);
  });
}

TEST_F(BigTree, ATreeAMillionDeepIsSearchedOnASmallStack) {
  // Each element's only child is the next; the deepest is t, with a sibling.
  const uint16_t n = slot("n"), t = slot("t"), u = slot("u");
  slot("absent");
  qm::select_tree(tree_);
  for (uint32_t k = 0; k + 1 < kMillion; ++k) qm::write_node(at(k), NodeRecord{at(k + 1), 0, n, qm::kElement});
  qm::write_node(at(kMillion - 1), NodeRecord{0, at(kMillion), t, qm::kElement});
  qm::write_node(at(kMillion), NodeRecord{0, 0, u, qm::kElement});
  finish(kMillion + 1);
  const uint32_t deepest = at(kMillion - 1), owner = at(kMillion - 2);
  qmtest::on_small_stack([&] {
    EXPECT_EQ(XMLGETCHILD(tree_, 0, "t"), deepest);
    EXPECT_EQ(ctx().prev_node, owner);
    EXPECT_EQ(XMLGETCHILD(tree_, 0, "u"), at(kMillion));
    EXPECT_EQ(ctx().prev_node, deepest);
    EXPECT_EQ(XMLGETCHILD(tree_, 0, "absent"), 0u);
    EXPECT_EQ(ctx().prev_node, at(1));  // the last node passed over, on the way back up
    EXPECT_EQ(XMLDELELEMENTS(tree_, 0, "t"), at(kMillion));  // u now stands where t was
    EXPECT_EQ(record(owner).value, at(kMillion));
    EXPECT_EQ(XMLADDCHILDELMNT(tree_, owner, QUILLMAR_ELEMENT, 0, "t", nullptr), at(kMillion + 1));
    EXPECT_EQ(XMLGETCHILD(tree_, 0, "t"), at(kMillion + 1));
  });
}

}  // namespace
