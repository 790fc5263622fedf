// The document dialect: documents in, records and texts out.
#include <gtest/gtest.h>

#include <string>

#include "test_load_host.h"

namespace {

using qmtest::LoadHost;

struct Case {
  const char* what;
  std::string document;
  std::string records;  // LoadHost::records of the tree, or "" for no tree
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class LoadRules : public ::testing::TestWithParam<Case> {};

TEST_P(LoadRules, BuildsTheRecordsItsRulesGive) {
  const Case& c = GetParam();
  LoadHost host;
  const uint32_t tree = host.load(c.document);
  EXPECT_EQ(tree != 0 ? host.records(tree) : std::string(), c.records) << c.what;
  if (tree != 0) XMLCLOSETREE(tree);
}

const Case kCases[] = {
    {"the record layout", R"(<r><a x="1" y="2"/><b>text</b><c/></r>)",
     "1 r E 12 -1|12 a E 23 45|23 x A '1' 34|34 y A '2' 0|45 b D 'text' 56|56 c E 0 0|next 67"},
};

INSTANTIATE_TEST_SUITE_P(Documents, LoadRules, ::testing::ValuesIn(kCases));

}  // namespace
