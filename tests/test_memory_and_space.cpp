// Loads from and saves into memory, the save flags, and the text heap's
// space: values replaced in place and quillmar_compact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "quillmar.h"
#include "frame/context.h"
#include "frame/tree_registers.h"
#include "store/tree.h"

namespace {

// Passes the size of the string, so a byte 0 inside would reach the library. The default flag is
// the UTF-8 tree; tests that need other flags or the heap number call quillmar_load_memory
// themselves.
uint32_t load(const std::string& doc, uint32_t flags = QUILLMAR_UTF8_TREE) {
  return quillmar_load_memory(doc.data(), static_cast<uint32_t>(doc.size()), nullptr, flags);
}

// Saves and returns the text, or "(no save)" when the save fails. The status matters only to
// callers that expect a failure.
std::string saved(uint32_t tree, uint32_t flags, uint32_t* status = nullptr) {
  // Neither starting value is one a failed save may leave: the checks below want a null pointer
  // and size 0, so a save that returns early without clearing its outputs is noticed. The pointer
  // 1 is never read through.
  void* bytes = reinterpret_cast<void*>(1);
  uint32_t size = 7;
  const uint32_t result = quillmar_save_memory(tree, &bytes, &size, flags);
  if (status != nullptr) *status = result;
  if (result != 0) {
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(size, 0u);
    return "(no save)";
  }
  // Built from the size and not up to a zero byte, and copied before the buffer goes back to the
  // library through quillmar_free.
  std::string text(static_cast<const char*>(bytes), size);
  quillmar_free(bytes);
  return text;
}

// Host routines that fail every call and count them: a memory load or save
// must not reach them.
int routine_calls = 0;
// Stands in for both create and open. Routines are registered as plain void pointers, so the
// compiler does not check this signature against the one the library calls.
uint32_t QUILLMAR_CALL refusing_create(const char*, uint8_t*, uint8_t*, uint8_t*, uint32_t*) {
  ++routine_calls;
  return 99;
}
uint32_t QUILLMAR_CALL refusing_close(uint32_t*) {
  ++routine_calls;
  return 99;
}
// One function for read and write, which share a signature; the nonzero result means failure.
uint32_t QUILLMAR_CALL refusing_transfer(uint32_t*, uint8_t*, uint8_t*, uint8_t*, void*) {
  ++routine_calls;
  return 99;
}

TEST(MemoryFiles, LoadAndSaveWithoutTheFileRoutines) {
  for (const char* name : {"create-bs-file", "open-bs-file"})
    quillmar_register_routine(name, reinterpret_cast<void*>(&refusing_create));
  quillmar_register_routine("close-bs-file", reinterpret_cast<void*>(&refusing_close));
  for (const char* name : {"read-bs-file", "write-bs-file"})
    quillmar_register_routine(name, reinterpret_cast<void*>(&refusing_transfer));
  QUILLMAR('y');
  // Reset after the registration above, so only calls made by the load and save below are counted.
  routine_calls = 0;
  uint16_t heap = 0;
  const std::string doc = "<?xml version=\"1.0\"?><a k=\"v\"><b>text</b><!-- gone --></a>";
  const uint32_t tree = quillmar_load_memory(doc.data(), static_cast<uint32_t>(doc.size()), &heap, 0);
  ASSERT_NE(tree, 0u);
  EXPECT_NE(heap, 0u);
  quillmar_report report;
  ASSERT_EQ(quillmar_load_report(&report), 0u);
  EXPECT_EQ(report.result, static_cast<uint32_t>(QUILLMAR_LOAD_OK));
  EXPECT_EQ(report.tree, tree);
  EXPECT_EQ(report.notes, 1u);  // the comment
  // Flags 0 give CR LF and four spaces a level. The comment is gone, and the declaration names no
  // encoding, unlike that of the trees made by load() with the UTF-8 flag.
  EXPECT_EQ(saved(tree, 0), "<?xml version=\"1.0\" ?>\r\n<a k=\"v\">\r\n    <b>text</b>\r\n</a>\r\n");
  EXPECT_EQ(routine_calls, 0);
  EXPECT_NE(XMLSAVE("x.xml", tree), 0u);  // XMLSAVE still goes through the host's routines
  // Shows that the refusing routines were really installed; without it, the count of 0 above would
  // prove nothing.
  EXPECT_GT(routine_calls, 0);
  XMLCLOSETREE(tree);
  // Takes the refusing routines out again, so that tests run later in the same process do not meet
  // them.
  for (const char* name : {"create-bs-file", "open-bs-file", "close-bs-file", "read-bs-file", "write-bs-file"})
    quillmar_register_routine(name, nullptr);
  QUILLMAR('n');
}

TEST(MemoryFiles, ALoadThatGivesNoTreeSaysWhy) {
  struct Case {
    const void* bytes;
    uint32_t size;
    uint32_t flags;
    uint32_t result;
  };
  // Four ways to get no tree: no bytes, only blanks, a null pointer with a size, and a flag bit
  // that is not accepted. The last has a good document, so the flag is the only reason to refuse
  // it.
  for (const Case& c : {Case{"", 0, 0, QUILLMAR_LOAD_NO_ROOT}, Case{"   ", 3, 0, QUILLMAR_LOAD_NO_ROOT},
                        Case{nullptr, 5, 0, QUILLMAR_LOAD_READ}, Case{"<a/>", 4, 0x80, QUILLMAR_LOAD_REFUSED}}) {
    EXPECT_EQ(quillmar_load_memory(c.bytes, c.size, nullptr, c.flags), 0u) << c.size;
    quillmar_report report;
    // Fatal, because the report would otherwise be read uninitialized.
    ASSERT_EQ(quillmar_load_report(&report), 0u);
    EXPECT_EQ(report.result, c.result) << c.size;
  }
  // The bytes are read as they are, to the size given: a NUL inside ends the document.
  const uint32_t tree = quillmar_load_memory("<a>x</a>\0<b/>", 13, nullptr, 0);
  // The 13 bytes are eight for <a>x</a>, the zero, and four for <b/>, which the save below must
  // not show.
  ASSERT_NE(tree, 0u);
  EXPECT_EQ(saved(tree, QUILLMAR_SAVE_LF), "<?xml version=\"1.0\" ?>\n<a>x</a>\n");
  XMLCLOSETREE(tree);
}

TEST(MemoryFiles, TheSaveFlagsLayTheDocumentOut) {
  // The CDATA section follows a child element, so the load skips it and none of the expected
  // layouts has it.
  const uint32_t tree = load("<a><b><c>t</c><![CDATA[x]]></b></a>");
  ASSERT_NE(tree, 0u);
  struct Case {
    uint32_t flags;
    const char* doc;
  };
  const char* decl = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>";
  for (const Case& c : {
           Case{0, "\r\n<a>\r\n    <b>\r\n        <c>t</c>\r\n    </b>\r\n</a>\r\n"},
           Case{QUILLMAR_SAVE_LF, "\n<a>\n    <b>\n        <c>t</c>\n    </b>\n</a>\n"},
           Case{QUILLMAR_SAVE_LF | QUILLMAR_SAVE_INDENT(2), "\n<a>\n  <b>\n    <c>t</c>\n  </b>\n</a>\n"},
           Case{QUILLMAR_SAVE_INDENT(0), "\r\n<a>\r\n<b>\r\n<c>t</c>\r\n</b>\r\n</a>\r\n"},
           Case{QUILLMAR_SAVE_LF | QUILLMAR_SAVE_INDENT_TAB, "\n<a>\n\t<b>\n\t\t<c>t</c>\n\t</b>\n</a>\n"},
           Case{QUILLMAR_SAVE_PRESERVE | QUILLMAR_SAVE_LF, "\n<a>\n    <b>\n        <c>t</c>\n    </b>\n</a>\n"},
       }) {
    // The cases leave out the declaration, which is the same for all of them, and start with the
    // line break after it.
    EXPECT_EQ(saved(tree, c.flags), decl + std::string(c.doc)) << c.flags;
  }
  uint32_t status = 0;
  for (uint32_t flags : {0x8u, 0x200u, 0x80000000u}) {  // bits no save knows
    saved(tree, flags, &status);
    EXPECT_EQ(status, QUILLMAR_ERR_FLAGS) << flags;
  }
  const uint32_t data_only = load("<r><![CDATA[a]]></r>");
  ASSERT_NE(data_only, 0u);
  // A CDATA section gets a line of its own, one level deeper than its element, whereas plain text
  // such as the t in <c> stays between its tags.
  EXPECT_EQ(saved(data_only, QUILLMAR_SAVE_LF | QUILLMAR_SAVE_INDENT_TAB),
            std::string(decl) + "\n<r>\n\t<![CDATA[a]]>\n</r>\n");
  uint16_t heap;
  const uint32_t empty = quillmar_create(&heap, 0);
  saved(empty, 0, &status);
  EXPECT_EQ(status, QUILLMAR_ERR_EMPTY_TREE);
  XMLCLOSETREE(empty);
  // Uses the closed handle on purpose: the same number gives "empty tree" while it is open and "no
  // tree" afterwards.
  saved(empty, 0, &status);
  EXPECT_EQ(status, QUILLMAR_ERR_NO_TREE);
  void* bytes = nullptr;
  // The tree and flags are good here, so the missing size pointer is what is refused; the next
  // call lacks both pointers and gives the same error.
  EXPECT_EQ(quillmar_save_memory(tree, &bytes, nullptr, 0), QUILLMAR_ERR_LENGTH);
  EXPECT_EQ(quillmar_save_memory(tree, nullptr, nullptr, 0), QUILLMAR_ERR_LENGTH);
  quillmar_free(nullptr);
  XMLCLOSETREE(data_only);
  XMLCLOSETREE(tree);
}

// A small tree whose text heap can be reckoned by hand: a text takes 4 bytes plus its length, so
// "12345" takes 9 and "x" takes 5. The tests change values through the public calls and watch
// where the texts lie.
class TextSpace : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_ = load("<a k=\"12345\" j=\"x\"><d>text</d></a>");
    ASSERT_NE(tree_, 0u);
    k_ = quillmar_find_attribute(tree_, 1, "k");
    j_ = quillmar_find_attribute(tree_, 1, "j");
    d_ = quillmar_find_child(tree_, 1, "d", 1);
  }
  void TearDown() override { XMLCLOSETREE(tree_); }
  // Gives the place of the node's text in the heap, not the text, so equal results before and
  // after a change mean that the text was replaced where it stood.
  uint32_t text_of(uint32_t node) {
    quillmar_node info;
    EXPECT_EQ(quillmar_node_info(tree_, node, &info), 0u);
    return info.value;
  }
  // Meant for short values: the buffer has room for 63 characters and the result of the call is
  // not looked at.
  std::string value(uint32_t node) {
    char buffer[64];
    quillmar_node_text(tree_, node, buffer, sizeof buffer);
    return buffer;
  }
  // The end of the used part of the heap, read from the library's own tree structure because the
  // tests need the exact number.
  uint32_t next_text() { return qm::tree_of(tree_)->next_text; }

  uint32_t tree_ = 0, k_ = 0, j_ = 0, d_ = 0;
};

