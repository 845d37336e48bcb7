// readlayer: the layer table read into the state, its two checks (first top
// depth 0, thicknesses positive) with their exact console bytes, and the
// derived thickness, impedance ratio, characteristic period and mass.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/console.h"
#include "programs/run.h"
#include "core/stop.h"
#include "methods/pullback/site.h"
#include "testutil.h"

namespace {

using namespace vantorik;

using namespace vantorik::detail;


// What readlayer did: the status it stopped with (-1 when it returned) and
// the console bytes it wrote.
struct Outcome {
  int status = -1;
  std::string out;
};

class LayerTable : public ::testing::Test {
 protected:
  AnalysisState s;
  Outcome read(const std::string& layer) {
    Outcome o;
    createmodes(s, 1);
    try {
      readlayer(s, memoryinput(files::layer, layer));
    } catch (const RunStop& stop) {
      o.status = stop.status;
      o.out = stop.check ? check_console(*stop.check) : std::string();
      EXPECT_EQ(stop.message, "") << "a failed check has no diagnostic for standard error";
    }
    return o;
  }
};

const std::string topdepthline = std::string(text::topdepth) + "\r\n";

// The thickness message for a layer number of one digit: the headline, then
// one blank, the text, one separator blank and the integer right-aligned in
// eleven characters.
std::string thicknessmessage(char digit) {
  return std::string(text::thickness) + "\r\n" + " " + std::string(text::layerno) + " " +
         std::string(10, ' ') + digit + "\r\n";
}

TEST_F(LayerTable, TwoRowsGiveThicknessMassRatioAndPeriod) {
  // A note behind the five values of a row is not read.
  Outcome o = read("0,1.8,100,1,0.05,clay\r\n10,2.0,400,1,0.02\r\n");
  ASSERT_EQ(o.status, -1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(s.nlayer, 1);
  ASSERT_EQ(s.zt.size(), 2);
  ASSERT_EQ(s.th.size(), 1);
  ASSERT_EQ(s.r.size(), 1);
  EXPECT_EQ(s.he(1), 0.05);
  EXPECT_EQ(s.he(2), 0.02);
  EXPECT_DOUBLE_EQ(s.th(1), 10);
  EXPECT_DOUBLE_EQ(s.msum, 18);
  EXPECT_DOUBLE_EQ(s.r(1), 0.225);
  EXPECT_DOUBLE_EQ(s.tg, 0.4);
  // The standing-wave arrays are made for every row and mode, ready to fill.
  EXPECT_EQ(s.a.rows, 2);
  EXPECT_EQ(s.a.cols, 1);
  EXPECT_EQ(s.b.rows, 2);
  EXPECT_EQ(s.a0.size(), 2);
  EXPECT_EQ(s.b0.size(), 2);
}

TEST_F(LayerTable, DesignVelocityIsCoefficientTimesVelocityAndDrivesTheDerivedValues) {
  // Three rows, so the sums run over two layers and each ratio uses the row
  // directly below its layer.
  Outcome o = read("0,1.8,150,1.2,0.05\r\n10,2.0,400,1,0.03\r\n25,2.2,500,1,0.02\r\n");
  ASSERT_EQ(o.status, -1);
  EXPECT_EQ(s.nlayer, 2);
  EXPECT_EQ(s.vs(1), 150);
  EXPECT_EQ(s.cv(1), 1.2);
  EXPECT_DOUBLE_EQ(s.vsd(1), 180);
  EXPECT_EQ(s.vsd(2), 400);
  EXPECT_EQ(s.vsd(3), 500);
  EXPECT_DOUBLE_EQ(s.th(2), 15);
  EXPECT_DOUBLE_EQ(s.msum, 1.8 * 10 + 2.0 * 15);
  EXPECT_DOUBLE_EQ(s.r(1), (1.8 * 180 / 2.0) / 400);
  EXPECT_DOUBLE_EQ(s.r(2), (2.0 * 400 / 2.2) / 500);
  EXPECT_DOUBLE_EQ(s.tg, 10.0 * 4 / 180 + 15.0 * 4 / 400);
}

TEST_F(LayerTable, BaseOnlyHasNoLayersAndZeroPeriodAndMass) {
  s.tg = 5;  // left from elsewhere: the stage starts both sums afresh
  s.msum = 7;
  Outcome o = read("0,2.0,400,1,0.02\r\n");
  ASSERT_EQ(o.status, -1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(s.nlayer, 0);
  EXPECT_EQ(s.zt.size(), 1);
  EXPECT_EQ(s.th.size(), 0);
  EXPECT_EQ(s.r.size(), 0);
  EXPECT_EQ(s.tg, 0);
  EXPECT_EQ(s.msum, 0);
}

struct CheckCase {
  const char* why;
  std::string layer;
  std::string message;  // empty: the table passes
};

// A row shows as its reason in the test list and in failure reports.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.why; }

class LayerCheck : public LayerTable, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(LayerCheck, StopsWithTheFirstFailingCheckOnly) {
  const CheckCase& c = GetParam();
  SCOPED_TRACE(c.why);
  Outcome o = read(c.layer);
  EXPECT_EQ(o.out, c.message);
  EXPECT_EQ(o.status, c.message.empty() ? -1 : exit_check);
}

std::string rows(std::initializer_list<const char*> depths) {
  std::string t;
  for (const char* d : depths) t += std::string(d) + ",1.8,200,1,0.05\r\n";
  return t;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LayerCheck,
    ::testing::Values(
        CheckCase{"first top depth not 0: reported before the bad thickness that follows",
                  rows({"0.5", "0.2", "3"}), topdepthline},
        CheckCase{"a first top depth that is not a number is not 0", rows({"nan", "5"}), topdepthline},
        CheckCase{"negative zero counts as 0", rows({"-0", "5"}), ""},
        CheckCase{"an empty file has no first row at depth 0", "", topdepthline},
        CheckCase{"zero thickness of layer 2", rows({"0", "2", "2", "5"}), thicknessmessage('2')},
        CheckCase{"negative thickness of layer 2", rows({"0", "3", "1"}), thicknessmessage('2')},
        CheckCase{"negative thickness of the first layer", rows({"0", "-1"}), thicknessmessage('1')},
        CheckCase{"only the first of two bad layers is reported", rows({"0", "5", "4", "3"}),
                  thicknessmessage('2')},
        CheckCase{"a thickness that is not a number passes", rows({"0", "nan", "5"}), ""},
        CheckCase{"infinite depths give a thickness that is not a number: passes",
                  rows({"0", "inf", "inf"}), ""}),
    [](const ::testing::TestParamInfo<CheckCase>& i) { return "case" + std::to_string(i.index); });

}  // namespace
