// The structural edits: quillmar_root, quillmar_append_child,
// quillmar_insert_before/_after, quillmar_rename, quillmar_move and
// quillmar_copy, on trees loaded from memory and looked at as saved to it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/faults.h"
#include "quillmar.h"
#include "store/tree.h"

namespace {

constexpr uint32_t kLayout = QUILLMAR_SAVE_LF | QUILLMAR_SAVE_INDENT(1);

// The default flags give a tree that holds UTF-8. Passing 0 gives one that holds single-byte
// Windows-1252 text, which the test of copies between trees needs.
uint32_t load(const std::string& doc, uint32_t flags = QUILLMAR_UTF8_TREE) {
  return quillmar_load_memory(doc.data(), static_cast<uint32_t>(doc.size()), nullptr, flags);
}

// The tree as saved with LF line ends and one space a level, without the
// declaration line.
std::string saved(uint32_t tree) {
  void* bytes = nullptr;
  uint32_t size = 0;
  // The marker text equals no expected document, so a failed save shows up as a mismatch against
  // the expected text instead of a read through a null pointer.
  if (quillmar_save_memory(tree, &bytes, &size, kLayout) != 0) return "(no save)";
  std::string text(static_cast<const char*>(bytes), size);
  // The string above has its own copy of the bytes, so the library's buffer can go back before the
  // text is cut.
  quillmar_free(bytes);
  // Cuts behind the first LF, which ends the declaration line. Without any LF, npos + 1 wraps to 0
  // and the whole text is returned.
  return text.substr(text.find('\n') + 1);
}

// s: @a @b, x (data), e holding y, z (data with @k)
const char* const kDoc = R"(<s a="1" b="2"><x>t</x><e><y/></e><z k="v">d</z></s>)";
// kDoc in the layout of saved(): an element that holds children opens onto further lines, while a
// data element stays on one. Cases that should change nothing expect this same text.
const char* const kSaved = "<s a=\"1\" b=\"2\">\n <x>t</x>\n <e>\n  <y/>\n </e>\n <z k=\"v\">d</z>\n</s>\n";

// Holds a freshly loaded kDoc and the offset of each of its nodes. The offsets belong to the tree
// of the latest SetUp, so whoever reloads the tree has to refresh them together with it.
class StructureEdits : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_ = load(kDoc);
    ASSERT_NE(tree_, 0u);
    // The unedited document has to come back as expected first. After that, a difference in a test
    // comes from the edit it made and not from loading or saving.
    ASSERT_EQ(saved(tree_), kSaved);
    s_ = quillmar_root(tree_);
    a_ = quillmar_find_attribute(tree_, s_, "a");
    b_ = quillmar_find_attribute(tree_, s_, "b");
    x_ = quillmar_find_child(tree_, s_, "x", 1);
    e_ = quillmar_find_child(tree_, s_, "e", 1);
    y_ = quillmar_find_child(tree_, e_, "y", 1);
    z_ = quillmar_find_child(tree_, s_, "z", 1);
    k_ = quillmar_find_attribute(tree_, z_, "k");
    // A find gives 0 for a node that is not there. Were one of these 0, a later call would be
    // refused for naming no node, and a misuse case could fail for a reason other than its own.
    ASSERT_TRUE(s_ && a_ && b_ && x_ && e_ && y_ && z_ && k_);
  }
  // Faults are disarmed here as well as in the tests, because a test that stops at a failed ASSERT
  // would otherwise leave its fault armed for the next one. After a load that failed, tree_ is 0
  // and the close is merely refused. The table tests call this themselves between cases.
  void TearDown() override {
    qm::fault_disarm_all();
    XMLCLOSETREE(tree_);
  }

  // What a failed call must leave as it was: the document and both heaps' ends.
  struct Snapshot {
    std::string doc;
    // The ends of the two heaps show what the saved document can't: a record or a text entry that
    // a failed call appended but never linked into the tree.
    uint32_t next_node, next_text;
    bool operator==(const Snapshot&) const = default;
  };
  // tree_ must be open, since the Tree found for it is read without a check. Taking a snapshot
  // also saves the tree, so a test that wants the status of an earlier call reads that status
  // first.
  Snapshot snapshot() {
    const qm::Tree* t = qm::tree_of(tree_);
    return {saved(tree_), t->next_node, t->next_text};
  }

  uint32_t tree_ = 0, s_, a_, b_, x_, e_, y_, z_, k_;
};

