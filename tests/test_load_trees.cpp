// Whole trees: nesting and breadth that no machine stack would hold, the
// registers a load leaves, UTF-8 documents, more names than the 509 slots,
// and XMLELEMENT called by a host.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/charset.h"
#include "store/tree.h"
#include "support.h"
#include "test_load_host.h"

namespace {

using qmtest::LoadHost;

// Loads whole documents through LoadHost and checks the trees, registers and names they leave.
// Nodes lie in document order as 11-byte records from offset 1, so the tests work out where each
// node must be and compare its type, value (first child or text) and next link. Smaller trees are
// compared as one string from LoadHost::records; the big ones are read record by record through
// these helpers. read_node takes no tree handle, so select_tree must come before them. The deep
// and broad loads run inside on_small_stack, where recursion for each level would run out of
// stack.
qm::NodeRecord record_at(uint32_t at) {
  qm::NodeRecord r;
  qm::read_node(at, r);
  return r;
}

// A slot without an entry gives "#", so a wrong slot shows up as a failed comparison and not as a
// null dereference.
std::string name_of(const qm::NodeRecord& r) {
  const qm::NameEntry* e = qm::names_entry(r.name_slot);
  return e != nullptr ? std::string(e->view()) : "#";
}

TEST(LoadTrees, AMillionDeepLoadsOnASmallStack) {
  constexpr uint32_t kDepth = 1000000;
  std::string doc;
  // Each level costs 7 bytes: 3 for the start tag and 4 for the end tag.
  doc.reserve(kDepth * 7);
  for (uint32_t i = 0; i < kDepth; ++i) doc += "<a>";
  for (uint32_t i = 0; i < kDepth; ++i) doc += "</a>";
  LoadHost host;
  uint32_t tree = 0;
  qmtest::on_small_stack([&] { tree = host.load(doc); });
  ASSERT_NE(tree, 0u);
  qm::select_tree(tree);
  ASSERT_EQ(qm::ctx().tree->next_node, 1 + kDepth * qm::kRecordSize);
  int wrong = 0;
  for (uint32_t k = 0; k < kDepth; ++k) {
    const uint32_t at = 1 + k * qm::kRecordSize;
    const qm::NodeRecord r = record_at(at);
    // Each element's only child is the record right after it: the one at 1 has value 12, the one
    // at 12 has value 23, and the deepest has 0. Only the root's next is kEndLink.
    const uint32_t value = k + 1 < kDepth ? at + qm::kRecordSize : 0;
    const uint32_t next = k == 0 ? qm::kEndLink : 0;
    // Mismatches are counted and checked once after the loop, so a broken load gives one failure
    // and not a million.
    wrong += r.type != qm::kElement || r.value != value || r.next != next;
  }
  EXPECT_EQ(wrong, 0);
  XMLCLOSETREE(tree);
}

TEST(LoadTrees, AMillionSiblingsLoadOnASmallStack) {
  constexpr uint32_t kCount = 1000000;
  std::string doc = "<r>";
  doc.reserve(kCount * 4 + 8);
  for (uint32_t i = 0; i < kCount; ++i) doc += "<a/>";
  doc += "</r>";
  LoadHost host;
  uint32_t tree = 0;
  qmtest::on_small_stack([&] { tree = host.load(doc); });
  ASSERT_NE(tree, 0u);
  qm::select_tree(tree);
  // The root takes a record too, hence kCount + 1.
  ASSERT_EQ(qm::ctx().tree->next_node, 1 + (kCount + 1) * qm::kRecordSize);
  EXPECT_EQ(record_at(1).value, 12u);
  int wrong = 0;
  for (uint32_t k = 0; k < kCount; ++k) {
    const uint32_t at = 12 + k * qm::kRecordSize;
    const qm::NodeRecord r = record_at(at);
    // The siblings are linked by next alone: 12 leads to 23, 23 to 34, and the last holds 0.
    wrong += r.type != qm::kElement || r.value != 0 || r.next != (k + 1 < kCount ? at + qm::kRecordSize : 0);
  }
  EXPECT_EQ(wrong, 0);
  XMLCLOSETREE(tree);
}

TEST(LoadTrees, NestedProcessingInstructionsAndDeclarationsNeedNoStack) {
  std::string pis, decls;
  for (int i = 0; i < 1000000; ++i) pis += "<?";
  for (int i = 0; i < 200000; ++i) decls += "<?xml a=\"1\" ";
  LoadHost host;
  // The starting values are the opposite of what is expected, so a load that never ran cannot
  // pass: a and b must become 0, c must become nonzero.
  uint32_t a = 1, b = 1, c = 0;
  qmtest::on_small_stack([&] {
    // Neither of the first two documents is ever completed, so both loads give 0; the third then
    // shows that the same host still loads after two failures.
    a = host.load(pis + "<r/>");
    b = host.load(decls + "?>");
    // A declaration ends two significant characters after its '?', and the
    // second is the result of the read that met it: the inner one's '?'
    // ends the outer one too.
    c = host.load("<?xml <?xml ?>?><r/>");
  });
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 0u);
  ASSERT_NE(c, 0u);
  EXPECT_EQ(LoadHost::records(c), "1 r E 0 -1|next 12");
  XMLCLOSETREE(c);
}