TEST_F(TextSpace, AValueThatFitsTakesItsOldPlace) {
  const uint32_t at = text_of(k_), end = next_text();
  ASSERT_EQ(quillmar_set_text(tree_, k_, "99"), 0u);  // shorter
  EXPECT_EQ(text_of(k_), at);
  // Five characters fit again after the value had shrunk to two, so an entry must remember the
  // room it was given and not just its present length.
  ASSERT_EQ(quillmar_set_text(tree_, k_, "54321"), 0u);  // as long as the first
  EXPECT_EQ(text_of(k_), at);
  EXPECT_EQ(next_text(), end);
  EXPECT_EQ(value(k_), "54321");
  EXPECT_EQ(value(j_), "x");  // its neighbour untouched
  ASSERT_EQ(quillmar_set_text(tree_, k_, "1234567"), 0u);  // longer: appended, then the heap's last
  const uint32_t moved = text_of(k_);
  EXPECT_GE(moved, end);
  // Forty characters do not fit into the room of seven, but nothing lies behind the last entry, so
  // it can grow without moving.
  ASSERT_EQ(quillmar_set_text(tree_, k_, std::string(40, 'L').c_str()), 0u);  // the last entry grows where it is
  EXPECT_EQ(text_of(k_), moved);
  EXPECT_EQ(next_text(), moved + 4 + 40);
  ASSERT_EQ(quillmar_set_text(tree_, k_, ""), 0u);
  // The last entry also gives space back: an empty text leaves only its 4 bytes.
  EXPECT_EQ(next_text(), moved + 4);
  EXPECT_EQ(value(k_), "");
  EXPECT_EQ(value(d_), "text");
}