// Both failures return 0, so the status alone tells a tree without nodes from a closed one.
TEST_F(StructureEdits, TheRootIsOneAndATreeWithoutNodesHasNone) {
  // Records start at offset 1, and the root is the first record that a load writes.
  EXPECT_EQ(s_, 1u);
  uint16_t heap;
  const uint32_t empty = quillmar_create(&heap, 0);
  EXPECT_EQ(quillmar_root(empty), 0u);
  EXPECT_EQ(quillmar_last_status(), QUILLMAR_ERR_NO_NODE);
  XMLCLOSETREE(empty);
  // The handle is used after its close on purpose: it must now give the status for no tree, where
  // the same call gave the one for no node a moment ago.
  EXPECT_EQ(quillmar_root(empty), 0u);
  EXPECT_EQ(quillmar_last_status(), QUILLMAR_ERR_NO_TREE);
}

TEST_F(StructureEdits, NewNodesGoWhereTheEntrySays) {
  struct Case {
    const char* what;
    // The lambdas capture by reference and reach tree_ and the offsets through the fixture, so
    // they read the members when called. That is why a table built once still works after SetUp
    // has replaced the tree.
    std::function<uint32_t()> call;
    const char* doc;
  };
  // Each expected text is the whole document, so a case also shows that the other nodes kept their
  // places. In a chain the attributes stand ahead of the children: an appended attribute c lands
  // behind b and not behind z, and a child inserted after b, the last attribute, becomes the first
  // child.
  const Case cases[] = {
      {"an element after the last child, though a y stands deeper",
       [&] { return quillmar_append_child(tree_, s_, QUILLMAR_ELEMENT, "y", nullptr); },
       "<s a=\"1\" b=\"2\">\n <x>t</x>\n <e>\n  <y/>\n </e>\n <z k=\"v\">d</z>\n <y/>\n</s>\n"},
      {"an attribute behind the last attribute, ahead of the children",
       [&] { return quillmar_append_child(tree_, s_, QUILLMAR_ATTRIBUTE, "c", "3"); },
       "<s a=\"1\" b=\"2\" c=\"3\">\n <x>t</x>\n <e>\n  <y/>\n </e>\n <z k=\"v\">d</z>\n</s>\n"},
      {"an attribute of a data element",
       [&] { return quillmar_append_child(tree_, z_, QUILLMAR_ATTRIBUTE, "m", "w"); },
       "<s a=\"1\" b=\"2\">\n <x>t</x>\n <e>\n  <y/>\n </e>\n <z k=\"v\" m=\"w\">d</z>\n</s>\n"},
      {"data of a length, not to a NUL",
       [&] { return quillmar_append_child_bytes(tree_, e_, QUILLMAR_DATA, "n", 2, "ab\0c"); },
       "<s a=\"1\" b=\"2\">\n <x>t</x>\n <e>\n  <y/>\n  <n>ab</n>\n </e>\n <z k=\"v\">d</z>\n</s>\n"},
      {"CDATA into an empty element",
       [&] { return quillmar_append_child(tree_, y_, QUILLMAR_CDATA, "c", "<raw>"); },
       "<s a=\"1\" b=\"2\">\n <x>t</x>\n <e>\n  <y>\n   <c>\n    <![CDATA[<raw>]]>\n   </c>\n  </y>\n </e>\n"
       " <z k=\"v\">d</z>\n</s>\n"},
      {"ahead of the first child", [&] { return quillmar_insert_before(tree_, x_, QUILLMAR_DATA, "w", "v"); },
       "<s a=\"1\" b=\"2\">\n <w>v</w>\n <x>t</x>\n <e>\n  <y/>\n </e>\n <z k=\"v\">d</z>\n</s>\n"},
      {"ahead of the first attribute", [&] { return quillmar_insert_before(tree_, a_, QUILLMAR_ATTRIBUTE, "o", "0"); },
       "<s o=\"0\" a=\"1\" b=\"2\">\n <x>t</x>\n <e>\n  <y/>\n </e>\n <z k=\"v\">d</z>\n</s>\n"},
      {"behind the last attribute", [&] { return quillmar_insert_after(tree_, b_, QUILLMAR_ATTRIBUTE, "c", "3"); },
       "<s a=\"1\" b=\"2\" c=\"3\">\n <x>t</x>\n <e>\n  <y/>\n </e>\n <z k=\"v\">d</z>\n</s>\n"},
      {"behind the last attribute, a child", [&] { return quillmar_insert_after(tree_, b_, QUILLMAR_ELEMENT, "f", ""); },
       "<s a=\"1\" b=\"2\">\n <f/>\n <x>t</x>\n <e>\n  <y/>\n </e>\n <z k=\"v\">d</z>\n</s>\n"},
      {"behind a middle child", [&] { return quillmar_insert_after(tree_, x_, QUILLMAR_DATA, "x", "u"); },
       "<s a=\"1\" b=\"2\">\n <x>t</x>\n <x>u</x>\n <e>\n  <y/>\n </e>\n <z k=\"v\">d</z>\n</s>\n"},
      {"behind the last child", [&] { return quillmar_insert_after(tree_, z_, QUILLMAR_DATA, "q", ""); },
       "<s a=\"1\" b=\"2\">\n <x>t</x>\n <e>\n  <y/>\n </e>\n <z k=\"v\">d</z>\n <q></q>\n</s>\n"},
      {"ahead of a data element's attribute", [&] { return quillmar_insert_before(tree_, k_, QUILLMAR_ATTRIBUTE, "j", "1"); },
       "<s a=\"1\" b=\"2\">\n <x>t</x>\n <e>\n  <y/>\n </e>\n <z j=\"1\" k=\"v\">d</z>\n</s>\n"},
  };
  for (const Case& c : cases) {
    // Closing has to come before SetUp, which overwrites tree_ and would lose the open tree's
    // handle. The tree of the last case is closed by the framework's own TearDown.
    TearDown();  // each case on a fresh tree
    SetUp();
    // Taken before the call, because the new record goes to the end of the node heap wherever it
    // is linked in. A node inserted ahead of x therefore has a higher offset than x.
    const uint32_t next_node = qm::tree_of(tree_)->next_node;
    EXPECT_EQ(c.call(), next_node) << c.what;  // the new node's offset
    EXPECT_EQ(quillmar_last_status(), 0u) << c.what;
    EXPECT_EQ(saved(tree_), c.doc) << c.what;
  }
}

