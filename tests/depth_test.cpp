// readdepth: the depths kept in file order within the column from 0 to the
// top of the base, both ends included; everything else is dropped silently.
#include <string>
#include <vector>

#include "core/console.h"
#include "programs/run.h"
#include "methods/pullback/site.h"
#include "testutil.h"

namespace {

using namespace vantorik;

using namespace vantorik::detail;

// Two layers over a base whose top lies at 20.
class DepthList : public ::testing::Test {
 protected:
  AnalysisState s;
  void SetUp() override {
    createmodes(s, 1);
    readlayer(s, memoryinput(files::layer, "0,1.8,200,1,0.05\r\n8,1.9,300,1,0.03\r\n20,2.0,400,1,0.02\r\n"));
    ASSERT_EQ(s.nlayer, 2);
    s.ndepth = 99;  // left from elsewhere: the stage counts afresh
  }
  void read(const std::string& depth) { readdepth(s, memoryinput(files::depth, depth)); }
  std::vector<double> kept() {
    std::vector<double> z;
    for (std::int64_t i = 1; i <= s.ndepth; ++i) z.push_back(s.zo(i));
    return z;
  }
};

struct DepthCase {
  const char* why;
  std::string file;
  std::vector<double> kept;
};

// A row shows as its reason in the test list and in failure reports.
void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.why; }

class DepthFilter : public DepthList, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(DepthFilter, KeepsDepthsWithinTheColumnInFileOrder) {
  const DepthCase& c = GetParam();
  SCOPED_TRACE(c.why);
  read(c.file);
  EXPECT_EQ(kept(), c.kept);
  EXPECT_EQ(s.ndepth, static_cast<std::int32_t>(c.kept.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, DepthFilter,
    ::testing::Values(
        DepthCase{"both ends kept, negative and below the base dropped, duplicates kept",
                  "0\r\n5\r\n-1\r\n25\r\n20\r\n5\r\n", {0, 5, 20, 5}},
        DepthCase{"file order, not sorted", "10\r\n2\r\n", {10, 2}},
        DepthCase{"empty file", "", {}},
        DepthCase{"all out of range", "-0.5\r\n20.001\r\n", {}},
        DepthCase{"a lone comma repeats the depth before it, kept or dropped alike",
                  "5\r\n,\r\n25\r\n,\r\n3\r\n", {5, 5, 3}},
        DepthCase{"not a number and infinity are dropped", "nan\r\n3\r\ninf\r\n-inf\r\n4\r\n", {3, 4}},
        DepthCase{"a note behind the depth is not read", "6,point A\r\n7 B\r\n", {6, 7}}),
    [](const ::testing::TestParamInfo<DepthCase>& i) { return "case" + std::to_string(i.index); });

TEST_F(DepthList, RoomForEveryRecordOfTheFile) {
  read("1\r\n-1\r\n2\r\n");
  EXPECT_EQ(s.ndepth, 2);
  EXPECT_EQ(s.zo.size(), 3);
}

}  // namespace