TEST(LoadTrees, ALoadLeavesTheRegistersOfTheLastStepsItTook) {
  LoadHost host;
  // The records are r at 1, a at 12, x at 23, y at 34 and b at 45, which puts the next free offset
  // at 56.
  const uint32_t tree = host.load(R"(<r><a x="1" y="2"/><b>t</b></r>)");
  ASSERT_NE(tree, 0u);
  const qm::Context& c = qm::ctx();
  EXPECT_EQ(c.current_tree, tree);
  EXPECT_EQ(c.node_cursor, 56u);
  EXPECT_EQ(c.tree->next_node, 56u);
  EXPECT_EQ(c.prev_node, 34u);  // the last attribute appended
  EXPECT_EQ(c.node_buf.next, 0u);  // rewritten as the end of a's chain
  EXPECT_EQ(qmtest::heap_text(c.text_heap, c.node_buf.value), "2");
  EXPECT_EQ(qmtest::heap_text(c.text_heap, c.text_cursor), "t");
  // The buffer holds a mark byte of 3 before the name, so name_len must be 2 here; the string is
  // built from that length, not from a terminator.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.name_buf), c.name_len), "\3r");  // the end tag's name
  XMLCLOSETREE(tree);
}

TEST(LoadTrees, TheDeclarationsEncodingMakesTheTreeUtf8InAnyLetterCase) {
  struct Case {
    const char* declaration;
    uint8_t utf8;
  };
  // Only the whole value UTF-8, in an attribute named exactly encoding, of a target xml sets the
  // flag; letter case is ignored in all three. A trailing space, a longer attribute name or
  // another target leaves it 0.
  const Case cases[] = {
      {R"(<?xml version="1.0" encoding="utf-8" ?>)", 1}, {R"(<?XmL Encoding="Utf-8"?>)", 1},
      {R"(<?xml version="1.0"?>)", 0},                  {R"(<?xml encoding="UTF-16"?>)", 0},
      {R"(<?xml encoding="UTF-8 "?>)", 0},              {R"(<?xml encodings="UTF-8"?>)", 0},
      {R"(<?pi encoding="UTF-8"?>)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declaration);
    LoadHost host;
    const uint32_t tree = host.load(std::string(c.declaration) + "\r\n<r/>");
    ASSERT_NE(tree, 0u);
    EXPECT_EQ(qm::tree_of(tree)->utf8, c.utf8);
    // Neither the declaration nor the line break after it becomes a node: the root is still the
    // record at 1.
    EXPECT_EQ(LoadHost::records(tree), "1 r E 0 -1|next 12");
    XMLCLOSETREE(tree);
  }
}

TEST(LoadTrees, Utf8NamesDataAndValuesAreConvertedButCdataIsNot) {
  LoadHost host;
  // Characters with a single-byte form become that byte (C3 A9 gives E9, E2 82 AC gives 80). One
  // without becomes '?' in values and '_' in names, as does the stray FF. The literal is split
  // after \xFF because the hex escape would otherwise take the following a as a digit.
  const std::string doc =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<r v=\"caf\xC3\xA9 \xCE\xA9\"><\xC3\xA9t\xC3\xA9>\xE2\x82\xAC 1</\xC3\xA9t\xC3\xA9>"
      "<\xC3\xA9t\xC3\xA9/><\xCE\xA9x/><\xFF" "a/><c><![CDATA[\xC3\xA9]]></c></r>";
  const uint32_t tree = host.load(doc);
  ASSERT_NE(tree, 0u);
  EXPECT_EQ(LoadHost::records(tree),
            "1 r E 12 -1|12 v A 'caf\xE9 ?' 23|23 \xE9t\xE9 D '\x80 1' 34|34 \xE9t\xE9 E 0 45|"
            "45 _x E 0 56|56 _a E 0 67|67 c C '\xC3\xA9' 0|next 78");
  EXPECT_EQ(record_at(23).name_slot, record_at(34).name_slot);  // one name, interned once
  XMLCLOSETREE(tree);
}

TEST(LoadTrees, LongEntriesAreStoredAndConvertedWhole) {
  std::string e_acute;
  for (int i = 0; i < 10000; ++i) e_acute += "\xC3\xA9";  // crosses blocks, never split in the entry
  const std::string v4096(4096, 'v'), v4097(4097, 'w');
  LoadHost host;
  const uint32_t tree = host.load("<?xml encoding=\"utf-8\"?><r a=\"" + v4096 + "\" b=\"" + v4097 + "\"><d>" +
                                  e_acute + "</d></r>");
  ASSERT_NE(tree, 0u);
  // The attributes a and b are at 12 and 23 and d at 34; their values are offsets into this text
  // heap. The 20000 bytes of d must shrink to 10000.
  const uint16_t heap = qm::tree_of(tree)->text_heap;
  qm::select_tree(tree);
  EXPECT_EQ(qmtest::heap_text(heap, record_at(12).value), v4096);
  EXPECT_EQ(qmtest::heap_text(heap, record_at(23).value), v4097);
  EXPECT_EQ(qmtest::heap_text(heap, record_at(34).value), std::string(10000, '\xE9'));
  XMLCLOSETREE(tree);
}

TEST(LoadTrees, InPlaceConversionGivesWhatACopyGives) {
  // The loader converts entries in the text heap where they lie.
  std::string text;
  // The C3 that ends each round is followed by the next round's a, and in the last round by the
  // end of the input, so a broken and a cut-off sequence are both covered.
  for (int i = 0; i < 300; ++i) text += "ab\xC3\xA9\xE2\x82\xAC\xFF\xCE\xA9z\xF0\x9F\x98\x80\xC3";
  std::vector<uint8_t> copy(text.size()), in_place(text.begin(), text.end());
  const size_t n = qm::utf8_to_sbcs(reinterpret_cast<const uint8_t*>(text.data()), text.size(), copy.data(), '?');
  EXPECT_EQ(qm::utf8_to_sbcs(in_place.data(), in_place.size(), in_place.data(), '?'), n);
  // Only the first n bytes count; after them the in-place buffer still holds leftover source
  // bytes.
  EXPECT_EQ(std::memcmp(copy.data(), in_place.data(), n), 0);
}

TEST(LoadTrees, MoreThan509NamesTakeTheOverflowSlots) {
  std::string doc = "<r>";
  for (int i = 0; i < 700; ++i) doc += "<n" + std::to_string(i) + "/>";
  for (int i = 0; i < 700; i += 7) doc += "<n" + std::to_string(i) + "/>";
  doc += "</r>";
  LoadHost host;
  const uint32_t tree = host.load(doc);
  ASSERT_NE(tree, 0u);
  qm::select_tree(tree);
  // The 700 different names and r; the 100 repeats in the second run add none.
  EXPECT_EQ(qm::names_count(), 701u);
  int wrong = 0;
  uint32_t at = 12;
  for (int i = 0; i < 700; ++i, at += qm::kRecordSize) wrong += name_of(record_at(at)) != "n" + std::to_string(i);
  // at runs on from the first loop, so each repeat is compared with the first node of its name:
  // the second repeat, n7, with the record at 12 + 7 * 11 = 89.
  for (int i = 0; i < 700; i += 7, at += qm::kRecordSize)
    wrong += record_at(at).name_slot != record_at(12 + i * qm::kRecordSize).name_slot;
  EXPECT_EQ(wrong, 0);
  XMLCLOSETREE(tree);
}

TEST(LoadTrees, XmlelementOutsideALoadReturns0AndChangesNothing) {
  QUILLMAR('n');
  uint16_t heap;
  const uint32_t tree = XMLCREATE(&heap);
  // Nonzero bytes throughout let the comparison below notice a record that was cleared or filled
  // in.
  uint8_t record[qm::kRecordSize] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 2};
  uint8_t before[qm::kRecordSize];
  std::memcpy(before, record, sizeof record);
  const uint32_t cursor = qm::ctx().node_cursor;
  EXPECT_EQ(XMLELEMENT(&tree, record), 0u);
  EXPECT_EQ(std::memcmp(record, before, sizeof record), 0);
  EXPECT_EQ(qm::ctx().node_cursor, cursor);
  // Both heaps still stand at 1, their first offset, so no node and no text was added.
  EXPECT_EQ(qm::ctx().tree->next_node, 1u);
  EXPECT_EQ(qm::ctx().tree->next_text, 1u);
  XMLCLOSETREE(tree);
}

}  // namespace

