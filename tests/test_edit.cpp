// XMLADDATTRIBUTE, XMLADDCHILDELMNT, XMLINSCHILDELMNT and XMLDELELEMENTS:
// where new nodes go, what a deletion unlinks, and what a refused call
// leaves behind.
#include <vector>

#include "platform/faults.h"
#include "platform/heap.h"
#include "test_navigation_tree.h"

namespace {

using qm::ctx;

class Editing : public qmtest::TreeFixture {
 protected:
  uint32_t insert(uint32_t parent, const char* name, uint8_t type = QUILLMAR_ELEMENT, const std::string& text = "") {
    return XMLINSCHILDELMNT(tree_, parent, type, static_cast<uint32_t>(text.size()), name, text.data());
  }
  // next_node, next_text and the number of names, to see that nothing but
  // the name table changed.
  struct Extent {
    uint32_t next_node, next_text, names;
    bool operator==(const Extent&) const = default;
  };
  Extent extent() {
    qm::select_tree(tree_);
    return {tree().next_node, tree().next_text, qm::names_count()};
  }
};

TEST_F(Editing, TheFirstNodeOfANewTreeIsTheRootAtOffsetOne) {
  EXPECT_EQ(XMLINSCHILDELMNT(tree_, 0, QUILLMAR_ELEMENT, 0, "state", nullptr), 1u);
  qm::NodeRecord r = record(1);
  EXPECT_EQ(r.value, 0u);
  EXPECT_EQ(r.next, 0u);
  EXPECT_EQ(r.type, qm::kElement);
  EXPECT_EQ(tree().next_node, 12u);

  uint16_t heap2;
  const uint32_t other = XMLCREATE(&heap2);
  EXPECT_EQ(XMLADDCHILDELMNT(other, 0, QUILLMAR_DATA, 3, "top", "abc"), 1u);
  EXPECT_EQ(qm::tree_of(other)->next_text, 1u);  // the first node gets no text entry
  XMLCLOSETREE(other);
}

TEST_F(Editing, ElementsOfOneNameStayTogetherDataDoesNot) {
  const uint32_t root = make_root();
  element(root, "b");
  element(root, "c");
  element(root, "b");
  EXPECT_EQ(chain(root), "b b c");
  const uint32_t d = element(root, "d");
  data(d, "x", "1");
  data(d, "y", "2");
  data(d, "x", "3");
  EXPECT_EQ(chain(d), "x=1 y=2 x=3");
}

TEST_F(Editing, AChildJoinsAnElementOfItsNameFoundBelowTheParent) {
  const uint32_t root = make_root();
  const uint32_t a = element(root, "a");
  const uint32_t c = element(a, "c");
  element(c, "b");
  element(c, "z");
  element(a, "b");  // goes into c's chain, right behind c's b
  EXPECT_EQ(chain(a), "c");
  EXPECT_EQ(chain(c), "b b z");
  insert(a, "b");
  EXPECT_EQ(chain(c), "b b b z");
}

TEST_F(Editing, InsertGoesBehindTheAttributesAheadOfTheChildren) {
  const uint32_t root = make_root();
  const uint32_t e = element(root, "e");
  attribute(e, "p", "1");
  attribute(e, "q", "2");
  element(e, "c1");
  element(e, "c2");
  const uint32_t n = insert(e, "n");
  EXPECT_EQ(chain(e), "@p=1 @q=2 n c1 c2");
  EXPECT_EQ(record(n).type, qm::kElement);

  const uint32_t f = element(root, "f");  // no attributes
  const uint32_t c1 = element(f, "c1x");
  const uint32_t f_next = record(f).next;
  const uint32_t m = insert(f, "m", QUILLMAR_DATA, "text");
  EXPECT_EQ(record(f).value, m);
  EXPECT_EQ(record(m).next, c1);
  EXPECT_EQ(record(f).next, f_next);
  EXPECT_EQ(chain(f), "m=text c1x");

  const uint32_t g = element(root, "g");
  insert(g, "only");
  EXPECT_EQ(chain(g), "only");
  const uint32_t h = element(root, "h");
  attribute(h, "p", "1");
  insert(h, "after", QUILLMAR_CDATA, "x");
  EXPECT_EQ(chain(h), "@p=1 after!x");
}

TEST_F(Editing, TextEntriesGoAtNextTextAndElementsTakeNone) {
  const uint32_t root = make_root();
  const uint32_t before = tree().next_text;
  const uint32_t d = data(root, "d", "12345");
  EXPECT_EQ(record(d).value, before);
  EXPECT_EQ(tree().next_text, before + 9);
  EXPECT_EQ(XMLGETELTDATA(tree_, root, "d"), before);

  const uint32_t text_before = tree().next_text;
  const char unread = 0;
  const uint32_t e = XMLADDCHILDELMNT(tree_, root, QUILLMAR_ELEMENT, 0xFFFFFFFFu, "e", &unread);
  const uint32_t i = XMLINSCHILDELMNT(tree_, root, QUILLMAR_ELEMENT, 0x7FFFFFFFu, "i", nullptr);
  EXPECT_NE(e, 0u);
  EXPECT_NE(i, 0u);
  EXPECT_EQ(record(e).value, 0u);
  EXPECT_EQ(tree().next_text, text_before);

  // Any other type byte is stored as given, with a text entry.
  const uint32_t odd = data(root, "odd", "v", 9);
  EXPECT_EQ(record(odd).type, 9);
  EXPECT_EQ(text(record(odd).value), "v");
}

TEST_F(Editing, LengthsThatCannotBeStoredAddNothingAndAllocateNothing) {
  const uint32_t root = make_root();
  data(root, "d", "x");
  const char small[8] = {};
  const qm::Heap* text_heap = qm::heap_get(heap_);
  const size_t capacity = text_heap->capacity;
  const uint32_t just_too_long = 0xFFFFFFFFu - 4 - tree().next_text + 1;  // one byte past 2^32 - 1
  // 2^31 and more: a negative count from a host; the text heap would hold them.
  for (uint32_t length : {0xFFFFFFFFu, 0xFFFFFFFBu, just_too_long, 0xFFFFFFF0u, 0x80000000u}) {
    SCOPED_TRACE(length);
    Extent before = extent();
    EXPECT_EQ(XMLADDCHILDELMNT(tree_, root, QUILLMAR_DATA, length, "n1", small), 0u);
    EXPECT_EQ(XMLINSCHILDELMNT(tree_, root, QUILLMAR_CDATA, length, "n2", small), 0u);
    EXPECT_EQ(XMLADDATTRIBUTE(tree_, root, length, "n3", small), 0u);
    before.names = extent().names;  // the names are entered all the same
    EXPECT_EQ(extent(), before);
    EXPECT_EQ(chain(root), "d=x");
  }
  EXPECT_EQ(text_heap->capacity, capacity);
  EXPECT_NE(slot_of("n1"), 0);
  EXPECT_EQ(XMLADDATTRIBUTE(tree_, root, 4, "n4", nullptr), 0u);  // no bytes to copy from
}

TEST_F(Editing, ARecordOrTextThatCannotBeStoredLeavesTheTreeAsItWas) {
  const uint32_t root = make_root();
  const qm::Heap* nodes = qm::heap_get(tree().node_heap);
  while (tree().next_node + qm::kRecordSize <= nodes->capacity) element(root, "d");
  const std::string before = chain(root);
  const Extent at_start = extent();

  qm::fault_arm(qm::Fault::kHeapGrow, 1);  // the node heap cannot grow for the record
  EXPECT_EQ(element(root, "e"), 0u);
  qm::fault_disarm_all();
  ASSERT_EQ(chain(root), before);
  EXPECT_EQ(extent().next_node, at_start.next_node);

  const std::string big(3 * 4096, 't');
  qm::fault_arm(qm::Fault::kHeapGrow, 2);  // the node heap grows for the record, the text heap cannot
  EXPECT_EQ(data(root, "big", big), 0u);
  qm::fault_arm(qm::Fault::kHeapGrow, 1);  // the node heap has room now: only the text heap grows
  EXPECT_EQ(attribute(root, "big", big), 0u);
  qm::fault_disarm_all();
  EXPECT_EQ(chain(root), before);
  EXPECT_EQ(extent().next_node, at_start.next_node);
  EXPECT_EQ(extent().next_text, at_start.next_text);
  EXPECT_EQ(record(at_start.next_node - qm::kRecordSize).next, 0u);  // no link to where nothing was stored

  EXPECT_EQ(element(root, "e"), at_start.next_node);  // the record nothing linked to is taken over
  EXPECT_EQ(chain(root), before + " e");
}

TEST_F(Editing, AddAttributeAppendsBehindEverythingAndRefusesNoElement) {
  const uint32_t root = make_root();
  const uint32_t bp = element(root, "bp");
  const uint32_t first = attribute(bp, "line", "12");
  EXPECT_EQ(record(bp).value, first);
  EXPECT_EQ(ctx().node_cursor, first);
  EXPECT_EQ(ctx().node_buf.type, qm::kAttribute);
  attribute(bp, "line", "13");  // no test for the name: the first stays the one found
  EXPECT_EQ(XMLGETATTRIB(tree_, bp, "line"), record(first).value);
  element(bp, "cond");
  attribute(bp, "late", "1");
  EXPECT_EQ(chain(bp), "@line=12 @line=13 cond @late=1");
  EXPECT_EQ(XMLGETATTRIB(tree_, bp, "late"), 0u);

  // A data element takes attributes now (beside its record); an attribute takes none.
  const uint32_t d = data(root, "d", "v");
  const uint32_t on_data = attribute(d, "k", "1");
  EXPECT_NE(on_data, 0u);
  EXPECT_EQ(XMLGETATTRIB(tree_, d, "k"), record(on_data).value);
  for (uint32_t node : {0u, on_data, tree().next_node, 0xFFFFFFFFu}) {
    SCOPED_TRACE(node);
    const Extent before = extent();
    EXPECT_EQ(XMLADDATTRIBUTE(tree_, node, 1, node == 0 ? "zero" : "other", "v"), 0u);
    EXPECT_EQ(ctx().node_cursor, 0u);
    EXPECT_EQ(extent().next_node, before.next_node);
    EXPECT_EQ(extent().next_text, before.next_text);
  }
  EXPECT_NE(slot_of("zero"), 0);  // entered before the node was looked at
}

TEST_F(Editing, AChildOfANodeThatIsNoElementIsRefusedButItsNameIsEntered) {
  const uint32_t root = make_root();
  const uint32_t d = data(root, "d", "v");
  const Extent before = extent();
  EXPECT_EQ(XMLADDCHILDELMNT(tree_, d, QUILLMAR_ELEMENT, 0, "kid", nullptr), 0u);
  EXPECT_EQ(XMLINSCHILDELMNT(tree_, d, QUILLMAR_DATA, 1, "kid2", "x"), 0u);
  EXPECT_EQ(XMLINSCHILDELMNT(tree_, 0xFFFFFFFFu, QUILLMAR_DATA, 1, "kid2", "x"), 0u);
  EXPECT_EQ(extent().next_node, before.next_node);
  EXPECT_EQ(extent().next_text, before.next_text);
  EXPECT_EQ(extent().names, before.names + 2);
  EXPECT_EQ(XMLADDCHILDELMNT(0, 0, QUILLMAR_ELEMENT, 0, "kid3", nullptr), 0u);
  EXPECT_EQ(slot_of("kid3"), 0);  // a refused handle enters nothing
}

// A node without a name cannot be written back ("</>" loads as nothing):
// an empty name is refused before it is entered.
TEST_F(Editing, EmptyNamesAreRefusedAndEnterNothing) {
  Extent before = extent();
  EXPECT_EQ(XMLINSCHILDELMNT(tree_, 0, QUILLMAR_ELEMENT, 0, "", nullptr), 0u);
  EXPECT_EQ(XMLADDCHILDELMNT(tree_, 0, QUILLMAR_ELEMENT, 0, "", nullptr), 0u);
  EXPECT_EQ(extent(), before);
  const uint32_t root = make_root();
  data(root, "d", "x");
  before = extent();
  EXPECT_EQ(XMLADDCHILDELMNT(tree_, root, QUILLMAR_DATA, 1, "", "x"), 0u);
  EXPECT_EQ(XMLINSCHILDELMNT(tree_, root, QUILLMAR_ELEMENT, 0, "", nullptr), 0u);
  EXPECT_EQ(XMLADDATTRIBUTE(tree_, root, 1, "", "x"), 0u);
  EXPECT_EQ(extent(), before);
  EXPECT_EQ(chain(root), "d=x");
}

TEST_F(Editing, AStartAtNextNodeMakesANodeThatNothingLinksTo) {
  const uint32_t root = make_root();
  element(root, "a");
  const uint32_t loose = tree().next_node;
  EXPECT_EQ(XMLINSCHILDELMNT(tree_, loose, QUILLMAR_ELEMENT, 0, "loose", nullptr), loose);
  EXPECT_EQ(chain(root), "a");
  EXPECT_EQ(element(loose, "kid"), loose + 11);  // and it can be built on
  EXPECT_EQ(chain(loose), "kid");
}

TEST_F(Editing, DeletionRemovesOneRunAtATime) {
  const uint32_t a = make_root("a");
  const uint32_t b1 = element(a, "b");
  const uint32_t b2 = element(a, "b");
  const uint32_t c = element(a, "c");
  // The editing entries would put a third b beside the others: make it
  // unlinked and link it behind c by hand.
  const uint32_t b3 = XMLINSCHILDELMNT(tree_, tree().next_node, QUILLMAR_ELEMENT, 0, "b", nullptr);
  qm::NodeRecord rc = record(c);
  rc.next = b3;
  poke(c, rc);
  ASSERT_EQ(chain(a), "b b c b");

  const Extent before = extent();
  EXPECT_EQ(XMLDELELEMENTS(tree_, a, "b"), c);
  EXPECT_EQ(record(a).value, c);
  EXPECT_EQ(ctx().node_cursor, c);
  EXPECT_EQ(XMLDELELEMENTS(tree_, a, "b"), 0u);
  EXPECT_EQ(record(c).next, 0u);
  EXPECT_EQ(chain(a), "c");
  EXPECT_EQ(XMLDELELEMENTS(tree_, a, "b"), 0u);
  EXPECT_EQ(chain(a), "c");
  EXPECT_EQ(extent(), before);
  // The removed records are still there, with their own links.
  EXPECT_EQ(record(b1).next, b2);
  EXPECT_EQ(record(b2).next, c);
  EXPECT_EQ(record(b3).name_slot, slot_of("b"));
  EXPECT_EQ(XMLGETCHILD(tree_, a, "b"), 0u);  // nothing reachable leads to them
}

TEST_F(Editing, DeletionRelinksWhateverLedToTheRun) {
  const uint32_t root = make_root();
  const uint32_t e = element(root, "e");
  attribute(e, "p", "1");
  const uint32_t d = data(e, "d", "2");
  element(e, "gone");
  data(e, "gone", "data of the run");
  const uint32_t keep = element(e, "keep");
  element(e, "gone");  // joins the run above, behind the DATA of its name
  ASSERT_EQ(chain(e), "@p=1 d=2 gone gone=data of the run gone keep");
  EXPECT_EQ(XMLDELELEMENTS(tree_, e, "gone"), keep);
  EXPECT_EQ(record(d).next, keep);  // a DATA predecessor
  EXPECT_EQ(chain(e), "@p=1 d=2 keep");

  const uint32_t f = element(root, "f");  // follows e: e is the predecessor by its next
  EXPECT_EQ(XMLDELELEMENTS(tree_, root, "f"), 0u);
  EXPECT_EQ(record(e).next, 0u);
  EXPECT_EQ(chain(root), "e");
  (void)f;

  const uint32_t g = element(root, "g");
  const uint32_t inner = element(g, "inner");
  element(inner, "deep");
  EXPECT_EQ(XMLDELELEMENTS(tree_, root, "deep"), 0u);  // found below a child: its owner's value
  EXPECT_EQ(record(inner).value, 0u);
}

TEST_F(Editing, DeletionFindsOnlyElementsBelowTheStart) {
  const uint32_t root = make_root();
  const uint32_t e = element(root, "e");
  data(e, "d", "1");
  data(e, "d", "2");
  element(root, "later");
  const Extent before = extent();
  const std::string chain_before = chain(e);
  for (const char* name : {"d", "never", "later", "e"}) {
    SCOPED_TRACE(name);
    ctx().node_cursor = 5;
    EXPECT_EQ(XMLDELELEMENTS(tree_, e, name), 0u);
    EXPECT_EQ(ctx().node_cursor, 0u);
    EXPECT_EQ(chain(e), chain_before);
  }
  EXPECT_EQ(XMLDELELEMENTS(tree_, record(e).value, "d"), 0u);  // a DATA start
  EXPECT_EQ(extent(), before);
  EXPECT_EQ(chain(root), "e later");
}

TEST_F(Editing, TwoTreesEditedInTurnKeepTheirOwnRecords) {
  const uint32_t root = make_root("one");
  uint16_t heap2;
  const uint32_t other = XMLCREATE(&heap2);
  ASSERT_EQ(XMLINSCHILDELMNT(other, 0, QUILLMAR_ELEMENT, 0, "two", nullptr), 1u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(data(root, "w", std::to_string(i)), 0u);
    EXPECT_NE(XMLADDCHILDELMNT(other, 0, QUILLMAR_DATA, 1, "v", "x"), 0u);
    EXPECT_NE(XMLADDATTRIBUTE(other, 1, 1, "a", "y"), 0u);
  }
  EXPECT_EQ(chain(root), "w=0 w=1 w=2");
  EXPECT_EQ(qm::tree_of(other)->next_node, 1u + 7 * 11);
  EXPECT_EQ(XMLDELELEMENTS(other, 0, "v"), 0u);  // only DATA named v there
  EXPECT_EQ(qmtest::heap_text(heap2, XMLGETELTDATA(other, 1, "v")), "x");
  EXPECT_EQ(XMLGETELTDATA(tree_, 1, "v"), 0u);
  XMLCLOSETREE(other);
}

}  // namespace
