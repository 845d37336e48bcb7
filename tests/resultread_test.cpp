// The result-file readers: every example's files read back to the printed
// digits, tables of more than one mode, hand edits that are still the format,
// and a table of malformed files that must each be refused with the file,
// line and cause.
#include <cmath>
#include <string>
#include <vector>

#include "output/fields.h"
#include "testutil.h"
#include "vantorik/vantorik.h"

using namespace testutil;

namespace {

std::vector<std::string> exampledirs() { return {"layered", "outcrop", "uniform"}; }

// The files rebuilt from what was read, field by field as the program writes
// them: equal bytes mean every value and every row was read as printed.
std::string modebytes(const vantorik::ModeTable& t) {
  std::string out = "mode,";
  for (int k = 1; k <= t.nmode; ++k) out += vantorik::detail::int3(k) + ",";
  out += "\r\n";
  const std::vector<double>* rows[9] = {&t.frequency, &t.period, &t.damping, &t.cd, &t.beta, &t.rme, &t.absh, &t.s_ag, &t.s_db};
  for (int r = 0; r < 9; ++r) {
    out += std::string(vantorik::labels::modal[r + 1]) + ",";
    for (double v : *rows[r]) out += vantorik::detail::sci13_6(v) + ",";
    out += "\r\n";
  }
  for (const char* group : {"phi(", "dphi("}) {
    out += "zo,";
    for (int k = 1; k <= t.nmode; ++k) out += group + vantorik::detail::int3(k) + "),";
    out += "\r\n";
    const std::vector<double>& v = group[0] == 'p' ? t.phi : t.dphi;
    for (std::size_t i = 0; i < t.depth.size(); ++i) {
      out += vantorik::detail::sci13_7(t.depth[i]) + ",";
      for (int k = 0; k < t.nmode; ++k) out += vantorik::detail::sci13_6(v[i * static_cast<std::size_t>(t.nmode) + k]) + ",";
      out += "\r\n";
    }
  }
  return out;
}

std::string responsebytes(const vantorik::ResponseTable& t) {
  std::string out = std::string(vantorik::labels::response_header) + "\r\n";
  for (std::size_t i = 0; i < t.z.size(); ++i) {
    for (double v : {t.z[i], t.amax[i], t.vmax[i], t.dmax[i], t.strain[i], t.stress[i]})
      out += vantorik::detail::sci13_6(v) + ",";
    out += "\r\n";
  }
  return out;
}

TEST(ResultRead, ExampleFilesReadBackToTheirBytes) {
  for (const std::string& name : exampledirs()) {
    SCOPED_TRACE(name);
    const std::string mode = readfile(sourcepath("examples/" + name + "/mode.csv"));
    const std::string resp = readfile(sourcepath("examples/" + name + "/response.csv"));
    const vantorik::ModeTable m = vantorik::parse_mode_csv(mode);
    const vantorik::ResponseTable r = vantorik::parse_response_csv(resp);
    EXPECT_EQ(m.nmode, 1);
    EXPECT_EQ(m.depth.size(), r.z.size());
    EXPECT_EQ(modebytes(m), mode);
    EXPECT_EQ(responsebytes(r), resp);
  }
}

// Two modes, the special values of the fields and the exponent forms without
// a letter, with hand edits: LF line ends, no final comma or line end,
// blank lines at the end.
TEST(ResultRead, TwoModesSpecialValuesAndHandEdits) {
  const std::string mode =
      "mode,  1,  2,\nfs, 0.250000E+01, 0.750000E+01,\nTs, 0.400000E+00, 0.133333E+00,\n"
      "h,          NaN, 0.5E-01,\ncD, 1, 1,\nbeta, 0.127324E+01,-0.424413E+00,\nrMe, 0.8, 0.09,\n"
      "absH, 1, 1,\nS_AG,     Infinity,    -Infinity,\nS_DB, 0.494066-323, 0.179769+309,\n"
      "zo,phi(  1),phi(  2),\n0.0000000E+00, 1, 1,\n-.0000000E+00, 0.5, -0.5\n"
      "zo,dphi(  1),dphi(  2),\n0.0000000E+00, 0, 0,\n-.0000000E+00, -0.1, 0.2,\n\n\n";
  const vantorik::ModeTable m = vantorik::parse_mode_csv(mode);
  ASSERT_EQ(m.nmode, 2);
  EXPECT_EQ(m.frequency, (std::vector<double>{2.5, 7.5}));
  EXPECT_TRUE(std::isnan(m.damping[0]));
  EXPECT_EQ(m.s_ag[0], INFINITY);
  EXPECT_EQ(m.s_ag[1], -INFINITY);
  EXPECT_EQ(m.s_db[0], 5e-324);
  EXPECT_EQ(m.s_db[1], 1.79769e308);
  EXPECT_EQ(m.depth.size(), 2u);
  EXPECT_TRUE(std::signbit(m.depth[1]));
  EXPECT_EQ(m.phi, (std::vector<double>{1, 1, 0.5, -0.5}));
  EXPECT_EQ(m.dphi, (std::vector<double>{0, 0, -0.1, 0.2}));

  const vantorik::ResponseTable r = vantorik::parse_response_csv(
      "z,Amax,Vmax,Dmax,gmamax,taumax\n 0, 1, 2, 3, 4, 5,\r\n1,NaN,Infinity,-Infinity,5e-324,0");
  EXPECT_EQ(r.z, (std::vector<double>{0, 1}));
  EXPECT_EQ(r.strain[1], 5e-324);
  EXPECT_TRUE(vantorik::parse_response_csv("z,Amax,Vmax,Dmax,gmamax,taumax\r\n").z.empty());
}

struct Bad {
  const char* why;
  bool mode;  // mode.csv, or response.csv
  std::string text;
  const char* message;
};

const std::string modal =
    "mode,  1,\r\nfs, 2.5,\r\nTs, 0.4,\r\nh, 0.05,\r\ncD, 1,\r\nbeta, 1.27,\r\nrMe, 0.81,\r\nabsH, 1,\r\n"
    "S_AG, 6,\r\nS_DB, 0.024,\r\n";

TEST(ResultRead, MalformedFilesNameFileLineAndCause) {
  const std::vector<Bad> cases = {
      {"empty mode file", true, "", "mode.csv, line 1: the file ends before the row \"mode,\""},
      {"no mode numbers", true, "mode,\r\n", "mode.csv, line 1: no mode numbers"},
      {"modes out of order", true, "mode,  2,\r\n", "mode.csv, line 1: bad mode number in value 2 (\"2\"); expected the mode number 1"},
      {"a row label changed", true, "mode,  1,\r\nfs, 2.5,\r\nTS, 0.4,\r\n", "mode.csv, line 3: expected the row \"Ts,\""},
      {"a word for a number", true, "mode,  1,\r\nfs, fast,\r\n", "mode.csv, line 2: bad real number in value 2 (\"fast\")"},
      {"an empty field", true, "mode,  1,\r\nfs,,\r\n", "mode.csv, line 2: bad real number in value 2 (\"\")"},
      {"a second value for one mode", true, "mode,  1,\r\nfs, 2.5, 3,\r\n", "mode.csv, line 2: 2 values expected, 3 found"},
      {"cut off after the modal rows", true, modal, "mode.csv, line 11: the file ends before the row \"zo,\""},
      {"the wrong table header", true, modal + "zo,dphi(  1),\r\n", "mode.csv, line 11: bad column title in value 2 (\"dphi(  1)\"); expected \"phi(1)\""},
      {"a short table row", true, modal + "zo,phi(  1),\r\n0.0,\r\n", "mode.csv, line 12: 2 values expected, 1 found"},
      {"no slope table", true, modal + "zo,phi(  1),\r\n0.0, 1,\r\n", "mode.csv, line 13: the file ends before the row \"zo,\""},
      {"slope rows missing", true, modal + "zo,phi(  1),\r\n0.0, 1,\r\n5.0, 0.9,\r\nzo,dphi(  1),\r\n0.0, 0,\r\n",
       "mode.csv, line 15: 2 rows of the mode shape but 1 rows of its slope"},
      {"slope depths differ", true, modal + "zo,phi(  1),\r\n0.0, 1,\r\nzo,dphi(  1),\r\n1.0, 0,\r\n",
       "mode.csv, line 14: the depth differs from row 1 of the mode shape"},
      {"a third table", true, modal + "zo,phi(  1),\r\nzo,dphi(  1),\r\nzo,phi(  1),\r\n",
       "mode.csv, line 13: a third table after the slope table"},
      {"a blank line inside", true, modal + "\r\nzo,phi(  1),\r\n", "mode.csv, line 11: expected the row \"zo,\""},
      {"binary bytes", true, std::string("mode,\0\xff,\r\n", 10), "mode.csv, line 1: bad mode number in value 2 (\"\\x00\\xFF\"); expected the mode number 1"},
      {"empty response file", false, "", "response.csv, line 1: no header; expected \"z,Amax,Vmax,Dmax,gmamax,taumax\""},
      {"header renamed", false, "z,Amax,Vmax,Dmax,gamma,taumax\r\n", "response.csv, line 1: bad header; expected \"z,Amax,Vmax,Dmax,gmamax,taumax\""},
      {"a row cut short", false, "z,Amax,Vmax,Dmax,gmamax,taumax\r\n0, 1, 2, 3, 4,\r\n",
       "response.csv, line 2: 6 values expected, 5 found"},
      {"a number with two points", false, "z,Amax,Vmax,Dmax,gmamax,taumax\r\n0, 1, 2, 3, 4, 5,\r\n1, 1, 2.0.1, 3, 4, 5,\r\n",
       "response.csv, line 3: bad real number in value 3 (\"2.0.1\")"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.why);
    try {
      if (c.mode)
        vantorik::parse_mode_csv(c.text);
      else
        vantorik::parse_response_csv(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const vantorik::InputError& e) {
      EXPECT_EQ(e.status, vantorik::exit_runtime);
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
}

}  // namespace
