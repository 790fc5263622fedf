// A save through a host's byte-stream routines: one write per line at
// offsets that follow each other, the statuses a save reports, lines of
// any length, and XMLWRITEELEMENT inside and outside a save.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/context.h"
#include "platform/bytes.h"
#include "frame/tree_registers.h"
#include "support.h"
#include "test_save_support.h"
#include "writer/save_session.h"
#include "writer/save_state.h"

namespace {

using namespace qmtest;
using qm::ctx;

// Runs saves against a host kept in memory, which records each create, write and close and can be
// told to fail or to move fewer bytes. Tests compare the recorded calls with the expected lines,
// offsets and statuses. The host, the current tree and qm::save_state() are shared state: between
// saves a test clears the host's records, and a changed limit in the save state must be put back.
// Calling XMLWRITEELEMENT directly needs a file opened by save_begin and closed by save_end.
const char kDecl[] = "<?xml version=\"1.0\" ?>\r\n";

// Constructing the host is enough to route saves to it; no test passes it to XMLSAVE. GoogleTest
// makes a new fixture for each test, so recorded calls do not carry over.
struct SaveRoutines : ::testing::Test {
  MemoryHost host;
  uint32_t tree = 0;
  void SetUp() override {
    tree = new_tree();
    // This tree saves as nine lines: the declaration, two for r, three for k with x inside and
    // three for c. The 9s in the tests below are this count.
    build(E("r", {A("a", "1"), E("k", {D("x", "2")}), C("c", "3")}));
  }
  void TearDown() override { XMLCLOSETREE(tree); }
};

TEST_F(SaveRoutines, EachLineIsOneWriteAtTheOffsetReached) {
  EXPECT_EQ(XMLSAVE("state.xml", tree), 0u);
  EXPECT_EQ(host.created_name, "state.xml");
  EXPECT_EQ(host.calls[kCreate], 1u);
  EXPECT_EQ(host.calls[kClose], 1u);
  const std::vector<std::string> want = {"<?xml version=\"1.0\" ?>", "<r a=\"1\">",   "    <k>",
                                         "        <x>2</x>",        "    </k>",      "    <c>",
                                         "        <![CDATA[3]]>",   "    </c>",      "</r>"};
  // Must be an ASSERT: the loop indexes both lists by want.size() and would read past the end of a
  // shorter host.writes.
  ASSERT_EQ(host.writes.size(), want.size());
  uint64_t offset = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(host.writes[i].bytes, want[i] + "\r\n");
    EXPECT_EQ(host.writes[i].offset, offset);
    // The 2 is for CR LF. The declaration has 22 characters, so the second write is at 24; the
    // start tag of r has 9, so the third is at 24 + 11 = 35.
    offset += want[i].size() + 2;
  }
}

