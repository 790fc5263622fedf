// XMLGETELEMENT, XMLGETCHILD, XMLCHILDELEMENT and XMLNEXTELEMENT on built
// trees: what each finds, what it passes over, and node_cursor after it.
#include "test_navigation_tree.h"

namespace {

using qm::ctx;

// Builds small trees with the fixture's helpers, then calls the four navigation functions and
// checks both the offset returned and the registers left in the context. A start of 0 stands for
// the root, and a result of 0 means nothing was found. A search that finds a node leaves its
// offset in node_cursor and a failed one sets it to 0, while a refused tree handle leaves the
// registers alone. XMLGETELEMENT and XMLNEXTELEMENT move along the siblings; XMLGETCHILD and
// XMLCHILDELEMENT look below the start first.
class Navigation : public qmtest::TreeFixture {};

TEST_F(Navigation, GetElementFindsAFollowingSiblingOfAnyTypeByName) {
  const uint32_t root = make_root();
  const uint32_t bp1 = element(root, "bp");
  const uint32_t bp2 = element(root, "bp");
  const uint32_t bp3 = element(root, "bp");
  // Confirms that the helper added the nodes in calling order, on which the expected offsets below
  // depend.
  EXPECT_EQ(chain(root), "bp bp bp");
  EXPECT_EQ(XMLGETELEMENT(tree_, bp1, "bp"), bp2);
  EXPECT_EQ(ctx().node_cursor, bp2);
  EXPECT_EQ(XMLGETELEMENT(tree_, bp2, "bp"), bp3);
  EXPECT_EQ(XMLGETELEMENT(tree_, bp3, "bp"), 0u);
  EXPECT_EQ(ctx().node_cursor, 0u);

  const uint32_t note = data(root, "note", "1");
  EXPECT_EQ(XMLGETELEMENT(tree_, bp1, "note"), note);  // a DATA node is compared too
}

TEST_F(Navigation, GetElementFromTheRootFindsNothingWhateverEndsItsChain) {
  const uint32_t root = make_root();
  element(root, "a");
  // The search begins after the start node, and the root has no sibling. Both values that can end
  // its chain must be taken as an end and not followed as an offset.
  EXPECT_EQ(XMLGETELEMENT(tree_, 0, "a"), 0u);  // next is 0
  mark_loaded_root();
  EXPECT_EQ(XMLGETELEMENT(tree_, 0, "a"), 0u);  // next is 0xFFFFFFFF
  // The start node itself is not compared, even when it bears the name.
  EXPECT_EQ(XMLGETELEMENT(tree_, 0, "root"), 0u);
}

TEST_F(Navigation, GetChildSearchesBelowInPreOrderThenTheFollowingSiblings) {
  // root: a (c (x1), x2), x3, b (x4); built top-down, since a child goes
  // beside an element of its name already below the parent.
  const uint32_t root = make_root();
  const uint32_t a = element(root, "a");
  const uint32_t x3 = element(root, "x");
  const uint32_t b = element(root, "b");
  const uint32_t c = element(a, "c");
  const uint32_t x2 = element(a, "x");
  const uint32_t x1 = element(c, "x");
  const uint32_t x4 = element(b, "x");
  // The three chains prove the shape before any search relies on it.
  ASSERT_EQ(chain(root), "a x b");
  ASSERT_EQ(chain(a), "c x");
  ASSERT_EQ(chain(c), "x");

  // From a the walk goes to its first child c, then to c's child x1, and stops there; x2 would
  // come only after c's whole subtree.
  EXPECT_EQ(XMLGETCHILD(tree_, a, "x"), x1);  // the grandchild's, before a's own x
  EXPECT_EQ(ctx().node_cursor, x1);
  EXPECT_EQ(ctx().prev_node, c);  // the owner whose value led to it
  EXPECT_EQ(XMLGETCHILD(tree_, c, "x"), x1);
  EXPECT_EQ(XMLGETCHILD(tree_, x1, "x"), 0u);  // never the start node, nothing follows it
  EXPECT_EQ(XMLGETCHILD(tree_, x2, "x"), 0u);
  EXPECT_EQ(XMLGETCHILD(tree_, b, "x"), x4);
  // The walk passes a, c, x1, x2 and x3 before it reaches b, so prev_node ends at x3.
  EXPECT_EQ(XMLGETCHILD(tree_, 0, "b"), b);
  EXPECT_EQ(ctx().prev_node, x3);  // the sibling whose next led to it
}

TEST_F(Navigation, GetChildWhoseSubtreeLacksTheNameGivesAFollowingSiblingOrItsDescendant) {
  const uint32_t root = make_root();
  const uint32_t a = element(root, "a");
  element(a, "y");
  const uint32_t b = element(root, "b");
  const uint32_t t = element(b, "t");
  EXPECT_EQ(XMLGETCHILD(tree_, a, "b"), b);
  // a's subtree holds only y, so the walk goes on to the sibling b and down into it. A result is
  // thus not necessarily below the start node.
  EXPECT_EQ(XMLGETCHILD(tree_, a, "t"), t);
  EXPECT_EQ(XMLGETCHILD(tree_, b, "y"), 0u);  // it never goes up
}

TEST_F(Navigation, GetChildNeverReturnsDataAndNeverDescendsIntoIt) {
  const uint32_t root = make_root();
  const uint32_t a = element(root, "a");
  data(a, "b", "1");
  data(a, "c", "<x/>", QUILLMAR_CDATA);
  EXPECT_EQ(XMLGETCHILD(tree_, a, "b"), 0u);
  EXPECT_EQ(XMLGETCHILD(tree_, a, "c"), 0u);
  // Starting at the root, the walk does go down into a, but passes over the DATA nodes there as
  // well.
  EXPECT_EQ(XMLGETCHILD(tree_, 0, "b"), 0u);
}

TEST_F(Navigation, ChildElementPassesOverAttributesAndDataAndFallsBackToTheNextSibling) {
  const uint32_t root = make_root();
  const uint32_t a = element(root, "a");
  attribute(a, "p", "1");
  data(a, "d", "2");
  const uint32_t e = element(a, "e");
  const uint32_t only_data = element(root, "f");
  data(only_data, "d", "3");
  const uint32_t g = element(root, "g");

  EXPECT_EQ(XMLCHILDELEMENT(tree_, 0), a);
  // The attribute p and the data d are skipped on the way to e.
  EXPECT_EQ(XMLCHILDELEMENT(tree_, a), e);
  EXPECT_EQ(ctx().node_cursor, e);
  // A nonzero result does not prove that the start has a child element: f holds only data, so its
  // sibling g is given. A caller that needs a true child must tell the two apart.
  EXPECT_EQ(XMLCHILDELEMENT(tree_, only_data), g);  // no child element: the next sibling one
  EXPECT_EQ(XMLCHILDELEMENT(tree_, g), 0u);
  EXPECT_EQ(ctx().node_cursor, 0u);
  // a has the child element e, but this call looks only along the siblings.
  EXPECT_EQ(XMLNEXTELEMENT(tree_, a), only_data);
  EXPECT_EQ(XMLNEXTELEMENT(tree_, e), 0u);
  EXPECT_EQ(XMLNEXTELEMENT(tree_, g), 0u);
}

TEST_F(Navigation, TheRootOfALoadedTreeWithoutChildElementsGivesNothing) {
  const uint32_t root = make_root();
  attribute(root, "p", "1");
  data(root, "d", "2");
  // With no child element the search falls back to the root's next, which is now 0xFFFFFFFF and
  // must count as the end of the chain.
  mark_loaded_root();
  EXPECT_EQ(XMLCHILDELEMENT(tree_, 0), 0u);
  EXPECT_EQ(XMLNEXTELEMENT(tree_, 0), 0u);
  // The root given by its own offset behaves as it does when given as 0.
  EXPECT_EQ(XMLNEXTELEMENT(tree_, root), 0u);
}

TEST_F(Navigation, UnknownNamesAndStartsThatAreNoElementGiveZero) {
  const uint32_t root = make_root();
  const uint32_t a = element(root, "a");
  const uint32_t d = data(root, "d", "x");
  const uint32_t p = attribute(a, "p", "v");
  // A second a gives the searches below something to find if "A" were matched without regard to
  // case.
  element(root, "a");
  const std::string long_name(129, 'a');
  // A name the tree has never held, one that differs only in case, and one a byte over the 128
  // allowed.
  for (const char* name : {"never", "A", long_name.c_str()}) {
    SCOPED_TRACE(name);
    // An arbitrary mark, set again before each call, so that the 0 seen afterwards must come from
    // that call.
    ctx().node_cursor = 99;
    EXPECT_EQ(XMLGETELEMENT(tree_, a, name), 0u);
    EXPECT_EQ(ctx().node_cursor, 0u);
    ctx().node_cursor = 99;
    EXPECT_EQ(XMLGETCHILD(tree_, 0, name), 0u);
    EXPECT_EQ(ctx().node_cursor, 0u);
  }
  // A DATA node, an ATTRIBUTE node, the offset just past the last record, and the end mark.
  for (uint32_t start : {d, p, tree().next_node, 0xFFFFFFFFu}) {
    SCOPED_TRACE(start);
    EXPECT_EQ(XMLGETELEMENT(tree_, start, "a"), 0u);
    EXPECT_EQ(XMLGETCHILD(tree_, start, "a"), 0u);
    EXPECT_EQ(XMLCHILDELEMENT(tree_, start), 0u);
    EXPECT_EQ(XMLNEXTELEMENT(tree_, start), 0u);
    EXPECT_EQ(ctx().node_cursor, 0u);
  }
}

TEST_F(Navigation, ATreeWithoutNodesAndABadHandleFindNothing) {
  // Without any node there is no root for the start 0 to stand for.
  EXPECT_EQ(XMLGETCHILD(tree_, 0, "root"), 0u);
  EXPECT_EQ(XMLCHILDELEMENT(tree_, 0), 0u);
  make_root();
  element(1, "a");
  ctx().node_cursor = 77;
  // 0 and a number next to the real handle; neither names an open tree.
  for (uint32_t bad : {0u, tree_ + 1}) {
    EXPECT_EQ(XMLGETCHILD(bad, 0, "a"), 0u);
    EXPECT_EQ(XMLCHILDELEMENT(bad, 0), 0u);
    EXPECT_EQ(XMLNEXTELEMENT(bad, 0), 0u);
    EXPECT_EQ(XMLGETELEMENT(bad, 0, "a"), 0u);
  }
  EXPECT_EQ(ctx().node_cursor, 77u);  // a refused handle changes nothing
  EXPECT_EQ(ctx().current_tree, tree_);
}

TEST_F(Navigation, CallsOnTwoTreesInterleaveFreely) {
  const uint32_t root = make_root();
  const uint32_t a1 = element(root, "a");
  uint16_t heap2;
  const uint32_t other = XMLCREATE(&heap2);
  ASSERT_NE(other, 0u);
  XMLINSCHILDELMNT(other, 0, QUILLMAR_ELEMENT, 0, "top", nullptr);
  const uint32_t z = XMLADDCHILDELMNT(other, 0, QUILLMAR_ELEMENT, 0, "z", nullptr);
  const uint32_t a2 = XMLADDCHILDELMNT(other, 0, QUILLMAR_ELEMENT, 0, "a", nullptr);
  EXPECT_EQ(XMLGETCHILD(tree_, 0, "a"), a1);
  EXPECT_EQ(XMLGETCHILD(other, 0, "a"), a2);
  // The name is looked up among the names of the tree passed in, not those of the tree used last.
  EXPECT_EQ(XMLGETCHILD(tree_, 0, "z"), 0u);  // a name only the other tree has
  EXPECT_EQ(XMLCHILDELEMENT(other, 0), z);
  // a1 and z are both the second record of their tree, so both are at offset 12. The same start
  // gives 0 here and a2 in the next call, so the handle alone decides which tree is read.
  EXPECT_EQ(XMLNEXTELEMENT(tree_, a1), 0u);
  EXPECT_EQ(XMLNEXTELEMENT(other, z), a2);
  XMLCLOSETREE(other);
}

}  // namespace
