// readsag and s_agint: the scale factor, the input-row and period checks with
// their exact console bytes, the stop on a header without spectrum rows, and
// the interpolation on logarithmic scales with its ends.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "core/console.h"
#include "programs/run.h"
#include "core/stop.h"
#include "methods/pullback/site.h"
#include "testutil.h"

namespace {

using namespace vantorik;

using namespace vantorik::detail;


struct Outcome {
  int status = -1;  // -1: readsag returned
  std::string out;
};

// One layer of 20 over its base: nlayer is 1, so the input row may be 0 to 2.
class Spectrum : public ::testing::Test {
 protected:
  AnalysisState s;
  void SetUp() override {
    createmodes(s, 1);
    readlayer(s, memoryinput(files::layer, "0,1.8,200,1,0.05\r\n20,2.0,400,1,0.02\r\n"));
    ASSERT_EQ(s.nlayer, 1);
  }
  Outcome read(const std::string& sag) {
    Outcome o;
    try {
      readsag(s, memoryinput(files::spectrum, sag));
    } catch (const RunStop& stop) {
      o.status = stop.status;
      o.out = stop.check ? check_console(*stop.check) : std::string();
      EXPECT_EQ(stop.message, "") << "a failed check has no diagnostic for standard error";
    }
    return o;
  }
};

TEST_F(Spectrum, ScaleFactorMultipliesAccelerationsButNotPeriods) {
  Outcome o = read("2.0,0\r\n0.1,1.0\r\n1.0,0.1\r\n");
  ASSERT_EQ(o.status, -1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(s.sfac, 2.0);
  EXPECT_EQ(s.inputlayer, 0);
  ASSERT_EQ(s.nper, 2);
  EXPECT_EQ(s.s_ag0(1, 1), 0.1);
  EXPECT_EQ(s.s_ag0(2, 1), 1.0);
  EXPECT_EQ(s.s_ag0(1, 2), 2.0);
  EXPECT_DOUBLE_EQ(s.s_ag0(2, 2), 0.2);
}

// The input-row message: an item line with the one text, then one with the
// text and the value right-aligned in eleven characters after a blank.
std::string inputlayermessage(const std::string& field11) {
  return " " + std::string(text::inputlayerbad) + "\r\n" + " " + std::string(text::inputlayereq) + " " +
         field11 + "\r\n";
}

const std::string periodheadline = std::string(text::periodorder) + "\r\n";

// The period message's item line for one-digit row numbers.
std::string periodpair(char first, char second) {
  const std::string pad(10, ' ');
  return " " + pad + first + " " + std::string(text::comma) + " " + pad + second + " " +
         std::string(text::pointno) + "\r\n";
}

const std::string nospectrumline = std::string(text::nospectrum) + "\r\n";

struct CheckCase {
  const char* why;
  std::string sag;
  std::string message;  // empty: both checks pass
};

// A row shows as its reason in the test list and in failure reports.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.why; }

class SpectrumCheck : public Spectrum, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(SpectrumCheck, StopsWithTheFirstFailingCheckOnly) {
  const CheckCase& c = GetParam();
  SCOPED_TRACE(c.why);
  Outcome o = read(c.sag);
  EXPECT_EQ(o.out, c.message);
  EXPECT_EQ(o.status, c.message.empty() ? -1 : exit_check);
}

const std::string rows = "0.1,6\r\n0.4,6\r\n1.0,6\r\n";

INSTANTIATE_TEST_SUITE_P(
    Table, SpectrumCheck,
    ::testing::Values(
        CheckCase{"input row 0: the base", "1,0\r\n" + rows, ""},
        CheckCase{"input row nlayer+1: the base row itself", "1,2\r\n" + rows, ""},
        CheckCase{"input row below 0", "1,-1\r\n" + rows, inputlayermessage(std::string(9, ' ') + "-1")},
        CheckCase{"input row nlayer+2", "1,3\r\n" + rows, inputlayermessage(std::string(10, ' ') + "3")},
        CheckCase{"largest integer: the bound nlayer+1 must not wrap",
                  "1,2147483647\r\n" + rows, inputlayermessage(" 2147483647")},
        CheckCase{"smallest integer fills the whole field", "1,-2147483648\r\n" + rows,
                  inputlayermessage("-2147483648")},
        CheckCase{"repeated period: rows 2 and 3", "1,0\r\n0.1,6\r\n0.2,6\r\n0.2,6\r\n",
                  periodheadline + periodpair('2', '3')},
        CheckCase{"falling period: rows 1 and 2", "1,0\r\n0.5,6\r\n0.1,6\r\n", periodheadline + periodpair('1', '2')},
        CheckCase{"only the first of two bad pairs is reported", "1,0\r\n0.1,6\r\n0.3,6\r\n0.2,6\r\n0.1,6\r\n",
                  periodheadline + periodpair('2', '3')},
        CheckCase{"bad input row and bad periods: the input row only", "1,-1\r\n0.5,6\r\n0.1,6\r\n",
                  inputlayermessage(std::string(9, ' ') + "-1")},
        CheckCase{"a period that is not a number fails no comparison", "1,0\r\n0.1,6\r\nnan,6\r\n0.05,6\r\n", ""},
        CheckCase{"one spectrum row: no pair to compare", "1,0\r\n0.5,6\r\n", ""},
        CheckCase{"header without spectrum rows", "1,0\r\n", nospectrumline},
        CheckCase{"header without spectrum rows and a bad input row: the input row first", "1,5\r\n",
                  inputlayermessage(std::string(10, ' ') + "5")}),
    [](const ::testing::TestParamInfo<CheckCase>& i) { return "case" + std::to_string(i.index); });

TEST_F(Spectrum, InterpolatesOnLogScalesAndHoldsTheEndRows) {
  ASSERT_EQ(read("1,0\r\n0.1,1.0\r\n1.0,0.1\r\n").status, -1);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Point {
    double t, expected;
    const char* why;
  } points[] = {
      {0.05, 1.0, "below the first period: the first row"},
      {0.1, 1.0, "at the first period: the first row"},
      {0.5, 0.2, "between rows: a straight line on log-log scales"},
      {1.0, 0.1, "at the last period"},
      {2.0, 0.1, "above the last period: the last row, not the first"},
  };
  for (const Point& p : points) EXPECT_NEAR(s_agint(s, p.t), p.expected, 1e-12) << p.why;
  EXPECT_TRUE(std::isnan(s_agint(s, nan)));
}

TEST_F(Spectrum, InterpolationUsesTheIntervalHoldingThePeriodAndScaledValues) {
  // Three rows, the middle one lowest, and scale 2: a wrong interval or an
  // unscaled value gives a different number.
  ASSERT_EQ(read("2,0\r\n0.1,1.0\r\n1.0,0.1\r\n10,1.0\r\n").status, -1);
  EXPECT_NEAR(s_agint(s, 0.5), 0.4, 1e-12);
  EXPECT_NEAR(s_agint(s, std::sqrt(10.0)), 2 * std::sqrt(0.1), 1e-12);
  EXPECT_NEAR(s_agint(s, 20), 2.0, 1e-12);
}

TEST_F(Spectrum, OneRowGivesItsScaledValueEverywhere) {
  ASSERT_EQ(read("3,0\r\n0.5,2\r\n").status, -1);
  for (double t : {0.01, 0.5, 100.0}) EXPECT_EQ(s_agint(s, t), 6.0) << "T = " << t;
}

}  // namespace