TEST_F(SaveRoutines, StatusesOfCreateWritesAndClose) {
  struct Case {
    const char* what;
    // A 0 in create, fail_write or close means that call succeeds. fail_write counts writes from
    // 1, and write is the status the failing one returns.
    uint32_t create, fail_write, write, close;
    uint32_t result, writes, closes;
  };
  // A failed write does not stop the save: all nine lines are still offered and the file is
  // closed. The first failure wins, so write 2 failing with 8 and the close with 9 gives 8.
  const Case cases[] = {
      {"create fails: nothing written, no close", 5, 0, 0, 0, 5, 0, 0},
      {"the first write fails: the save goes on", 0, 1, 6, 0, 6, 9, 1},
      {"a later write fails", 0, 4, 7, 0, 7, 9, 1},
      {"the first failed write is reported, not the close", 0, 2, 8, 9, 8, 9, 1},
      {"the close fails", 0, 0, 0, 9, 9, 9, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.forget_calls();
    host.fail_none();
    if (c.create != 0) host.fail(kCreate, 1, c.create);
    if (c.fail_write != 0) host.fail(kWrite, c.fail_write, c.write);
    if (c.close != 0) host.fail(kClose, 1, c.close);
    EXPECT_EQ(XMLSAVE("state.xml", tree), c.result);
    EXPECT_EQ(host.writes.size(), c.writes);
    EXPECT_EQ(host.calls[kClose], c.closes);
    // The save's own offset is stored as eight big-endian bytes and can still be read after the
    // save. It has to agree with the host's count in the failing rows as well.
    EXPECT_EQ(qm::load_be64(qm::save_state().file.offset), host.bytes_written);
  }
}

// A routine that takes fewer bytes than it is given says how many in the
// count: it is given the rest, after them, until the file holds every
// line.  One that takes none fails the save.
TEST_F(SaveRoutines, AShortWriteIsFollowedByTheRest) {
  ASSERT_EQ(XMLSAVE("state.xml", tree), 0u);
  const std::string whole = host.files["state.xml"];
  // With at most 11 bytes a call, the 24 bytes of the declaration go out as 11, 11 and 2, while
  // the short "</r>" line passes whole. With 1, every byte is a call.
  for (const uint32_t most : {1u, 5u, 11u}) {
    SCOPED_TRACE(most);
    host.forget_calls();
    host.move_at_most = most;
    EXPECT_EQ(XMLSAVE("state.xml", tree), 0u);
    EXPECT_EQ(host.files["state.xml"], whole);
    EXPECT_EQ(host.bytes_written, whole.size());
  }
  host.forget_calls();
  host.move_at_most = 5;
  // A write that moves nothing makes no progress, and offering the rest again might never end. The
  // save reports an error of its own instead, and still closes the file.
  host.write_moves_none = 3;
  EXPECT_EQ(XMLSAVE("state.xml", tree), QUILLMAR_ERR_FILE_WRITE);
  EXPECT_EQ(host.calls[kClose], 1u);
}

TEST_F(SaveRoutines, ATreeWithoutARootElementTouchesNoFile) {
  // This also becomes the current tree, which is where append_record below puts its record.
  const uint32_t empty = new_tree();
  EXPECT_EQ(XMLSAVE("state.xml", empty), QUILLMAR_ERR_EMPTY_TREE);
  append_record(QUILLMAR_ATTRIBUTE, "a", 0, 0);  // a first node that is an attribute
  EXPECT_EQ(XMLSAVE("state.xml", empty), QUILLMAR_ERR_EMPTY_TREE);
  EXPECT_EQ(host.calls[kCreate], 0u);
  EXPECT_EQ(XMLSAVE("state.xml", 0), QUILLMAR_ERR_NO_TREE);
  XMLCLOSETREE(empty);
}

// "</>" or ' ="1"' does not load again: a tree with an empty name where the
// save would write it is refused before the file is created.
TEST_F(SaveRoutines, AnEmptyNameTheSaveWouldWriteTouchesNoFile) {
  const struct {
    const char* what;
    Node root;
  } refused[] = {
      {"the root", E("")},
      {"an element deep down", E("r", {E("k", {D("d", "1"), E("m", {E("")})}), E("after")})},
      {"an attribute", E("r", {E("k", {A("a", "1"), A("", "2")})})},
      {"an attribute behind a child", E("r", {E("k"), A("", "2")})},
      {"a data element", E("r", {D("", "x")})},
      {"a CDATA element", E("r", {C("", "x")})},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    const uint32_t t = new_tree();
    build(c.root);
    host.forget_calls();
    host.fail_none();
    EXPECT_EQ(XMLSAVE("state.xml", t), QUILLMAR_ERR_NAME);
    EXPECT_EQ(host.calls[kCreate], 0u);
    XMLCLOSETREE(t);
  }
  // Bearing it where no save goes, or no more, is no hindrance.
  const uint32_t t = new_tree();
  build(E("r", {E("k"), E("", {E("x")})}));
  append_record(QUILLMAR_ELEMENT, "", 0, 0);  // linked to nothing
  // Refused because of the nameless element linked under r. Deleting it takes its child x along;
  // the unlinked record does not stop the next save, so the name check follows links as the save
  // does.
  EXPECT_EQ(XMLSAVE("state.xml", t), QUILLMAR_ERR_NAME);
  EXPECT_EQ(XMLDELELEMENTS(t, 0, ""), 0u);
  host.forget_calls();
    host.fail_none();
  EXPECT_EQ(XMLSAVE("state.xml", t), 0u);
  EXPECT_EQ(host.written(), std::string(kDecl) + "<r>\r\n    <k/>\r\n</r>\r\n");
  XMLCLOSETREE(t);
}

TEST_F(SaveRoutines, LongLinesGoOutWholeInOneWrite) {
  const std::string big(3 << 20, 'v');
  std::vector<Node> attrs;
  std::string tag = "    <many";
  for (int i = 0; i < 10000; ++i) {
    attrs.push_back(A("a" + std::to_string(i), "&"));
    tag += " a" + std::to_string(i) + "=\"&amp;\"";
  }
  const uint32_t t = new_tree();
  // The "<" comes after 3 MiB of plain text, so escaping has to hold up to the last byte of a long
  // line. The 10000 attributes test a line that grows in many small steps.
  build(E("r", {E("many", attrs), D("d", big + "<"), C("c", big)}));
  XMLSETUTF8(t);
  host.forget_calls();
    host.fail_none();
  ASSERT_EQ(XMLSAVE("big.xml", t), 0u);
  // Declaration, start tag of r, many, d, three lines for c and the end tag of r: eight writes, so
  // index 4 is the "<c>" line and 5 its section.
  ASSERT_EQ(host.writes.size(), 1u + 1 + 1 + 1 + 3 + 1);
  EXPECT_EQ(host.writes[2].bytes, tag + "/>\r\n");
  EXPECT_EQ(host.writes[3].bytes, "    <d>" + big + "&lt;</d>\r\n");
  EXPECT_EQ(host.writes[5].bytes, "        <![CDATA[" + big + "]]>\r\n");
  EXPECT_EQ(host.writes[5].offset, host.writes[4].offset + host.writes[4].bytes.size());
  XMLCLOSETREE(t);
}

TEST_F(SaveRoutines, ALineTheBufferCannotHoldGoesOutInPiecesInOrder) {
  const std::string big(300000, 'w');
  const uint32_t t = new_tree();
  build(E("r", {D("d", big), D("e", "x")}));
  // The line for d has 300013 bytes with its indentation, tags and CR LF, so it needs at least
  // four pieces of up to 100000.
  qm::save_state().line_limit = 100000;
  host.forget_calls();
  host.fail_none();
  const uint32_t status = XMLSAVE("big.xml", t);
  // Put back before the first ASSERT, which would leave the function on failure and pass the small
  // limit on to later tests.
  qm::save_state().line_limit = 0xFFFFFFFF;
  ASSERT_EQ(status, 0u);
  EXPECT_GT(host.writes.size(), 6u);
  uint64_t offset = 0;
  for (const Write& w : host.writes) {
    EXPECT_EQ(w.offset, offset);
    EXPECT_LE(w.bytes.size(), 100000u);
    offset += w.bytes.size();
  }
  EXPECT_EQ(host.written(), std::string(kDecl) + "<r>\r\n    <d>" + big + "</d>\r\n    <e>x</e>\r\n</r>\r\n");
  XMLCLOSETREE(t);
}

TEST_F(SaveRoutines, WriteElementOutsideASaveWritesNothing) {
  EXPECT_EQ(XMLWRITEELEMENT(1, 0), uint32_t{QUILLMAR_NO});
  EXPECT_EQ(host.calls[kCreate] + host.writes.size(), 0u);
}

// A host's write routine that calls back into the writer gets nothing
// written and leaves the running save as it was.
TEST_F(SaveRoutines, HostRoutinesCallingBackInAreRefused) {
  const uint32_t other = new_tree();
  build(E("other"));
  std::vector<uint32_t> nested;
  // Results are collected here and compared after the save. A nested call that did write would
  // enter this callback again and lengthen the list.
  host.on_write = [&](size_t, std::string_view) {
    nested.push_back(XMLWRITEELEMENT(1, 0));
    nested.push_back(XMLSAVE("again.xml", other));
  };
  EXPECT_EQ(XMLSAVE("state.xml", tree), 0u);
  std::vector<uint32_t> refused;
  // One pair for each of the nine writes: XMLWRITEELEMENT answers no and XMLSAVE reports busy.
  for (int i = 0; i < 9; ++i) refused.insert(refused.end(), {QUILLMAR_NO, QUILLMAR_ERR_BUSY});
  EXPECT_EQ(nested, refused);
  EXPECT_EQ(host.calls[kCreate], 1u);
  // The callback refers to locals of this test, while the host lives on in the fixture.
  host.on_write = nullptr;
  const std::string file = host.written();
  EXPECT_EQ(file, save_recorded(tree));
  XMLCLOSETREE(other);
}

// XMLWRITEELEMENT called while a save's file is open: what it writes for a
// chain, and its y/n result.
TEST_F(SaveRoutines, WriteElementResults) {
  struct Case {
    const char* what;
    std::vector<Node> chain;
    // The state the call finds: 'y' when the last start tag is complete, 'n' when it still lacks
    // its ">".
    uint8_t tag_closed;
    uint32_t result;
    std::string lines;
  };
  // The result is 'n' only where the chain ends in an empty element. Siblings start at the given
  // column 2 and their children at 2 + 4 = 6. If the chain starts with attributes or the tag is
  // still open, its elements are children of that tag and so go to column 6.
  const Case cases[] = {
      {"an empty element last", {D("a", "1"), E("b")}, 'y', 'n', "  <a>1</a>\r\n  <b/>\r\n"},
      {"an element with children last", {E("b"), E("c", {E("d")})}, 'y', 'y', "  <b/>\r\n  <c>\r\n      <d/>\r\n  </c>\r\n"},
      {"data last", {E("b", {A("x", "1")}), D("a", "")}, 'y', 'y', "  <b x=\"1\"/>\r\n  <a></a>\r\n"},
      {"cdata last", {C("a", "")}, 'y', 'y', "  <a>\r\n      <![CDATA[]]>\r\n  </a>\r\n"},
      {"attributes then children", {A("x", "1"), E("b")}, 'y', 'y', " x=\"1\">\r\n      <b/>\r\n"},
      {"an open start tag closed for children", {E("b"), D("c", "2")}, 'n', 'y', ">\r\n      <b/>\r\n      <c>2</c>\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.forget_calls();
    host.fail_none();
    const uint32_t t = new_tree();
    // The root only carries the chain: its value is the position of the first child, which is
    // passed to XMLWRITEELEMENT below.
    build(E("root", c.chain));
    qm::NodeRecord root;
    qm::read_node(1, root);
    // Opens the file without writing a declaration, so the host receives nothing but the lines of
    // the chain.
    ASSERT_EQ(qm::save_begin(qm::chosen_routines(), "part.xml"), 0u);
    qm::save_state().tag_closed = c.tag_closed;
    EXPECT_EQ(XMLWRITEELEMENT(root.value, 2), c.result);
    EXPECT_EQ(qm::save_state().tag_closed, 'y');
    EXPECT_EQ(qm::save_end(), 0u);
    EXPECT_EQ(host.written(), c.lines);
    XMLCLOSETREE(t);
  }
  // The trees of the rows are closed by now, and XMLWRITEELEMENT works on the current tree, so one
  // is selected again. Position 0 is no node and gives no, even with a file open.
  ASSERT_TRUE(qm::select_tree(tree));
  ASSERT_EQ(qm::save_begin(qm::chosen_routines(), "part.xml"), 0u);
  EXPECT_EQ(XMLWRITEELEMENT(0, 0), uint32_t{QUILLMAR_NO});
  EXPECT_EQ(qm::save_end(), 0u);
}

}  // namespace
