// The node entries: quillmar_node_info, quillmar_find_child,
// quillmar_find_attribute, quillmar_set_value and quillmar_remove.
#include <functional>

#include "platform/faults.h"
#include "store/text_attributes.h"
#include "test_navigation_tree.h"

namespace {

// Each test starts from a fresh copy of one small tree that holds every node type, with one child
// name borne by both DATA and CDATA nodes. The tests name nodes by the record offsets kept in the
// members and judge an edit by reading the root's chain back as one line of words.
class NodeEntries : public qmtest::TreeFixture {
 protected:
  // root: @id, x (DATA), e (ELEMENT holding x), e (joins the first e's run), x (DATA), c (CDATA),
  // x (CDATA), @late
  void SetUp() override {
    // The base step creates tree_, which every call below needs; the root must follow before
    // anything can hang under it.
    TreeFixture::SetUp();
    root_ = make_root();
    id_ = attribute(root_, "id", "7");
    x1_ = data(root_, "x", "one");
    e1_ = element(root_, "e");
    inner_ = data(e1_, "x", "inner");
    x2_ = data(root_, "x", "two");
    c_ = data(root_, "c", "raw", QUILLMAR_CDATA);
    // Added after x2_ and c_ yet linked right behind e1_, so chain order differs from the order of
    // creation: e2_'s next is x2_, an older record.
    e2_ = element(root_, "e");
    x3_ = data(root_, "x", "three", QUILLMAR_CDATA);
    late_ = attribute(root_, "late", "yes");  // behind the children, as an edit puts it
    ASSERT_EQ(chain(root_), "@id=7 x=one e e x=two c!raw x!three @late=yes");
  }

  // A DATA element with two attributes, linked as a load links them.
  uint32_t text_element_with_attributes() {
    // The new element goes to the end of the root's chain, behind late_, so its own next is 0.
    const uint32_t entry = data(root_, "entry", "value");
    const uint32_t key = attribute(e2_, "key", "k");
    const uint32_t type = attribute(e2_, "type", "t");
    // Moved off e2's chain onto the text element's.
    qm::NodeRecord holder = record(e2_);
    // Emptying e2_ leaves the pair key, type held by nothing, though key still links to type.
    // Handing over key alone therefore gives the text element both attributes.
    holder.value = 0;
    poke(e2_, holder);
    qm::select_tree(tree_);
    EXPECT_TRUE(qm::set_text_attributes(tree(), entry, key));
    EXPECT_EQ(record(key).next, type);
    keys_ = {key, type};
    return entry;
  }

  std::string value_of(uint32_t node) {
    quillmar_node info;
    EXPECT_EQ(quillmar_node_info(tree_, node, &info), 0u);
    return text(info.value);
  }

