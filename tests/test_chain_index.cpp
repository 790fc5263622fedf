// The index of a tree's chains (store/chain_index.h) against the walks it
// saves: after every edit of a long random run (adds, inserts, removals,
// moves, copies, renames) it is what a build from scratch makes, and the
// entries that use it give what a walk gives.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/faults.h"
#include "quillmar.h"
#include "store/chain_index.h"
#include "store/records.h"
#include "store/tree.h"

namespace {

// The children of an element in order, walked through quillmar_node_info.
std::vector<uint32_t> children_of(uint32_t tree, uint32_t element) {
  std::vector<uint32_t> out;
  quillmar_node info;
  if (quillmar_node_info(tree, element, &info) != 0 || info.type != QUILLMAR_ELEMENT) return out;
  for (uint32_t n = info.value; n != 0 && quillmar_node_info(tree, n, &info) == 0; n = info.next)
    if (info.type != QUILLMAR_ATTRIBUTE) out.push_back(n);
  return out;
}

// True when the index kept by the edits is current and agrees with one
// built afresh on every node the root reaches.
bool index_as_built(uint32_t handle) {
  qm::Tree& tree = *qm::tree_of(handle);
  if (tree.chains.synced != tree.node_writes) return false;
  const qm::ChainIndex kept = tree.chains;
  tree.chains.synced = UINT64_MAX;
  const qm::ChainIndex* fresh = qm::chain_index(tree);
  EXPECT_NE(fresh, nullptr);
  if (fresh == nullptr) return false;
  for (size_t k = 0; k < fresh->via.size(); ++k) {
    if (fresh->via[k] == qm::ChainIndex::kNone) continue;  // reached by nothing
    EXPECT_EQ(kept.via[k], fresh->via[k]) << "record " << k;
    EXPECT_EQ(kept.back[k], fresh->back[k]) << "record " << k;
    EXPECT_EQ(kept.owner[k], fresh->owner[k]) << "record " << k;
    EXPECT_EQ(kept.last[k], fresh->last[k]) << "record " << k;
    // Names the edits kept below an element: at least those a build finds
    // (a removal may leave more).  A build leaves a node that owns no
    // chain (an attribute) at all ones.
    if (fresh->names_below_exact && fresh->below[k] != ~uint64_t{0}) {
      EXPECT_EQ(kept.below[k] & fresh->below[k], fresh->below[k]) << "record " << k;
    }
  }
  EXPECT_EQ(kept.names_below_exact, fresh->names_below_exact);
  EXPECT_EQ(kept.last[0], fresh->last[0]);
  return true;
}

TEST(ChainIndex, EditsKeepItAsABuildWouldMakeIt) {
  QUILLMAR('n');
  std::mt19937 rng(22);
  uint16_t heap;
  const uint32_t tree = XMLCREATE(&heap);
  const uint32_t root = XMLINSCHILDELMNT(tree, 0, QUILLMAR_ELEMENT, 0, "r", nullptr);
  std::vector<uint32_t> elements{root}, texts, nodes;
  // Most edits go to the first few elements, so that chains grow long
  // enough for the entries to ask the index.
  auto pick = [&](const std::vector<uint32_t>& from) { return from[rng() % 4 != 0 ? rng() % std::min<size_t>(from.size(), 3) : rng() % from.size()]; };
  const char* names[] = {"a", "b", "c", "d"};
  int current = 0;
  for (int step = 0; step < 4000; ++step) {
    const char* name = names[rng() % 4];
    uint32_t made = 0;
    quillmar_node info;
    const unsigned op = rng() % 13;
    SCOPED_TRACE("step " + std::to_string(step) + ", edit " + std::to_string(op));
    switch (op) {
      case 0:
      case 1: made = XMLADDATTRIBUTE(tree, pick(elements), 1, (std::string("at") + name).c_str(), "v"); break;
      case 2: if (!texts.empty()) made = XMLADDATTRIBUTE(tree, pick(texts), 1, (std::string("t") + name).c_str(), "v"); break;
      case 3:
        made = XMLADDCHILDELMNT(tree, pick(elements), QUILLMAR_ELEMENT, 0, name, nullptr);
        if (made != 0) elements.push_back(made);
        break;
      case 4:
        made = XMLINSCHILDELMNT(tree, pick(elements), QUILLMAR_DATA, 1, name, "x");
        if (made != 0) texts.push_back(made);
        break;
      case 5:
      case 6:
        if (!nodes.empty()) quillmar_remove(tree, nodes[rng() % nodes.size()]);
        break;
      case 7:
        made = quillmar_append_child(tree, pick(rng() % 3 != 0 ? elements : texts.empty() ? elements : texts),
                                     rng() % 2 ? QUILLMAR_ATTRIBUTE : QUILLMAR_ELEMENT, name, nullptr);
        if (made != 0 && quillmar_node_info(tree, made, &info) == 0 && info.type == QUILLMAR_ELEMENT) elements.push_back(made);
        break;
      case 8:
        if (!nodes.empty()) {
          const uint32_t at = nodes[rng() % nodes.size()];
          made = rng() % 2 ? quillmar_insert_before(tree, at, QUILLMAR_DATA, name, "i")
                           : quillmar_insert_after(tree, at, QUILLMAR_ATTRIBUTE, (std::string("i") + name).c_str(), "j");
        }
        break;
      case 9:
      case 10:
        if (!nodes.empty()) {
          const uint32_t parent = pick(elements);
          const std::vector<uint32_t> children = children_of(tree, parent);
          const uint32_t before = children.empty() || rng() % 2 ? 0 : children[rng() % children.size()];
          quillmar_move(tree, nodes[rng() % nodes.size()], parent, before);
        }
        break;
      case 11:
        if (!nodes.empty()) {
          made = quillmar_copy(tree, nodes[rng() % nodes.size()], tree, pick(elements), 0);
          if (made != 0 && quillmar_node_info(tree, made, &info) == 0 && info.type == QUILLMAR_ELEMENT) elements.push_back(made);
        }
        break;
      default:
        if (!nodes.empty()) quillmar_rename(tree, nodes[rng() % nodes.size()], name);
        break;
    }
    if (made != 0) nodes.push_back(made);
    current += index_as_built(tree);
    if (step % 50 == 0) {
      const uint32_t element = pick(elements);
      const std::vector<uint32_t> children = children_of(tree, element);
      for (uint32_t i = 1; i <= children.size(); ++i) ASSERT_EQ(quillmar_find_child(tree, element, nullptr, i), children[i - 1]);
      EXPECT_EQ(quillmar_find_child(tree, element, nullptr, static_cast<uint32_t>(children.size()) + 1), 0u);
      // A search that passes by the chains the index says lack the name
      // finds what a search of every chain finds.
      qm::Tree& t = *qm::tree_of(tree);
      ASSERT_NE(qm::chain_index(t), nullptr);
      std::vector<uint32_t> indexed, walked;
      for (const uint32_t from : elements)
        for (const char* n : names) indexed.push_back(XMLGETCHILD(tree, from, n));
      t.chains.synced = UINT64_MAX;
      for (const uint32_t from : elements)
        for (const char* n : names) walked.push_back(XMLGETCHILD(tree, from, n));
      ASSERT_EQ(indexed, walked);
    }
  }
  EXPECT_GT(current, 1000) << "the index was seldom kept";
  XMLCLOSETREE(tree);
}

// A count of children goes on from where the last one left off only while
// nothing was written: a removal between two counts is seen.
TEST(ChainIndex, ACountOfChildrenSeesAnEditBetweenTwoCalls) {
  QUILLMAR('n');
  uint16_t heap;
  const uint32_t tree = XMLCREATE(&heap);
  const uint32_t root = XMLINSCHILDELMNT(tree, 0, QUILLMAR_ELEMENT, 0, "r", nullptr);
  std::vector<uint32_t> w;
  for (int i = 0; i < 5; ++i) w.push_back(XMLADDCHILDELMNT(tree, root, QUILLMAR_ELEMENT, 0, "w", nullptr));
  EXPECT_EQ(quillmar_find_child(tree, root, "w", 2), w[1]);
  ASSERT_EQ(quillmar_remove(tree, w[0]), 0u);
  EXPECT_EQ(quillmar_find_child(tree, root, "w", 3), w[3]);
  EXPECT_EQ(quillmar_find_child(tree, root, "w", 4), w[4]);
  EXPECT_EQ(quillmar_find_child(tree, root, "w", 1), w[1]);
  EXPECT_EQ(quillmar_find_child(tree, root, "x", 1), 0u);
  XMLCLOSETREE(tree);
}

// Memory running out while the index grows for new records leaves it
// unusable, never with some of its tables shorter than the records: a
// later need builds it again.
TEST(ChainIndex, AGrowthCutShortByMemoryIsNotTakenForDone) {
  QUILLMAR('n');
  uint16_t heap;
  const uint32_t tree = XMLCREATE(&heap);
  const uint32_t root = XMLINSCHILDELMNT(tree, 0, QUILLMAR_ELEMENT, 0, "r", nullptr);
  for (int i = 0; i < 100; ++i) XMLADDCHILDELMNT(tree, root, QUILLMAR_ELEMENT, 0, "w", nullptr);
  qm::Tree& t = *qm::tree_of(tree);
  for (uint32_t nth = 1; nth <= 4; ++nth) {
    SCOPED_TRACE(nth);
    t.chains.synced = UINT64_MAX;
    ASSERT_NE(qm::chain_index(t), nullptr);
    // Records past the index's tables, as an edit that keeps no index makes them.
    for (int i = 0; i < 4000; ++i, t.next_node += qm::kRecordSize)
      ASSERT_EQ(qm::write_node(t, t.next_node, qm::NodeRecord{0, 0, 1, QUILLMAR_ELEMENT}), 0u);
    t.chains.synced = t.node_writes;
    qm::fault_arm(qm::Fault::kAllocation, nth);
    qm::chain_index(t);  // the nth allocation of its growth fails
    qm::fault_disarm_all();
    const size_t records = (t.next_node - 1) / qm::kRecordSize;
    const qm::ChainIndex* index = qm::chain_index(t);
    ASSERT_NE(index, nullptr);
    EXPECT_GE(index->back.size(), records);
    EXPECT_GE(index->owner.size(), records);
    EXPECT_GE(index->last.size(), records);
    EXPECT_GE(index->via.size(), records);
  }
  XMLCLOSETREE(tree);
}

}  // namespace