TEST_F(StructureEdits, MisusesAreRefusedAndLeaveTheTreeAsItWas) {
  uint16_t heap;
  const uint32_t other = quillmar_create(&heap, 0);
  // The other tree gets 20 nodes so that the offset picked below lies well within its records.
  for (int i = 0; i < 20; ++i) XMLINSCHILDELMNT(other, 0, QUILLMAR_ELEMENT, 0, "o", nullptr);
  // Records lie 11 bytes apart from offset 1, so 12 * 11 + 1 = 133 is where a thirteenth record
  // starts. The offset is a well-formed one and has to be refused for lying past the end of this
  // tree; the case with x_ + 1 covers an offset that is not the start of a record.
  const uint32_t foreign = 12 * 11 + 1;  // a node of the other tree: past this one's records
  const uint32_t closed = quillmar_create(&heap, 0);
  XMLCLOSETREE(closed);
  const uint32_t missing = quillmar_find_child(tree_, s_, "nothing", 1);
  ASSERT_EQ(missing, 0u);
  // y_ keeps its value after the removal. It is still the start of a record within the heap, so
  // the cases that use it are refused only if the library can tell a removed node from a live one.
  ASSERT_EQ(quillmar_remove(tree_, y_), 0u);  // y is a removed node from here on
  // Taken after y is removed, since the removal itself changes the document that the refused calls
  // are compared with.
  const Snapshot before = snapshot();
  struct Case {
    const char* what;
    std::function<uint32_t()> call;
    // For the entries that return a node, this is what quillmar_last_status must give; in the
    // second table it is the return value itself.
    uint32_t status;
  };
  const uint32_t E = QUILLMAR_ELEMENT, A = QUILLMAR_ATTRIBUTE, D = QUILLMAR_DATA;
  // The arguments are otherwise usable, so that each refusal has one cause. Some cases differ from
  // a permitted call by a single step: a child may go in after b, the last attribute, but not
  // before it, and copying attribute a under its own element fails because the name is taken
  // there.
  const Case cases[] = {
      {"append to node 0", [&] { return quillmar_append_child(tree_, 0, E, "n", nullptr); }, QUILLMAR_ERR_NO_NODE},
      {"append to what a find did not find", [&] { return quillmar_append_child(tree_, missing, D, "n", "v"); },
       QUILLMAR_ERR_NO_NODE},
      {"append to a node of another tree", [&] { return quillmar_append_child(tree_, foreign, E, "n", nullptr); },
       QUILLMAR_ERR_NO_NODE},
      {"append to a removed node", [&] { return quillmar_append_child(tree_, y_, E, "n", nullptr); }, QUILLMAR_ERR_NO_NODE},
      {"append to an offset inside a record", [&] { return quillmar_append_child(tree_, x_ + 1, E, "n", nullptr); },
       QUILLMAR_ERR_NO_NODE},
      {"append to a closed tree's handle", [&] { return quillmar_append_child(closed, s_, E, "n", nullptr); },
       QUILLMAR_ERR_NO_TREE},
      {"a child of a data element", [&] { return quillmar_append_child(tree_, x_, E, "n", nullptr); }, QUILLMAR_ERR_NODE_TYPE},
      {"a child of an attribute", [&] { return quillmar_append_child(tree_, a_, A, "n", "v"); }, QUILLMAR_ERR_NODE_TYPE},
      {"a second attribute of a name", [&] { return quillmar_append_child(tree_, s_, A, "b", "9"); }, QUILLMAR_ERR_EXISTS},
      {"an element with a value", [&] { return quillmar_append_child(tree_, s_, E, "n", "v"); }, QUILLMAR_ERR_NODE_TYPE},
      {"a type no node has", [&] { return quillmar_append_child(tree_, s_, 9, "n", "v"); }, QUILLMAR_ERR_NODE_TYPE},
      {"an empty name", [&] { return quillmar_append_child(tree_, s_, E, "", nullptr); }, QUILLMAR_ERR_NAME},
      {"no name", [&] { return quillmar_append_child(tree_, s_, E, nullptr, nullptr); }, QUILLMAR_ERR_NAME},
      {"a name of 129 bytes",
       [&] { return quillmar_append_child(tree_, s_, E, std::string(129, 'n').c_str(), nullptr); }, QUILLMAR_ERR_NAME},
      {"bytes that are not there", [&] { return quillmar_append_child_bytes(tree_, s_, D, "n", 4, nullptr); },
       QUILLMAR_ERR_LENGTH},
      {"a negative length", [&] { return quillmar_append_child_bytes(tree_, s_, D, "n", 0x80000000u, "v"); },
       QUILLMAR_ERR_LENGTH},
      {"insert ahead of node 0", [&] { return quillmar_insert_before(tree_, 0, D, "n", "v"); }, QUILLMAR_ERR_NO_NODE},
      {"insert behind node 0", [&] { return quillmar_insert_after(tree_, 0, D, "n", "v"); }, QUILLMAR_ERR_NO_NODE},
      {"insert behind a removed node", [&] { return quillmar_insert_after(tree_, y_, D, "n", "v"); }, QUILLMAR_ERR_NO_NODE},
      {"a sibling of the root", [&] { return quillmar_insert_after(tree_, s_, E, "n", nullptr); }, QUILLMAR_ERR_NODE_TYPE},
      {"an attribute among children", [&] { return quillmar_insert_after(tree_, x_, A, "n", "v"); }, QUILLMAR_ERR_NODE_TYPE},
      {"a child among attributes", [&] { return quillmar_insert_before(tree_, b_, D, "n", "v"); }, QUILLMAR_ERR_NODE_TYPE},
      {"a child beside a data element's attribute", [&] { return quillmar_insert_after(tree_, k_, D, "n", "v"); },
       QUILLMAR_ERR_NODE_TYPE},
      {"a second attribute of a name, inserted", [&] { return quillmar_insert_before(tree_, a_, A, "b", "9"); },
       QUILLMAR_ERR_EXISTS},
      {"copy node 0", [&] { return quillmar_copy(tree_, 0, tree_, s_, 0); }, QUILLMAR_ERR_NO_NODE},
      {"copy under node 0", [&] { return quillmar_copy(tree_, x_, tree_, 0, 0); }, QUILLMAR_ERR_NO_NODE},
      {"copy a removed node", [&] { return quillmar_copy(tree_, y_, tree_, s_, 0); }, QUILLMAR_ERR_NO_NODE},
      {"copy ahead of a node of another parent", [&] { return quillmar_copy(tree_, x_, tree_, e_, z_); },
       QUILLMAR_ERR_NO_NODE},
      {"copy an attribute where it stands", [&] { return quillmar_copy(tree_, a_, tree_, s_, 0); }, QUILLMAR_ERR_EXISTS},
      {"copy an element under a data element", [&] { return quillmar_copy(tree_, e_, tree_, z_, 0); },
       QUILLMAR_ERR_NODE_TYPE},
      {"copy into no tree", [&] { return quillmar_copy(tree_, x_, 0, s_, 0); }, QUILLMAR_ERR_NO_TREE},
  };
  // The cases share one tree, with no reload between them, because a refused call must leave
  // nothing behind. A case that did change the tree would make the comparisons of the later ones
  // fail too.
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), 0u) << c.what;
    // Read before the snapshot, whose save is a library call of its own and could replace the
    // status.
    EXPECT_EQ(quillmar_last_status(), c.status) << c.what;
    EXPECT_EQ(snapshot(), before) << c.what;
  }
  // The statuses of the entries that return one.
  const Case statuses[] = {
      {"rename node 0", [&] { return quillmar_rename(tree_, 0, "n"); }, QUILLMAR_ERR_NO_NODE},
      {"rename a removed node", [&] { return quillmar_rename(tree_, y_, "n"); }, QUILLMAR_ERR_NO_NODE},
      {"rename to an empty name", [&] { return quillmar_rename(tree_, x_, ""); }, QUILLMAR_ERR_NAME},
      {"rename to a sibling attribute's name", [&] { return quillmar_rename(tree_, a_, "b"); }, QUILLMAR_ERR_EXISTS},
      {"move node 0", [&] { return quillmar_move(tree_, 0, s_, 0); }, QUILLMAR_ERR_NO_NODE},
      {"move under node 0", [&] { return quillmar_move(tree_, x_, 0, 0); }, QUILLMAR_ERR_NO_NODE},
      {"move a removed node", [&] { return quillmar_move(tree_, y_, s_, 0); }, QUILLMAR_ERR_NO_NODE},
      {"move under a removed node", [&] { return quillmar_move(tree_, x_, y_, 0); }, QUILLMAR_ERR_NO_NODE},
      {"move the root", [&] { return quillmar_move(tree_, s_, e_, 0); }, QUILLMAR_ERR_NODE_TYPE},
      {"move below itself", [&] { return quillmar_move(tree_, e_, e_, 0); }, QUILLMAR_ERR_CYCLE},
      {"move ahead of a node of another parent", [&] { return quillmar_move(tree_, x_, e_, z_); }, QUILLMAR_ERR_NO_NODE},
      {"move a child among attributes", [&] { return quillmar_move(tree_, z_, s_, b_); }, QUILLMAR_ERR_NODE_TYPE},
      {"move an attribute among children", [&] { return quillmar_move(tree_, a_, s_, z_); }, QUILLMAR_ERR_NODE_TYPE},
  };
  // These entries return their status, so it is compared directly. Moving e below itself has a
  // status of its own, since it would cut the subtree off from the root and close it into a ring.
  for (const Case& c : statuses) {
    EXPECT_EQ(c.call(), c.status) << c.what;
    EXPECT_EQ(snapshot(), before) << c.what;
  }
  XMLCLOSETREE(other);
}

