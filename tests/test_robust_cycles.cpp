// Chains that never end: a link written by hand back into its own chain, or
// an element whose chain holds itself.  Every walk stops once it has read
// more records than the tree holds: searches find nothing (the search entries
// say QUILLMAR_ERR_CYCLE), edits add nothing, a save ends with
// QUILLMAR_ERR_CYCLE after writing a bounded amount, and the dump, which
// lists records in order, is not led round at all.
#include <algorithm>
#include <functional>

#include "test_navigation_tree.h"
#include "test_save_support.h"

namespace {

constexpr uint32_t kAny = 0xA11A11A1;  // a result not checked: the walk does not meet the cycle

struct Shape {
  const char* what;
  uint32_t start;  // the node the walks start from
  // Expected results, in the order of the calls below.
  uint32_t get_element, get_child, child_element, find, find_no_name, get_attrib, get_elt_data, add_attribute,
      add_child, ins_child, del_elements, save;
};

class Cycles : public qmtest::TreeFixture {
 protected:
  void link_next(uint32_t from, uint32_t to) {
    qm::NodeRecord r = record(from);
    r.next = to;
    poke(from, r);
  }
  void link_value(uint32_t from, uint32_t to) {
    qm::NodeRecord r = record(from);
    r.value = to;
    poke(from, r);
  }
  // The root at 1 with a name no reachable node bears ("zz", on a node
  // nothing links to), so that searches for it walk everything.
  uint32_t root_and_absent_name() {
    const uint32_t root = make_root();
    XMLINSCHILDELMNT(tree_, tree().next_node, QUILLMAR_ELEMENT, 0, "zz", nullptr);
    return root;
  }
};

TEST_F(Cycles, EveryWalkEndsAndReportsIt) {
  const uint32_t cycle = QUILLMAR_ERR_CYCLE;
  for (int shape = 0; shape < 4; ++shape) {
    XMLCLOSETREE(tree_);
    tree_ = XMLCREATE(&heap_);
    const uint32_t root = root_and_absent_name();
    Shape s{};
    switch (shape) {
      case 0: {  // two elements whose next links go round
        const uint32_t a = element(root, "a"), b = element(root, "b");
        link_next(b, a);
        s = {"siblings", a, 0, 0, a, cycle, 0, 0, 0, 0, 0, 0, 0, cycle};
        break;
      }
      case 1: {  // data elements
        const uint32_t d1 = data(root, "x", "1"), d2 = data(root, "y", "2");
        link_next(d2, d1);
        s = {"data", d1, 0, 0, 0, cycle, cycle, 0, 0, 0, 0, 0, 0, cycle};
        break;
      }
      case 2: {  // attributes
        const uint32_t a1 = attribute(root, "p", "1"), a2 = attribute(root, "q", "2");
        link_next(a2, a1);
        s = {"attributes", a1, 0, 0, 0, cycle, cycle, 0, 0, 0, 0, 0, 0, cycle};
        break;
      }
      case 3: {  // an element whose chain starts with itself: a search descends for ever
        const uint32_t e = element(root, "e");
        link_value(e, e);
        s = {"descent", e, 0, 0, e, cycle, 0, 0, 0, kAny, 0, 0, 0, cycle};
        break;
      }
    }
    SCOPED_TRACE(s.what);
    // A call that gives 0 adds no record.
    const auto expect = [&](const char* entry, uint32_t want, const std::function<uint32_t()>& call) {
      const uint32_t next_node = tree().next_node;
      const uint32_t result = call();
      if (want == kAny) return;
      EXPECT_EQ(result, want) << entry;
      if (result == 0) {
        EXPECT_EQ(tree().next_node, next_node) << entry;
      }
    };
    expect("XMLGETELEMENT", s.get_element, [&] { return XMLGETELEMENT(tree_, s.start, "zz"); });
    expect("XMLGETCHILD", s.get_child, [&] { return XMLGETCHILD(tree_, 0, "zz"); });
    expect("XMLCHILDELEMENT", s.child_element, [&] { return XMLCHILDELEMENT(tree_, 0); });
    XMLGETCHILD(tree_, 0, "zz");  // looks zz up for the search entry
    expect("XMLFINDIT", s.find, [&] { return XMLFINDIT(s.start); });
    expect("XMLFINDITNONAME", s.find_no_name, [&] { return XMLFINDITNONAME(s.start); });
    expect("XMLGETATTRIB", s.get_attrib, [&] { return XMLGETATTRIB(tree_, root, "zz"); });
    expect("XMLGETELTDATA", s.get_elt_data, [&] { return XMLGETELTDATA(tree_, root, "zz"); });
    expect("XMLGETNEXTELTDATA", 0, [&] { return XMLGETNEXTELTDATA(tree_); });
    expect("XMLADDATTRIBUTE", s.add_attribute, [&] { return XMLADDATTRIBUTE(tree_, root, 1, "n", "1"); });
    expect("XMLADDCHILDELMNT", s.add_child, [&] { return XMLADDCHILDELMNT(tree_, root, QUILLMAR_DATA, 1, "n", "1"); });
    expect("XMLINSCHILDELMNT", s.ins_child, [&] { return XMLINSCHILDELMNT(tree_, root, QUILLMAR_DATA, 1, "n", "1"); });
    expect("XMLDELELEMENTS", s.del_elements, [&] { return XMLDELELEMENTS(tree_, 0, "zz"); });
    testing::internal::CaptureStdout();
    EXPECT_EQ(XMLTRAVERSE(tree_), 0u);  // the dump lists records in order, one line each
    const std::string dump = testing::internal::GetCapturedStdout();
    EXPECT_EQ(static_cast<size_t>(std::count(dump.begin(), dump.end(), '\n')),
              (tree().next_node - 1) / qm::kRecordSize);
    {
      qmtest::MemoryHost host;
      host.keep_writes = false;
      EXPECT_EQ(XMLSAVE("state.xml", tree_), s.save);
      // Each record once at most, and the end tags.
      EXPECT_LE(host.writes.size(), 2 * (tree().next_node - 1) / qm::kRecordSize + 1);
    }
  }
}

// The attributes of a DATA element hang off the tree's index, not its
// record: their chain is bounded like every other.
TEST_F(Cycles, AttributesOfATextElementThatGoRound) {
  const uint32_t root = root_and_absent_name();
  const uint32_t entry = data(root, "entry", "value");
  const uint32_t key = attribute(entry, "key", "1"), type = attribute(entry, "type", "2");
  ASSERT_NE(type, 0u);
  link_next(type, key);
  const uint32_t next_node = tree().next_node;
  EXPECT_EQ(XMLGETATTRIB(tree_, entry, "zz"), 0u);
  EXPECT_EQ(XMLADDATTRIBUTE(tree_, entry, 1, "n", "1"), 0u);
  EXPECT_EQ(tree().next_node, next_node);
  EXPECT_EQ(quillmar_find_attribute(tree_, entry, "zz"), 0u);
  EXPECT_EQ(quillmar_remove(tree_, 12), QUILLMAR_ERR_CYCLE);  // the unlinked "zz" is searched for everywhere
  qmtest::MemoryHost host;
  host.keep_writes = false;
  EXPECT_EQ(XMLSAVE("state.xml", tree_), QUILLMAR_ERR_CYCLE);
  EXPECT_LE(host.writes.size(), 2 * (tree().next_node - 1) / qm::kRecordSize + 1);
}

}  // namespace
