// XMLGETELEMENTNAME, XMLGETATTRIB, XMLGETELTDATA and XMLGETNEXTELTDATA: what
// each scan examines, the names compared before types, and the continuation
// held in node_buf and lookup_slot.
#include "test_navigation_tree.h"

namespace {

using qm::ctx;

class DataAccess : public qmtest::TreeFixture {
 protected:
  std::string attrib(uint32_t node, const char* name) {
    const uint32_t at = XMLGETATTRIB(tree_, node, name);
    return at == 0 ? "<none>" : text(at);
  }
  std::string eltdata(uint32_t node, const char* name) {
    const uint32_t at = XMLGETELTDATA(tree_, node, name);
    return at == 0 ? "<none>" : text(at);
  }
  std::string next_data() {
    const uint32_t at = XMLGETNEXTELTDATA(tree_);
    return at == 0 ? "<none>" : text(at);
  }
};

TEST_F(DataAccess, ElementNameIsCopiedWithItsNulOnlyForElements) {
  const uint32_t root = make_root();
  const uint32_t empty = element(root, "window");
  const uint32_t d = data(root, "title", "main");
  const uint32_t p = attribute(empty, "width", "80");
  char out[130];
  std::memset(out, 'x', sizeof out);
  // The result counts the closing NUL: "window" has 6 bytes and gives 7. The same number is left
  // in node_cursor, and a refusal sets both to 0.
  EXPECT_EQ(XMLGETELEMENTNAME(tree_, empty, out), 7u);
  EXPECT_STREQ(out, "window");
  EXPECT_EQ(ctx().node_cursor, 7u);
  EXPECT_EQ(XMLGETELEMENTNAME(tree_, 0, out), 0u);  // node 0 is no node here, not the root
  EXPECT_EQ(XMLGETELEMENTNAME(tree_, root, out), 5u);
  std::memset(out, 'x', sizeof out);
  // These are a data node, an attribute, zero, the first offset not yet in use and the largest
  // possible offset. The out buffer is filled again before the loop so that a single byte written
  // by a refused call would show.
  for (uint32_t node : {d, p, 0u, tree().next_node, 0xFFFFFFFFu}) {
    EXPECT_EQ(XMLGETELEMENTNAME(tree_, node, out), 0u) << node;
    EXPECT_EQ(ctx().node_cursor, 0u);
  }
  EXPECT_EQ(out[0], 'x');  // untouched
  EXPECT_EQ(XMLGETELEMENTNAME(tree_, root, nullptr), 0u);
}

TEST_F(DataAccess, NamesOf128BytesComeBackWholeAnd129AreRefused) {
  const uint32_t root = make_root();
  const std::string longest(128, 'n');
  const uint32_t e = element(root, longest.c_str());
  ASSERT_NE(e, 0u);
  // 129 bytes hold the longest name with its NUL. The 8 behind them are there to show a write past
  // the end, so out[129] must still be 'x'.
  char out[129 + 8];
  std::memset(out, 'x', sizeof out);
  EXPECT_EQ(XMLGETELEMENTNAME(tree_, e, out), 129u);
  EXPECT_EQ(std::string(out), longest);
  EXPECT_EQ(out[129], 'x');

  const std::string too_long(129, 'n');
  // Both counts are taken before the refused calls and compared after them: a name that is too
  // long must neither enter the name table nor leave a record behind.
  const uint32_t names = qm::names_count();
  const uint32_t next_node = tree().next_node;
  EXPECT_EQ(element(root, too_long.c_str()), 0u);
  EXPECT_EQ(data(root, too_long.c_str(), "v"), 0u);
  EXPECT_EQ(attribute(root, too_long.c_str(), "v"), 0u);
  EXPECT_EQ(XMLGETATTRIB(tree_, root, too_long.c_str()), 0u);
  EXPECT_EQ(XMLGETELTDATA(tree_, root, too_long.c_str()), 0u);
  EXPECT_EQ(XMLDELELEMENTS(tree_, root, too_long.c_str()), 0u);
  EXPECT_EQ(qm::names_count(), names);
  EXPECT_EQ(tree().next_node, next_node);
}

TEST_F(DataAccess, GetAttribScansTheLeadingAttributesAndTheFirstNodeAfterThem) {
  const uint32_t root = make_root();
  const uint32_t bp = element(root, "bp");
  attribute(bp, "p", "1");
  attribute(bp, "q", "2");
  const uint32_t c = data(bp, "c", "child");
  // The chain is p, q, c, late. A search for "late" passes p and q, compares c as the first node
  // that is no attribute, and ends there.
  attribute(bp, "late", "3");  // behind a child: outside the scan
  EXPECT_EQ(attrib(bp, "q"), "2");
  EXPECT_EQ(attrib(bp, "p"), "1");
  EXPECT_EQ(attrib(bp, "late"), "<none>");
  EXPECT_EQ(attrib(bp, "c"), "child");  // the name is compared before the type
  EXPECT_EQ(ctx().node_cursor, c);
  EXPECT_EQ(attrib(bp, "nowhere"), "<none>");
}

// An ELEMENT's value is the offset of its first node, not a text: a finder
// whose name an element bears stops there with nothing, the element left in
// node_cursor and node_buf as any node examined last.
TEST_F(DataAccess, AnElementBearingTheNameGivesNoText) {
  const uint32_t root = make_root();
  const uint32_t c = element(root, "c");  // <c><opts x="1"/></c>
  const uint32_t opts = element(c, "opts");
  attribute(opts, "x", "1");
  const uint32_t w = element(root, "w");  // <w p="1"><inner><deep/></inner></w>
  attribute(w, "p", "1");
  const uint32_t inner = element(w, "inner");
  element(inner, "deep");
  const uint32_t ws = element(root, "ws");  // <ws><x>1</x><x><y/></x><x>2</x></ws>
  data(ws, "x", "1");
  // An element named x is placed between two data nodes named x, so the continued scan meets a
  // match of the wrong kind in the middle.
  const uint32_t x_element = XMLADDCHILDELMNT(tree_, ws, QUILLMAR_ELEMENT, 0, "x", nullptr);
  element(x_element, "y");
  data(ws, "x", "2");
  ASSERT_EQ(chain(ws), "x=1 x x=2");

  struct Case {
    uint32_t (*finder)(uint32_t, uint32_t, const char*);
    uint32_t node;
    const char* name;
    uint32_t matched;
  };
  // In c the element is the first node of the chain; in w an attribute comes before it. Both
  // finders have to stop at it either way.
  for (const Case& k : {Case{XMLGETATTRIB, c, "opts", opts}, Case{XMLGETELTDATA, c, "opts", opts},
                        Case{XMLGETATTRIB, w, "inner", inner}, Case{XMLGETELTDATA, w, "inner", inner}}) {
    SCOPED_TRACE(k.name);
    ASSERT_NE(record(k.matched).value, 0u);  // what the finder used to hand out as a text offset
    // A stale value is planted so that the 0 read after the call proves the finder cleared
    // text_cursor.
    ctx().text_cursor = 99;
    EXPECT_EQ(k.finder(tree_, k.node, k.name), 0u);
    EXPECT_EQ(ctx().text_cursor, 0u);
    EXPECT_EQ(ctx().node_cursor, k.matched);
  }

  // XMLGETNEXTELTDATA stops at such an element too, and goes on after it.
  EXPECT_EQ(eltdata(ws, "x"), "1");
  EXPECT_EQ(XMLGETNEXTELTDATA(tree_), 0u);
  EXPECT_EQ(ctx().node_cursor, x_element);
  EXPECT_EQ(next_data(), "2");
}

TEST_F(DataAccess, GetAttribWithNodeZeroStartsFromTheCurrentPosition) {
  const uint32_t root = make_root();
  const uint32_t window = element(root, "window");
  attribute(window, "width", "80");
  attribute(window, "height", "25");
  // A successful lookup leaves node_cursor on the node found, and a finder called with node 0
  // begins there. A failed lookup leaves 0, so the next call with node 0 has no place to start and
  // gives 0 as well.
  ASSERT_EQ(XMLGETCHILD(tree_, 0, "window"), window);
  EXPECT_EQ(attrib(0, "height"), "25");
  EXPECT_EQ(XMLGETCHILD(tree_, 0, "nothing"), 0u);  // unknown name: node_cursor 0
  EXPECT_EQ(XMLGETATTRIB(tree_, 0, "width"), 0u);
  ASSERT_EQ(XMLCHILDELEMENT(tree_, 0), window);
  EXPECT_EQ(attrib(0, "width"), "80");
  EXPECT_EQ(ctx().text_cursor, XMLGETATTRIB(tree_, window, "width"));
}

TEST_F(DataAccess, EmptyValuesAreFoundLikeOthers) {
  const uint32_t root = make_root();
  data(root, "blank", "");
  const uint32_t e = element(root, "e");
  attribute(e, "empty", "");
  const uint32_t at = XMLGETATTRIB(tree_, e, "empty");
  // An offset other than 0 means the attribute exists. The first four bytes at that offset hold
  // the length of the text, and for an empty value that length is 0.
  ASSERT_NE(at, 0u);
  uint32_t length = 99;
  ASSERT_EQ(quillmar_heap_read(heap_, at, 4, &length), 0u);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(eltdata(root, "blank"), "");
}

TEST_F(DataAccess, GetEltDataPassesOverAttributesAndDataAndStopsAfterTheFirstChildElement) {
  const uint32_t root = make_root();
  const uint32_t w = element(root, "watch");
  attribute(w, "expr", "attr-first");
  data(w, "a", "1");
  data(w, "b", "2");
  data(w, "expr", "data-second");
  element(w, "child");
  data(w, "after", "3");
  EXPECT_EQ(chain(w), "@expr=attr-first a=1 b=2 expr=data-second child after=3");
  EXPECT_EQ(eltdata(w, "b"), "2");
  EXPECT_EQ(eltdata(w, "expr"), "attr-first");  // the attribute of the name comes first
  // The scan passes the attribute and three data nodes, examines "child" and ends there, so
  // "after" is out of reach though it stands in the same chain.
  EXPECT_EQ(eltdata(w, "after"), "<none>");
  EXPECT_EQ(eltdata(w, "nothing"), "<none>");
}

TEST_F(DataAccess, RepeatedDataIsReadOnWithGetNextEltData) {
  const uint32_t root = make_root();
  const uint32_t ws = element(root, "watches");
  data(ws, "watch", "i");
  // CDATA counts as data in these scans, so the plain and the CDATA nodes of one name are read as
  // one sequence.
  data(ws, "watch", "j", QUILLMAR_CDATA);
  data(ws, "watch", "i+j");
  EXPECT_EQ(eltdata(ws, "watch"), "i");
  EXPECT_EQ(next_data(), "j");
  EXPECT_EQ(next_data(), "i+j");
  EXPECT_EQ(next_data(), "<none>");
  // A finished scan stays finished: calling again gives nothing and does not start over from the
  // first node.
  EXPECT_EQ(next_data(), "<none>");
}

TEST_F(DataAccess, GetNextEltDataPassesOverDataOfOtherNamesAndStopsAtOtherNodes) {
  const uint32_t root = make_root();
  const uint32_t e = element(root, "e");
  data(e, "x", "x1");
  data(e, "y", "y1");
  data(e, "x", "x2");
  EXPECT_EQ(chain(e), "x=x1 y=y1 x=x2");
  EXPECT_EQ(eltdata(e, "x"), "x1");
  // The scan steps over y, which is data of another name, to reach the second x.
  EXPECT_EQ(next_data(), "x2");

  const uint32_t f = element(root, "f");
  data(f, "x", "x1");
  element(f, "stop");
  data(f, "x", "x2");
  EXPECT_EQ(eltdata(f, "x"), "x1");
  EXPECT_EQ(next_data(), "<none>");  // a node of another name that is no DATA ends it
  EXPECT_EQ(next_data(), "x2");      // and the next call goes on after it
}

TEST_F(DataAccess, StepsAndNamesBetweenCallsKeepTheScanOtherLookupsMoveIt) {
  const uint32_t root = make_root();
  const uint32_t ws = element(root, "ws");
  data(ws, "w", "1");
  data(ws, "w", "2");
  data(ws, "w", "3");
  char name[129];
  EXPECT_EQ(eltdata(ws, "w"), "1");
  // None of the four calls from here to XMLTRAVERSE may disturb the place or the name of the scan,
  // so the next read still gives "2". A caller can therefore walk and print while reading repeated
  // data.
  XMLCHILDELEMENT(tree_, 0);
  XMLNEXTELEMENT(tree_, ws);
  XMLGETELEMENTNAME(tree_, ws, name);
  XMLTRAVERSE(tree_);
  EXPECT_EQ(next_data(), "2");
  XMLGETATTRIB(tree_, ws, "other");  // an unknown name: lookup_slot moves, node_buf stays
  EXPECT_EQ(next_data(), "<none>");
}

TEST_F(DataAccess, GetNextEltDataRefusesAnotherTreeAndKeepsTheCurrentOne) {
  const uint32_t root = make_root();
  const uint32_t ws = element(root, "ws");
  data(ws, "w", "1");
  data(ws, "w", "2");
  uint16_t heap2;
  const uint32_t other = XMLCREATE(&heap2);
  XMLINSCHILDELMNT(other, 0, QUILLMAR_ELEMENT, 0, "top", nullptr);
  // This lookup makes tree_ the current tree again after the second tree was built, and starts the
  // scan that the refused calls below must not disturb.
  EXPECT_EQ(eltdata(ws, "w"), "1");
  // The scan belongs to the current tree, so another handle is refused. Switching trees here would
  // lose the place, and the last read could not give "2".
  EXPECT_EQ(XMLGETNEXTELTDATA(other), 0u);
  EXPECT_EQ(ctx().current_tree, tree_);
  EXPECT_EQ(XMLGETNEXTELTDATA(0), 0u);
  EXPECT_EQ(next_data(), "2");
  XMLCLOSETREE(other);
}

TEST_F(DataAccess, StartsThatAreNoElementOrHaveNoChainGiveZero) {
  const uint32_t root = make_root();
  const uint32_t empty = element(root, "empty");
  const uint32_t d = data(root, "d", "v");
  // An element without a chain, a data node, the first unused offset and the largest offset are
  // tried. The name "d" does exist in the tree, so the zeros come from the starting node and not
  // from an unknown name.
  for (uint32_t node : {empty, d, tree().next_node, 0xFFFFFFFFu}) {
    SCOPED_TRACE(node);
    EXPECT_EQ(XMLGETATTRIB(tree_, node, "d"), 0u);
    EXPECT_EQ(XMLGETELTDATA(tree_, node, "d"), 0u);
    EXPECT_EQ(ctx().text_cursor, 0u);
  }
  EXPECT_EQ(XMLGETATTRIB(0, root, "d"), 0u);
  EXPECT_EQ(XMLGETELTDATA(tree_ + 1, root, "d"), 0u);
}

}  // namespace