TEST_F(StructureEdits, NodeZeroIsNoNodeToEveryExtensionEntry) {
  const Snapshot before = snapshot();
  // info and text are real buffers, so that node 0 is the one thing wrong with the calls that take
  // them.
  quillmar_node info;
  char text[8];
  struct Case {
    const char* entry;
    std::function<uint32_t()> call;
    uint32_t result;  // the status, or 0 from the entries that give a node or a length
  };
  const Case cases[] = {
      {"quillmar_node_info", [&] { return quillmar_node_info(tree_, 0, &info); }, QUILLMAR_ERR_NO_NODE},
      {"quillmar_find_child", [&] { return quillmar_find_child(tree_, 0, "x", 1); }, 0},
      {"quillmar_find_attribute", [&] { return quillmar_find_attribute(tree_, 0, "a"); }, 0},
      {"quillmar_node_text", [&] { return quillmar_node_text(tree_, 0, text, sizeof text); }, 0},
      {"quillmar_set_value", [&] { return quillmar_set_value(tree_, 0, 1, "v"); }, QUILLMAR_ERR_NO_NODE},
      {"quillmar_set_text", [&] { return quillmar_set_text(tree_, 0, "v"); }, QUILLMAR_ERR_NO_NODE},
      {"quillmar_remove", [&] { return quillmar_remove(tree_, 0); }, QUILLMAR_ERR_NO_NODE},
      {"quillmar_append_child", [&] { return quillmar_append_child(tree_, 0, QUILLMAR_ELEMENT, "n", nullptr); }, 0},
      {"quillmar_append_child_bytes", [&] { return quillmar_append_child_bytes(tree_, 0, QUILLMAR_DATA, "n", 1, "v"); }, 0},
      {"quillmar_insert_before", [&] { return quillmar_insert_before(tree_, 0, QUILLMAR_ELEMENT, "n", nullptr); }, 0},
      {"quillmar_insert_before_bytes", [&] { return quillmar_insert_before_bytes(tree_, 0, QUILLMAR_DATA, "n", 1, "v"); }, 0},
      {"quillmar_insert_after", [&] { return quillmar_insert_after(tree_, 0, QUILLMAR_ELEMENT, "n", nullptr); }, 0},
      {"quillmar_insert_after_bytes", [&] { return quillmar_insert_after_bytes(tree_, 0, QUILLMAR_DATA, "n", 1, "v"); }, 0},
      {"quillmar_rename", [&] { return quillmar_rename(tree_, 0, "n"); }, QUILLMAR_ERR_NO_NODE},
      {"quillmar_move", [&] { return quillmar_move(tree_, 0, s_, 0); }, QUILLMAR_ERR_NO_NODE},
      {"quillmar_copy", [&] { return quillmar_copy(tree_, 0, tree_, s_, 0); }, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), c.result) << c.entry;
    // A result of 0 could also mean a plain not found or an empty text, so for these entries the
    // status has to show that the node was refused.
    if (c.result == 0) {
      EXPECT_EQ(quillmar_last_status(), QUILLMAR_ERR_NO_NODE) << c.entry;
    }
    EXPECT_EQ(snapshot(), before) << c.entry;
  }
  // A find that found nothing, fed on: the edit fails instead of working on the root.
  const uint32_t breakpoints = quillmar_find_child(tree_, s_, "breakpoints", 1);
  EXPECT_EQ(quillmar_last_status(), 0u);  // not there: no refusal
  // breakpoints is 0, so the inner find looks below node 0 and gives 0 again, and the append is
  // refused in turn. The miss is carried through the whole chain of calls without an edit landing
  // on some other node.
  EXPECT_EQ(quillmar_append_child(tree_, quillmar_find_child(tree_, breakpoints, "bp", 1), QUILLMAR_ATTRIBUTE, "line", "9"), 0u);
  // The same chain through an attribute; this entry returns its status instead of a node.
  EXPECT_EQ(quillmar_set_text(tree_, quillmar_find_attribute(tree_, breakpoints, "line"), "9"), QUILLMAR_ERR_NO_NODE);
  EXPECT_EQ(snapshot(), before);
}