namespace {

// In a UTF-8 document the 128 bytes a name may hold are counted once it is
// converted, so a name the writer wrote from 128 single-byte characters
// loads back whole; past 128 characters the rest is read on as what follows.
TEST(LoadTrees, AUtf8DocumentsNameIsCutAt128ConvertedBytes) {
  std::string e100, e130;
  for (int i = 0; i < 100; ++i) e100 += "\xC3\xA9";
  for (int i = 0; i < 130; ++i) e130 += "\xC3\xA9";
  LoadHost host;
  const uint32_t tree = host.load("<?xml encoding=\"UTF-8\"?><r><" + e100 + " a=\"1\"/><" + e130 + "/></r>");
  ASSERT_NE(tree, 0u);
  // The 100-character name is 200 bytes in the document yet is kept whole. Of the 130 characters,
  // 128 make the element's name and the two left over become the name of an attribute at 45.
  EXPECT_EQ(LoadHost::records(tree), "1 r E 12 -1|12 " + std::string(100, '\xE9') + " E 23 34|23 a A '1' 0|34 " +
                                         std::string(128, '\xE9') + " E 45 0|45 \xE9\xE9 A 'r>' 0|next 56");
  XMLCLOSETREE(tree);
}

// A 128-byte name is legal, so its end tag (the mark and 128 bytes) must end
// where it does: the rest of the document follows it.
TEST(LoadTrees, TheEndTagOfA128ByteNameEndsAtItsDelimiter) {
  const std::string a128(128, 'a');
  LoadHost host;
  // b must come out as the child and c as the next sibling; an end tag read too far or too short
  // would disturb c's record at 34.
  const uint32_t tree = host.load("<r><" + a128 + "><b/></" + a128 + "><c/></r>");
  ASSERT_NE(tree, 0u);
  EXPECT_EQ(LoadHost::records(tree), "1 r E 12 -1|12 " + a128 + " E 23 34|23 b E 0 0|34 c E 0 0|next 45");
  XMLCLOSETREE(tree);
}

}  // namespace
