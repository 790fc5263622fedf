// The name table: the hash, home slots, probing with wrap-around, overflow
// slots past 509 names, and the limits on names from a host.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/context.h"
#include "quillmar.h"
#include "frame/tree_registers.h"

namespace {

using qm::ctx;

// Checks the name table on its own, with a fresh tree for each fixture test so that counts start
// at 0. Names go in through names_intern and are sought with names_lookup; both report through the
// shared context, so lookup_slot and name_found must be read before the next call overwrites them.
// Slots 1 to 509 are chosen by hash and probing, later ones in order of arrival. The hash and
// host_name are tested without a tree.
class NameTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QUILLMAR('n');
    tree_ = XMLCREATE(&heap_);
    ASSERT_NE(tree_, 0u);
  }
  void TearDown() override { XMLCLOSETREE(tree_); }

  // Returns the slot left in the context, whether the name was new or already there. The check is
  // EXPECT because a gtest ASSERT cannot be used in a function that returns a value.
  static uint16_t intern(const std::string& name) {
    EXPECT_EQ(qm::names_intern(reinterpret_cast<const uint8_t*>(name.data()), static_cast<uint16_t>(name.size())), 0u);
    return ctx().lookup_slot;
  }
  // Adds nothing. On a miss lookup_slot is still set, to where the probe stopped, and some tests
  // read it.
  static bool lookup(const std::string& name) {
    qm::names_lookup(reinterpret_cast<const uint8_t*>(name.data()), static_cast<uint16_t>(name.size()));
    return ctx().name_found;
  }

  uint32_t tree_ = 0;
  uint16_t heap_ = 0;
};

// Each character is added after a shift by 4 bits: "ab" gives 0x61 * 16 + 0x62 = 0x672. The slot
// is the remainder by 509 plus 1: 1650 leaves 123, so slot 124. Slot 0 is therefore never a home
// slot.
TEST(NameHash, KnownValuesAndHomeSlots) {
  struct Case {
    const char* name;
    uint32_t hash;
    uint16_t slot;
  } cases[] = {{"a", 0x61, 98}, {"ab", 0x672, 124}, {"name", 0x74835, 305}, {"attribute", 0x0B8FF415, 47}, {"", 0, 1}};
  for (const Case& c : cases) {
    const uint32_t h = qm::name_hash(reinterpret_cast<const uint8_t*>(c.name), std::strlen(c.name));
    EXPECT_EQ(h, c.hash) << c.name;
    EXPECT_EQ(qm::home_slot(h), c.slot) << c.name;
  }
  // The high nibble is folded back in and cleared on long names.
  const std::string long_name(40, 'z');
  EXPECT_EQ(qm::name_hash(reinterpret_cast<const uint8_t*>(long_name.data()), long_name.size()) & qm::kHashMask, 0u);
}

TEST_F(NameTableTest, NewTableHasEmptySlotsAndLookupsChangeNothing) {
  EXPECT_EQ(qm::names_count(), 0u);
  EXPECT_FALSE(lookup("a"));
  // The empty home slot, 97 + 1, although the name was not found.
  EXPECT_EQ(ctx().lookup_slot, 98);
  EXPECT_EQ(qm::names_count(), 0u);
}

// A closed tree's table serves the next tree empty: none of its names, in
// its primary slots or past them, is found there, and each takes the slot
// it takes in a fresh table.
TEST_F(NameTableTest, TheNextTreeFindsNoneOfAClosedTreesNames) {
  for (int i = 0; i < 600; ++i) intern("n" + std::to_string(i));  // past the 509 primary slots
  intern(std::string(128, 'x'));
  XMLCLOSETREE(tree_);
  for (int round = 0; round < 2; ++round) {
    tree_ = XMLCREATE(&heap_);
    ASSERT_NE(tree_, 0u);
    EXPECT_EQ(qm::names_count(), 0u);
    EXPECT_FALSE(lookup("n0"));
    EXPECT_FALSE(lookup(std::string(128, 'x')));
    EXPECT_EQ(intern("a"), 98);
    EXPECT_EQ(intern("n0"), intern("n0"));
    EXPECT_EQ(qm::names_count(), 2u);
    if (round == 0) XMLCLOSETREE(tree_);
  }
}