// The moves name the new parent and the sibling to stand ahead of, where 0 means the end. Every
// case gives status 0, also those that leave the document as it was: a rename to the same name, a
// move ahead of itself and a move of the last child to the end.
TEST_F(StructureEdits, RenameMoveAndCopyReshapeTheTree) {
  struct Case {
    const char* what;
    std::function<uint32_t()> call;
    const char* doc;
  };
  const Case cases[] = {
      {"rename the root", [&] { return quillmar_rename(tree_, s_, "state"); },
       "<state a=\"1\" b=\"2\">\n <x>t</x>\n <e>\n  <y/>\n </e>\n <z k=\"v\">d</z>\n</state>\n"},
      {"rename an attribute to its own name", [&] { return quillmar_rename(tree_, a_, "a"); }, kSaved},
      {"move to the end of another element", [&] { return quillmar_move(tree_, x_, e_, 0); },
       "<s a=\"1\" b=\"2\">\n <e>\n  <y/>\n  <x>t</x>\n </e>\n <z k=\"v\">d</z>\n</s>\n"},
      {"move ahead of a sibling", [&] { return quillmar_move(tree_, z_, s_, x_); },
       "<s a=\"1\" b=\"2\">\n <z k=\"v\">d</z>\n <x>t</x>\n <e>\n  <y/>\n </e>\n</s>\n"},
      {"move ahead of itself: nothing moves", [&] { return quillmar_move(tree_, e_, s_, e_); }, kSaved},
      {"move to where it is", [&] { return quillmar_move(tree_, z_, s_, 0); }, kSaved},
      {"move an attribute from a data element to an element", [&] { return quillmar_move(tree_, k_, y_, 0); },
       "<s a=\"1\" b=\"2\">\n <x>t</x>\n <e>\n  <y k=\"v\"/>\n </e>\n <z>d</z>\n</s>\n"},
      {"move an attribute ahead of another", [&] { return quillmar_move(tree_, b_, s_, a_); },
       "<s b=\"2\" a=\"1\">\n <x>t</x>\n <e>\n  <y/>\n </e>\n <z k=\"v\">d</z>\n</s>\n"},
      {"move an element with what it holds", [&] { return quillmar_move(tree_, e_, s_, 0); },
       "<s a=\"1\" b=\"2\">\n <x>t</x>\n <z k=\"v\">d</z>\n <e>\n  <y/>\n </e>\n</s>\n"},
  };
  // The cases need a fresh tree each, because here the calls succeed and change it.
  for (const Case& c : cases) {
    TearDown();  // each case on a fresh tree
    SetUp();
    EXPECT_EQ(c.call(), 0u) << c.what;
    EXPECT_EQ(saved(tree_), c.doc) << c.what;
  }
  TearDown();
  SetUp();
  // A copy is a subtree of new records: the original stays, and an edit of
  // one leaves the other alone.
  const uint32_t copy = quillmar_copy(tree_, s_, tree_, e_, y_);
  // The root is copied into e, its own descendant, which is allowed for a copy although a move
  // there is refused. The copy has to hold what s held before the call: its inner e contains y
  // alone and not a further s, or the copying would never end.
  ASSERT_NE(copy, 0u);
  EXPECT_EQ(quillmar_last_status(), 0u);
  // Walks from the copy's root to its z and on to the k there, then changes that value. The text
  // expected below has k="w" in the copy and still k="v" in the original.
  ASSERT_EQ(quillmar_set_text(tree_, quillmar_find_attribute(tree_, quillmar_find_child(tree_, copy, "z", 1), "k"), "w"), 0u);
  EXPECT_EQ(saved(tree_),
            "<s a=\"1\" b=\"2\">\n <x>t</x>\n <e>\n  <s a=\"1\" b=\"2\">\n   <x>t</x>\n   <e>\n    <y/>\n   </e>\n"
            "   <z k=\"w\">d</z>\n  </s>\n  <y/>\n </e>\n <z k=\"v\">d</z>\n</s>\n");
}

