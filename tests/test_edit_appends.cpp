// The adding entries remember where the last add of a name under a parent
// went, so that appending to one long run or chain costs the same for the
// last child as for the first.  The memory must never change a result:
// random edit sequences give the same results, registers and records with
// it as with the memory dropped before every call.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "frame/context.h"
#include "quillmar.h"
#include "store/tree.h"
#include "test_load_host.h"

namespace {

struct Outcome {
  uint32_t result, node_cursor, text_cursor;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << o.result << " (node_cursor " << o.node_cursor << ", text_cursor " << o.text_cursor << ")";
}

TEST(EditMemory, RandomEditsGiveWhatEditsWithoutItGive) {
  QUILLMAR('n');
  const char* const names[] = {"a", "b", "c", "item"};
  const uint8_t types[] = {QUILLMAR_ELEMENT, QUILLMAR_ELEMENT, QUILLMAR_DATA, QUILLMAR_DATA, QUILLMAR_CDATA, 9};
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    uint16_t heap;
    const uint32_t with = XMLCREATE(&heap), without = XMLCREATE(&heap);
    std::vector<uint32_t> elements;  // offsets of the elements made, the same in both trees
    for (const uint32_t t : {with, without}) elements = {XMLINSCHILDELMNT(t, 0, QUILLMAR_ELEMENT, 0, "r", nullptr)};
    uint32_t parent = 1, last = 1;
    const char* name = "a";
    for (int step = 0; step < 400; ++step) {
      switch (pick(10)) {  // the parent: mostly the same again, as hosts build lists
        case 0: parent = 0; break;
        case 1: case 2: parent = last; break;
        case 3: case 4: parent = elements[pick(static_cast<uint32_t>(elements.size()))]; break;
        default: break;
      }
      if (pick(4) == 0) name = names[pick(4)];
      const uint8_t type = types[pick(6)];
      const uint32_t op = pick(20);
      const std::string text = std::to_string(step);
      const auto edit = [&](uint32_t t) {
        const auto length = static_cast<uint32_t>(text.size());
        uint32_t r;
        if (op < 11) {
          r = XMLADDCHILDELMNT(t, parent, type, length, name, text.data());
        } else if (op < 15) {
          r = XMLINSCHILDELMNT(t, parent, type, length, name, text.data());
        } else if (op < 19) {
          r = XMLADDATTRIBUTE(t, parent, length, name, text.data());
        } else {
          r = XMLDELELEMENTS(t, parent, name);
        }
        return Outcome{r, qm::ctx().node_cursor, qm::ctx().text_cursor};
      };
      const Outcome remembered = edit(with);
      forget_edit_hints(*qm::tree_of(without));
      const Outcome walked = edit(without);
      ASSERT_EQ(remembered, walked) << "step " << step << ", edit " << op << " of " << name << " under " << parent;
      if (op < 15 && type == QUILLMAR_ELEMENT && walked.result != 0) elements.push_back(last = walked.result);
    }
    EXPECT_EQ(qmtest::LoadHost::records(with), qmtest::LoadHost::records(without));
    XMLCLOSETREE(with);
    XMLCLOSETREE(without);
  }
}

}  // namespace