  // Record offsets, set anew by SetUp for each test.
  uint32_t root_, id_, x1_, e1_, inner_, x2_, c_, e2_, x3_, late_;
  // Empty until text_element_with_attributes has run; then the first attribute and the one it
  // links to.
  std::vector<uint32_t> keys_;
};

TEST_F(NodeEntries, NodeInfoReadsEveryKindOfNode) {
  const uint32_t entry = text_element_with_attributes();
  struct Case {
    uint32_t node;
    uint32_t type, value, next, attributes, value_length;
    std::string name;
  };
  const uint32_t id_text = record(id_).value, x1_text = record(x1_).value;
  for (const Case& c : {
           Case{root_, QUILLMAR_ELEMENT, id_, 0, 0, 0, "root"},
           Case{id_, QUILLMAR_ATTRIBUTE, id_text, x1_, 0, 1, "id"},
           Case{x1_, QUILLMAR_DATA, x1_text, e1_, 0, 3, "x"},
           Case{e2_, QUILLMAR_ELEMENT, 0, x2_, 0, 0, "e"},  // an element with an empty chain
           Case{entry, QUILLMAR_DATA, record(entry).value, 0, keys_[0], 5, "entry"},
       }) {
    quillmar_node info;
    std::memset(&info, 0x5A, sizeof info);
    ASSERT_EQ(quillmar_node_info(tree_, c.node, &info), 0u) << c.node;
    EXPECT_EQ(info.type, c.type) << c.node;
    EXPECT_EQ(info.value, c.value) << c.node;
    EXPECT_EQ(info.next, c.next) << c.node;
    EXPECT_EQ(info.attributes, c.attributes) << c.node;
    EXPECT_EQ(info.value_length, c.value_length) << c.node;
    EXPECT_EQ(info.name_length, c.name.size()) << c.node;
    EXPECT_STREQ(info.name, c.name.c_str()) << c.node;
  }
}

TEST_F(NodeEntries, NodeInfoRefusesWhatIsNoNodeAndLeavesTheOutputAlone) {
  quillmar_node info;
  std::memset(&info, 0x5A, sizeof info);
  for (uint32_t node : {0u, tree().next_node, root_ + 1, 0xFFFFFFFFu, 5000u})
    EXPECT_EQ(quillmar_node_info(tree_, node, &info), QUILLMAR_ERR_NO_NODE) << node;
  EXPECT_EQ(quillmar_node_info(tree_, root_, nullptr), QUILLMAR_ERR_NO_NODE);
  EXPECT_EQ(quillmar_node_info(tree_ + 1, root_, &info), QUILLMAR_ERR_NO_TREE);
  EXPECT_EQ(info.type, 0x5A5A5A5Au);
}

TEST_F(NodeEntries, FindChildCountsTheOwnChildrenOfAName) {
  struct Case {
    const char* name;
    uint32_t index, found;
  };
  for (const Case& c : {Case{"x", 1, x1_}, Case{"x", 2, x2_}, Case{"x", 3, x3_}, Case{"x", 4, 0},
                        Case{"e", 2, e2_}, Case{nullptr, 1, x1_}, Case{nullptr, 4, x2_}, Case{nullptr, 6, x3_}, Case{nullptr, 7, 0},
                        Case{"id", 1, 0},         // attributes are not children
                        Case{"x", 0, 0},          // indexes count from 1
                        Case{"missing", 1, 0}}) {
    EXPECT_EQ(quillmar_find_child(tree_, root_, c.name, c.index), c.found) << (c.name ? c.name : "*") << c.index;
    EXPECT_EQ(qm::ctx().node_cursor, c.found);
    EXPECT_EQ(quillmar_last_status(), 0u);  // found, or nothing there to find
  }
  EXPECT_EQ(quillmar_find_child(tree_, e1_, "x", 1), inner_);  // its own chain, not the parent's
  EXPECT_EQ(quillmar_find_child(tree_, x1_, nullptr, 1), 0u);  // a DATA element has no children
  EXPECT_EQ(XMLGETELTDATA(tree_, quillmar_find_child(tree_, root_, "e", 1), "x"), record(inner_).value);
}

TEST_F(NodeEntries, FindAttributeFindsItWhereverItStands) {
  EXPECT_EQ(quillmar_find_attribute(tree_, root_, "id"), id_);
  EXPECT_EQ(quillmar_find_attribute(tree_, root_, "late"), late_);  // behind the children
  EXPECT_EQ(quillmar_find_attribute(tree_, root_, "x"), 0u);        // a child of that name is no attribute
  EXPECT_EQ(quillmar_find_attribute(tree_, e1_, "id"), 0u);
  EXPECT_EQ(quillmar_find_attribute(tree_, root_, nullptr), 0u);
  const uint32_t entry = text_element_with_attributes();
  EXPECT_EQ(quillmar_find_attribute(tree_, entry, "type"), keys_[1]);
  EXPECT_EQ(quillmar_find_attribute(tree_, id_, "id"), 0u);
}

// The finders by offset leave the registers of a scan alone: an
// XMLGETNEXTELTDATA goes on for the name the scan looked for.
TEST_F(NodeEntries, FindersByOffsetLeaveAScanToGoOn) {
  data(e1_, "x", "more");
  auto scan = [&](bool find_between) {
    std::string texts = text(XMLGETELTDATA(tree_, e1_, "x"));
    if (find_between) {
      EXPECT_EQ(quillmar_find_attribute(tree_, root_, "late"), late_);
      EXPECT_EQ(quillmar_find_child(tree_, root_, "c", 1), c_);
      EXPECT_EQ(quillmar_find_attribute(tree_, root_, "nothing"), 0u);
    }
    for (uint32_t t; (t = XMLGETNEXTELTDATA(tree_)) != 0;) texts += "," + text(t);
    return texts;
  };
  const std::string alone = scan(false);
  EXPECT_EQ(alone, "inner,more");
  EXPECT_EQ(scan(true), alone);
}

TEST_F(NodeEntries, SetValueReplacesTheTextOfAttributesAndDataOnly) {
  const uint32_t next_node = tree().next_node;
  for (uint32_t node : {id_, x1_, c_}) {
    const uint32_t old_text = record(node).value;
    ASSERT_EQ(quillmar_set_value(tree_, node, 3, "new"), 0u) << node;
    EXPECT_EQ(value_of(node), "new");
    EXPECT_EQ(text(old_text).empty(), false) << "the old text stays in the heap";
  }
  EXPECT_EQ(quillmar_set_value(tree_, x2_, 0, nullptr), 0u);
  EXPECT_EQ(value_of(x2_), "");
  EXPECT_EQ(tree().next_node, next_node);
  EXPECT_EQ(chain(root_), "@id=new x=new e e x= c!new x!three @late=yes");

  const uint32_t next_text = tree().next_text;
  EXPECT_EQ(quillmar_set_value(tree_, e1_, 1, "z"), QUILLMAR_ERR_NODE_TYPE);
  EXPECT_EQ(quillmar_set_value(tree_, 0, 1, "z"), QUILLMAR_ERR_NO_NODE);
  EXPECT_EQ(quillmar_set_value(tree_, x1_, 4, nullptr), QUILLMAR_ERR_LENGTH);
  EXPECT_EQ(quillmar_set_value(tree_, x1_, 0x80000000u, "z"), QUILLMAR_ERR_LENGTH);
  EXPECT_EQ(quillmar_set_value(tree_, x1_ + 3, 1, "z"), QUILLMAR_ERR_NO_NODE);
  EXPECT_EQ(quillmar_set_value(0, x1_, 1, "z"), QUILLMAR_ERR_NO_TREE);
  qm::fault_arm(qm::Fault::kHeapGrow, 1);
  const std::string big(1 << 20, 'b');
  EXPECT_NE(quillmar_set_value(tree_, x1_, static_cast<uint32_t>(big.size()), big.data()), 0u);
  qm::fault_disarm_all();
  EXPECT_EQ(tree().next_text, next_text);
  EXPECT_EQ(value_of(x1_), "new");
}

TEST_F(NodeEntries, RemoveUnlinksOneNodeWhereverItStands) {
  const uint32_t next_node = tree().next_node;
  // Removal relinks whatever pointed at the node: here e2_'s next passes from x2_ to c_, while for
  // id_ below it is the root's value that moves on to x1_.
  ASSERT_EQ(quillmar_remove(tree_, x2_), 0u);  // middle
  EXPECT_EQ(chain(root_), "@id=7 x=one e e c!raw x!three @late=yes");
  ASSERT_EQ(quillmar_remove(tree_, id_), 0u);  // first, through the element's value
  EXPECT_EQ(chain(root_), "x=one e e c!raw x!three @late=yes");
  ASSERT_EQ(quillmar_remove(tree_, late_), 0u);  // last
  EXPECT_EQ(chain(root_), "x=one e e c!raw x!three");
  EXPECT_EQ(record(x3_).next, 0u);
  ASSERT_EQ(quillmar_remove(tree_, e1_), 0u);  // an element, with what it holds
  EXPECT_EQ(chain(root_), "x=one e c!raw x!three");
  ASSERT_EQ(quillmar_remove(tree_, inner_), QUILLMAR_ERR_NO_NODE);  // no longer reachable
  ASSERT_EQ(quillmar_remove(tree_, x2_), QUILLMAR_ERR_NO_NODE);     // removed already
  for (uint32_t node : {x1_, c_, e2_, x3_}) ASSERT_EQ(quillmar_remove(tree_, node), 0u);
  EXPECT_EQ(chain(root_), "");  // the only one went too
  EXPECT_EQ(record(root_).value, 0u);
  EXPECT_EQ(tree().next_node, next_node);  // records stay where they are
  // A removed record keeps its contents; it is only unlinked.
  EXPECT_EQ(record(x2_).name_slot, slot_of("x"));
}

// A node cut off by a removal, and every node below it, takes no edit: the
// save would drop it.  Its record still reads, so a walk goes on after it.
TEST_F(NodeEntries, NoEditGoesThroughANodeARemovalCutOff) {
  const uint32_t deep = element(e1_, "deep");
  const uint32_t deep_attribute = attribute(deep, "k", "v");
  const uint32_t second_e = XMLADDCHILDELMNT(tree_, root_, QUILLMAR_ELEMENT, 0, "e", nullptr);  // joins e1's run
  ASSERT_EQ(quillmar_remove(tree_, x2_), 0u);
  ASSERT_EQ(quillmar_remove(tree_, id_), 0u);
  ASSERT_EQ(XMLDELELEMENTS(tree_, root_, "e"), c_);  // the run of e1, second_e and e2 goes
  // A long chain on the root: the adds build the tree's index of its
  // chains, which the entries below then ask.
  for (int i = 0; i < 70; ++i) XMLADDATTRIBUTE(tree_, root_, 1, ("p" + std::to_string(i)).c_str(), "v");
  ASSERT_EQ(tree().chains.synced, tree().node_writes);
  const std::string kept = chain(root_);
  // Every entry that takes a node, in each place a node goes; those that
  // make or find a node give 0 (with the status kept), the others a status.
  struct Entry {
    const char* what;
    std::function<uint32_t(uint32_t cut)> call;
    uint32_t result;
  };
  const uint32_t E = QUILLMAR_ELEMENT, D = QUILLMAR_DATA, no_node = QUILLMAR_ERR_NO_NODE;
  const Entry entries[] = {
      {"quillmar_set_value", [&](uint32_t n) { return quillmar_set_value(tree_, n, 1, "z"); }, no_node},
      {"quillmar_set_text", [&](uint32_t n) { return quillmar_set_text(tree_, n, "z"); }, no_node},
      {"quillmar_remove", [&](uint32_t n) { return quillmar_remove(tree_, n); }, no_node},
      {"quillmar_rename", [&](uint32_t n) { return quillmar_rename(tree_, n, "n"); }, no_node},
      {"quillmar_move, the node", [&](uint32_t n) { return quillmar_move(tree_, n, root_, 0); }, no_node},
      {"quillmar_move, the parent", [&](uint32_t n) { return quillmar_move(tree_, x1_, n, 0); }, no_node},
      {"quillmar_move, the node before", [&](uint32_t n) { return quillmar_move(tree_, x1_, root_, n); }, no_node},
      {"quillmar_copy, the node", [&](uint32_t n) { return quillmar_copy(tree_, n, tree_, root_, 0); }, 0},
      {"quillmar_copy, the parent", [&](uint32_t n) { return quillmar_copy(tree_, x1_, tree_, n, 0); }, 0},
      {"quillmar_copy, the node before", [&](uint32_t n) { return quillmar_copy(tree_, x1_, tree_, root_, n); }, 0},
      {"quillmar_append_child", [&](uint32_t n) { return quillmar_append_child(tree_, n, E, "n", nullptr); }, 0},
      {"quillmar_append_child_bytes", [&](uint32_t n) { return quillmar_append_child_bytes(tree_, n, D, "n", 1, "v"); }, 0},
      {"quillmar_insert_before", [&](uint32_t n) { return quillmar_insert_before(tree_, n, E, "n", nullptr); }, 0},
      {"quillmar_insert_before_bytes", [&](uint32_t n) { return quillmar_insert_before_bytes(tree_, n, D, "n", 1, "v"); }, 0},
      {"quillmar_insert_after", [&](uint32_t n) { return quillmar_insert_after(tree_, n, E, "n", nullptr); }, 0},
      {"quillmar_insert_after_bytes", [&](uint32_t n) { return quillmar_insert_after_bytes(tree_, n, D, "n", 1, "v"); }, 0},
      {"XMLADDATTRIBUTE", [&](uint32_t n) { return XMLADDATTRIBUTE(tree_, n, 1, "a", "1"); }, 0},
      {"XMLADDCHILDELMNT", [&](uint32_t n) { return XMLADDCHILDELMNT(tree_, n, D, 1, "k", "1"); }, 0},
      {"XMLINSCHILDELMNT", [&](uint32_t n) { return XMLINSCHILDELMNT(tree_, n, E, 0, "k", nullptr); }, 0},
      {"XMLDELELEMENTS", [&](uint32_t n) { return XMLDELELEMENTS(tree_, n, "x"); }, 0},
  };
  // First with the index stale (every call walks), then current.
  for (const bool indexed : {false, true}) {
    for (const uint32_t cut : {x2_, id_, e1_, second_e, e2_, inner_, deep, deep_attribute}) {
      for (const Entry& entry : entries) {
        SCOPED_TRACE(std::string(entry.what) + (indexed ? ", indexed" : ", walked") + ", node " + std::to_string(cut));
        if (indexed) {
          qm::select_tree(tree_);
          ASSERT_NE(qm::chain_index(tree()), nullptr);
        } else {
          tree().chains.synced = UINT64_MAX;
        }
        const uint32_t next_node = tree().next_node;
        EXPECT_EQ(entry.call(cut), entry.result);
        if (entry.result == 0 && std::string(entry.what).rfind("XML", 0) != 0) {
          EXPECT_EQ(quillmar_last_status(), no_node);
        }
        EXPECT_EQ(tree().next_node, next_node);
        EXPECT_EQ(chain(root_), kept);
      }
      quillmar_node info;
      EXPECT_EQ(quillmar_node_info(tree_, cut, &info), 0u);
    }
  }
  EXPECT_EQ(chain(root_), kept);
  // A removal while the index is current keeps it; what it knew of the
  // nodes below the removed one lets no edit through.
  const uint32_t f = element(root_, "f");
  const uint32_t below_f = data(f, "y", "1");
  ASSERT_EQ(quillmar_remove(tree_, f), 0u);
  ASSERT_EQ(tree().chains.synced, tree().node_writes);
  EXPECT_EQ(quillmar_remove(tree_, below_f), QUILLMAR_ERR_NO_NODE);
  EXPECT_EQ(quillmar_rename(tree_, below_f, "n"), QUILLMAR_ERR_NO_NODE);
  EXPECT_EQ(quillmar_move(tree_, below_f, root_, 0), QUILLMAR_ERR_NO_NODE);
  EXPECT_EQ(quillmar_insert_after(tree_, below_f, QUILLMAR_ELEMENT, "n", nullptr), 0u);
  EXPECT_EQ(chain(root_), kept);
  // What stays linked takes edits as before.
  EXPECT_NE(XMLADDATTRIBUTE(tree_, c_, 1, "a", "1"), 0u);
  EXPECT_EQ(quillmar_set_value(tree_, x1_, 1, "z"), 0u);
}

TEST_F(NodeEntries, RemoveTakesAttributesOffATextElement) {
  const uint32_t entry = text_element_with_attributes();
  ASSERT_EQ(quillmar_remove(tree_, keys_[1]), 0u);  // the last
  EXPECT_EQ(record(keys_[0]).next, 0u);
  ASSERT_EQ(quillmar_remove(tree_, keys_[0]), 0u);  // the only one: the element has none left
  qm::select_tree(tree_);
  EXPECT_EQ(qm::text_attributes(tree(), entry), 0u);
  quillmar_node info;
  ASSERT_EQ(quillmar_node_info(tree_, entry, &info), 0u);
  EXPECT_EQ(info.attributes, 0u);
}

TEST_F(NodeEntries, RemoveRefusesTheRootAndWhatIsNoNode) {
  EXPECT_EQ(quillmar_remove(tree_, 0), QUILLMAR_ERR_NO_NODE);
  EXPECT_EQ(quillmar_remove(tree_, root_), QUILLMAR_ERR_NODE_TYPE);
  EXPECT_EQ(quillmar_remove(tree_, root_ + 1), QUILLMAR_ERR_NO_NODE);
  EXPECT_EQ(quillmar_remove(tree_, tree().next_node), QUILLMAR_ERR_NO_NODE);
  EXPECT_EQ(quillmar_remove(0, x1_), QUILLMAR_ERR_NO_TREE);
  EXPECT_EQ(chain(root_), "@id=7 x=one e e x=two c!raw x!three @late=yes");
}

TEST_F(NodeEntries, WalksEndOnACycleInsteadOfGoingRound) {
  qm::NodeRecord last = record(late_);
  last.next = x1_;  // the root's chain now runs round for ever
  poke(late_, last);
  EXPECT_EQ(quillmar_remove(tree_, inner_), QUILLMAR_ERR_CYCLE);
  EXPECT_EQ(quillmar_find_child(tree_, root_, "id", 1), 0u);  // a name no child bears
  EXPECT_EQ(quillmar_last_status(), QUILLMAR_ERR_CYCLE);
  EXPECT_EQ(quillmar_find_child(tree_, root_, nullptr, 1000), 0u);
  EXPECT_EQ(quillmar_find_attribute(tree_, root_, "x"), 0u);
  EXPECT_EQ(quillmar_last_status(), QUILLMAR_ERR_CYCLE);
}

}  // namespace