TEST_F(StructureEdits, ACopyBetweenTreesTakesTheTargetsEncoding) {
  // Flags 0 make this the single-byte tree; the document loaded below goes into a UTF-8 one.
  const uint32_t single = load("<r/>", 0);
  const std::string utf8_doc = "<w n=\"caf\xC3\xA9\"><\xC3\xA9t\xC3\xA9>\xE2\x82\xAC \xE2\x98\x83</\xC3\xA9t\xC3\xA9></w>";
  const uint32_t utf8 = load(utf8_doc);
  ASSERT_NE(single, 0u);
  ASSERT_NE(utf8, 0u);
  // Node 1 is the root in both trees, so w goes in whole as a child of r.
  ASSERT_NE(quillmar_copy(utf8, 1, single, 1, 0), 0u);
  // Windows-1252 in the tree: e-acute 0xE9, the euro 0x80, no snowman.
  const uint32_t w = quillmar_find_child(single, 1, "w", 1);
  char text[16];
  // Four bytes: the e-acute takes two in the source and one here, so the length shows the
  // conversion as well as the text does.
  EXPECT_EQ(quillmar_node_text(single, quillmar_find_attribute(single, w, "n"), text, sizeof text), 4u);
  EXPECT_STREQ(text, "caf\xE9");
  // The element is looked up by its single-byte name, which works only if names are converted
  // along with values. Its text shrinks from 7 bytes to 3: the euro from three to one, the space,
  // and a question mark for the snowman that Windows-1252 lacks.
  EXPECT_EQ(quillmar_node_text(single, quillmar_find_child(single, w, "\xE9t\xE9", 1), text, sizeof text), 3u);
  EXPECT_STREQ(text, "\x80 ?");
  // And back: the copy of the copy is the UTF-8 it came from, but for the snowman.
  ASSERT_NE(quillmar_copy(single, w, utf8, 1, 0), 0u);
  // The question mark ahead of the end tag picks out the copy, since the original w in this tree
  // still has its snowman. The two spaces of indent fit it too, as the copy stands one level
  // deeper.
  EXPECT_NE(saved(utf8).find("<w n=\"caf\xC3\xA9\">\n  <\xC3\xA9t\xC3\xA9>\xE2\x82\xAC ?</"), std::string::npos) << saved(utf8);
  XMLCLOSETREE(single);
  XMLCLOSETREE(utf8);
}