TEST_F(TextSpace, AMillionUpdatesOfOneValueStayWithinAFewBytes) {
  const uint32_t start = next_text();
  char number[16];
  uint32_t most = start;
  for (uint32_t i = 0; i < 1000000; ++i) {
    // The product wraps around for large i, which is well defined for unsigned numbers; the
    // remainder stays below 1000003, so a value has one to seven digits. Appending each of them
    // would take over five million bytes.
    std::snprintf(number, sizeof number, "%u", i * 7919u % 1000003u);
    ASSERT_EQ(quillmar_set_text(tree_, i % 2 == 0 ? k_ : d_, number), 0u);
    // The highest end is kept, because the heap can shrink again when its last entry gets a
    // shorter value.
    most = std::max(most, next_text());
  }
  EXPECT_LT(most - start, 64u);  // one entry's room for each of the two values
  EXPECT_EQ(value(j_), "x");
}

TEST_F(TextSpace, CompactionDropsTextsNothingRefersTo) {
  for (const char* v : {"a much longer value than before", "longer still, and longer than that one", "x"})
    ASSERT_EQ(quillmar_set_text(tree_, j_, v), 0u);
  ASSERT_EQ(quillmar_set_text(tree_, d_, "some new text of the element"), 0u);
  const uint32_t removed = quillmar_append_child(tree_, 1, QUILLMAR_DATA, "gone", "kept for its node");
  // Removing a node does not free its record, whose text can still be read, so compaction has to
  // count it as in use.
  ASSERT_EQ(quillmar_remove(tree_, removed), 0u);
  // Taken before compaction: the texts move, and the document must come out the same.
  const std::string before = saved(tree_, 0);
  const uint32_t end = next_text();
  ASSERT_EQ(quillmar_compact(tree_), 0u);
  EXPECT_LT(next_text(), end);
  // What is left: "12345", "x", the element's new text and the removed node's.
  EXPECT_EQ(next_text(), 1 + (4 + 5) + (4 + 1) + (4 + 28) + (4 + 17));
  EXPECT_EQ(saved(tree_, 0), before);
  EXPECT_EQ(value(removed), "kept for its node");
  ASSERT_EQ(quillmar_compact(tree_), 0u);  // nothing more to drop
  // The same sum as above, 68: the 1 at which the heap starts, then 9, 5, 32 and 21. A second run
  // finds nothing to drop.
  EXPECT_EQ(next_text(), 1u + 9 + 5 + 32 + 21);
  EXPECT_EQ(quillmar_compact(0), QUILLMAR_ERR_NO_TREE);
}

TEST_F(TextSpace, CompactionRefusesTextsThatOverlap) {
  // A record written by hand points into the middle of another's text.
  qm::select_tree(tree_);
  qm::NodeRecord r;
  // The whole record is read, changed in one field and written back, so that its name and links
  // stay. Neither call takes a tree, which is why one is selected first.
  qm::read_node(j_, r);
  // Two bytes on is still inside the entry of "12345", so the texts of k and j now share bytes,
  // and moving one would tear the other.
  r.value = text_of(k_) + 2;
  qm::write_node(j_, r);
  const uint32_t end = next_text();
  EXPECT_EQ(quillmar_compact(tree_), QUILLMAR_ERR_HEAP);
  // The refusal must come before anything is moved: the end of the heap and the value of k are as
  // they were.
  EXPECT_EQ(next_text(), end);
  EXPECT_EQ(value(k_), "12345");
}

}  // namespace