TEST_F(NameTableTest, InterningTwiceGivesOneEntryAndCaseMatters) {
  EXPECT_EQ(intern("a"), 98);
  EXPECT_EQ(intern("a"), 98);
  EXPECT_EQ(qm::names_count(), 1u);
  const uint16_t upper = intern("A");
  EXPECT_NE(upper, 98);
  EXPECT_EQ(qm::names_count(), 2u);
  EXPECT_TRUE(lookup("a"));
  EXPECT_EQ(ctx().lookup_slot, 98);
  EXPECT_EQ(intern(""), 1);  // the empty name is a name like any other
}

TEST_F(NameTableTest, CollisionsProbeOnAndWrapFrom509To1) {
  // "bop" and "dom" both have home slot 509, "boq" home slot 1.
  EXPECT_EQ(intern("bop"), 509);
  // Slot 509 is taken, so the probe wraps to 1. That pushes "boq" out of its own home slot to 2,
  // so the order of these calls matters.
  EXPECT_EQ(intern("dom"), 1);
  EXPECT_EQ(intern("boq"), 2);
  for (const char* n : {"bop", "dom", "boq"}) EXPECT_TRUE(lookup(n)) << n;
  EXPECT_EQ(intern("dom"), 1);
  EXPECT_FALSE(lookup("fnz"));  // also home 509: probes 509, 1, 2 and stops at the empty 3
  EXPECT_EQ(ctx().lookup_slot, 3);
}

TEST_F(NameTableTest, NamesPast509TakeOverflowSlotsInOrder) {
  std::vector<uint16_t> slots;
  for (int i = 0; i < 509; ++i) slots.push_back(intern("n" + std::to_string(i)));
  // The hash scatters the names, so the slots are sorted first; a slot given twice or left out
  // then breaks the run 1 to 509.
  std::sort(slots.begin(), slots.end());
  for (int i = 0; i < 509; ++i) ASSERT_EQ(slots[i], i + 1);  // every primary slot used once
  // A full table reports a new name absent at its home slot.
  EXPECT_FALSE(lookup("extra"));
  EXPECT_EQ(ctx().lookup_slot, qm::home_slot(qm::name_hash(reinterpret_cast<const uint8_t*>("extra"), 5)));
  EXPECT_EQ(intern("extra"), 510);
  EXPECT_EQ(intern("more"), 511);
  // Interning again must find the overflow entry and not take slot 512.
  EXPECT_EQ(intern("extra"), 510);
  EXPECT_TRUE(lookup("n17"));
  ASSERT_NE(qm::names_entry(511), nullptr);
  EXPECT_EQ(qm::names_entry(511)->view(), "more");
  qm::names_fetch(510);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ctx().name_buf), ctx().name_len), "extra");
}

TEST_F(NameTableTest, The65536thNameIsRefused) {
  // The number strings are temporaries that last until the end of the full expression, so the
  // bytes stay valid during the call.
  for (uint32_t i = 0; i < qm::kMaxSlots; ++i) ASSERT_EQ(qm::names_intern(reinterpret_cast<const uint8_t*>(std::to_string(i).data()), static_cast<uint16_t>(std::to_string(i).size())), 0u);
  EXPECT_EQ(qm::names_count(), qm::kMaxSlots);
  const std::string last = "one too many";
  EXPECT_EQ(qm::names_intern(reinterpret_cast<const uint8_t*>(last.data()), static_cast<uint16_t>(last.size())),
            QUILLMAR_ERR_NAME_TABLE);
  // The refused name leaves no trace, and the last one accepted can still be found.
  EXPECT_FALSE(lookup(last));
  EXPECT_TRUE(lookup("65534"));
}

TEST(HostName, LongerThan128BytesIsRefusedAndNamesNothing) {
  const uint8_t* bytes = nullptr;
  uint16_t length = 0;
  const std::string ok(128, 'x'), too_long(129, 'x');
  // The limit itself is accepted; one byte more, or a null pointer, is refused.
  EXPECT_TRUE(qm::host_name(ok.c_str(), &bytes, &length));
  EXPECT_EQ(length, 128);
  EXPECT_FALSE(qm::host_name(too_long.c_str(), &bytes, &length));
  EXPECT_FALSE(qm::host_name(nullptr, &bytes, &length));
}

}  // namespace