TEST_F(StructureEdits, ACopyThatCannotBeStoredLeavesTheTargetAsItWas) {
  const Snapshot before = snapshot();
  // Makes the next growth of a heap fail.
  qm::fault_arm(qm::Fault::kHeapGrow, 1);
  // A value of 1 MiB, 1,048,576 bytes, is large enough that storing it has to grow the text heap
  // and so meets the fault.
  const std::string big(1 << 20, 'b');
  ASSERT_EQ(quillmar_set_value(tree_, k_, static_cast<uint32_t>(big.size()), big.data()), QUILLMAR_ERR_NO_MEMORY);
  qm::fault_disarm_all();
  ASSERT_EQ(snapshot(), before);
  // The same call without the fault succeeds, which shows that the fault and not the size made it
  // fail. It also gives z an attribute whose copy needs another 1 MiB.
  ASSERT_EQ(quillmar_set_value(tree_, k_, static_cast<uint32_t>(big.size()), big.data()), 0u);
  const Snapshot with_big = snapshot();
  // Armed again for the copy, which has to store k's large value a second time and so needs the
  // heap to grow.
  qm::fault_arm(qm::Fault::kHeapGrow, 1);
  EXPECT_EQ(quillmar_copy(tree_, z_, tree_, e_, 0), 0u);
  EXPECT_EQ(quillmar_last_status(), QUILLMAR_ERR_NO_MEMORY);
  qm::fault_disarm_all();
  // The comparison covers the ends of both heaps, so records or text stored before the failure
  // must have been taken back and not just left unlinked.
  EXPECT_EQ(snapshot(), with_big);
}

}  // namespace