// A search remembers the names below the long chains it searched in vain;
// every edit that can bring a name below one of them adds the name to what
// is remembered, or drops it all.  Each case first has `deep` searched in vain (a search for
// `w` goes through it), then puts a `z` below it and looks for it.
TEST(ChainIndex, ASearchSeesANameAnEditPutBelowAChainItSearchedBefore) {
  QUILLMAR('n');
  std::string doc = "<r><deep>";
  for (int i = 0; i < 40; ++i) doc += "<d a=\"1\" b=\"2\"/>";
  doc += "</deep><y/><w/></r>";
  struct Case {
    const char* edit;
    uint32_t (*put_z)(uint32_t tree, uint32_t deep, uint32_t first_d, uint32_t y);
  };
  const Case cases[] = {
      {"XMLADDCHILDELMNT", [](uint32_t t, uint32_t deep, uint32_t, uint32_t) {
         return XMLADDCHILDELMNT(t, deep, QUILLMAR_ELEMENT, 0, "z", nullptr);
       }},
      {"XMLINSCHILDELMNT", [](uint32_t t, uint32_t, uint32_t d, uint32_t) {
         return XMLINSCHILDELMNT(t, d, QUILLMAR_ELEMENT, 0, "z", nullptr);
       }},
      {"quillmar_append_child", [](uint32_t t, uint32_t, uint32_t d, uint32_t) {
         return quillmar_append_child(t, d, QUILLMAR_ELEMENT, "z", nullptr);
       }},
      {"quillmar_insert_before", [](uint32_t t, uint32_t, uint32_t d, uint32_t) {
         return quillmar_insert_before(t, d, QUILLMAR_ELEMENT, "z", nullptr);
       }},
      {"quillmar_rename", [](uint32_t t, uint32_t, uint32_t d, uint32_t) {
         return quillmar_rename(t, d, "z") == 0 ? d : 0;
       }},
      {"quillmar_move", [](uint32_t t, uint32_t deep, uint32_t, uint32_t y) {
         const uint32_t z = quillmar_append_child(t, y, QUILLMAR_ELEMENT, "z", nullptr);
         XMLGETCHILD(t, 0, "w");  // remembers again: the add dropped what it knew
         return quillmar_move(t, z, deep, 0) == 0 ? z : 0;
       }},
      {"quillmar_copy", [](uint32_t t, uint32_t deep, uint32_t, uint32_t y) {
         const uint32_t z = quillmar_append_child(t, y, QUILLMAR_ELEMENT, "z", nullptr);
         XMLGETCHILD(t, 0, "w");
         return quillmar_copy(t, z, t, deep, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    uint16_t heap;
    const uint32_t tree = quillmar_load_memory(doc.data(), static_cast<uint32_t>(doc.size()), &heap, 0);
    ASSERT_NE(tree, 0u);
    const uint32_t deep = XMLGETCHILD(tree, 0, "deep");
    const uint32_t first_d = XMLGETCHILD(tree, deep, "d");
    const uint32_t y = XMLGETCHILD(tree, 0, "y");
    ASSERT_NE(XMLGETCHILD(tree, 0, "w"), 0u);
    // Values set and nodes removed keep what was remembered, and change
    // nothing a search finds.
    ASSERT_EQ(quillmar_set_value(tree, quillmar_find_attribute(tree, first_d, "a"), 1, "3"), 0u);
    ASSERT_EQ(quillmar_remove(tree, XMLGETCHILD(tree, first_d, "d")), 0u);
    const uint32_t z = c.put_z(tree, deep, first_d, y);
    ASSERT_NE(z, 0u);
    EXPECT_EQ(XMLGETCHILD(tree, 0, "z"), z);
    XMLCLOSETREE(tree);
  }
}
