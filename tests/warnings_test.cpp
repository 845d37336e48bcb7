// The warnings of a site and of each method: the same lines from vantorik,
// vantorik-eql (by either method), vantorik-rvt, vantorik-timeseries, the
// library's analyse, rvt, iterate and timeseries (the Python module passes
// the library's on as warnings, tested beside it). A warning never changes
// what a run writes or its status.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "input/plausible.h"
#include "testutil.h"
#include "vantorik/vantorik.h"

using namespace testutil;
namespace fs = std::filesystem;
namespace v = vantorik;

namespace {

const std::string layer = "0,1.8,200,1,0.05\r\n20,2.0,400,1,0.02\r\n";
const std::string sag = "1,0\r\n0.1,6\r\n0.4,6\r\n1.0,6\r\n";
const std::string depth = "0\r\n5\r\n";
const std::string curves = "1,1e-4,1,0.02\r\n1,1e-2,0.5,0.1\r\n";

// A one-column record at 0.01 s: two seconds of a 2 Hz sine of this amplitude.
std::string sine(double amplitude) {
  std::string out;
  for (int i = 0; i < 200; ++i)
    out += std::to_string(amplitude * std::sin(2 * std::numbers::pi * 2 * 0.01 * i)) + "\r\n";
  return out;
}

v::Record record(double amplitude) {
  v::MotionOptions o;
  o.dt = 0.01;
  return v::parse_motion(sine(amplitude), "motion.txt", o);
}

v::EqlOptions byrvt() {
  v::EqlOptions o;
  o.method = "rvt";
  return o;
}

bool has(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != l.npos; });
}

bool has(const std::string& diagnostic, const std::string& text) { return diagnostic.find(text) != diagnostic.npos; }

// A warning of a result holding the text, of the kind a caller picks it by.
bool has(const std::vector<v::Warning>& warnings, const std::string& text, v::WarningKind kind) {
  return std::any_of(warnings.begin(), warnings.end(),
                     [&](const v::Warning& w) { return w.kind == kind && w.text.find(text) != w.text.npos; });
}

struct Case {
  const char* why;
  std::string layer = ::layer, sag = ::sag, depth = ::depth;
  std::string warning;  // a part of the warning line expected
};

// The site's warnings: each from run_texts (vantorik's standard error), from
// site_warnings on the site parse_site reads, and from every method.
TEST(SiteWarnings, EveryMethodGivesThem) {
  const Case cases[] = {
      {"damping in percent", "0,1.8,200,1,5\r\n20,2.0,400,1,0.02\r\n", sag, depth,
       "layer.csv, row 1, damping ratio: 5 is 1 or more: the ratio is a fraction (0.05 for 5 %), a percentage was "
       "probably meant"},
      {"a unit weight for a density", "0,18,200,1,0.05\r\n20,20,400,1,0.02\r\n", sag, depth,
       "layer.csv, row 2, density: 20 lies between 3 and 1000: a unit weight in kN/m3 was probably given"},
      {"decimal commas between semicolons: 0;1,8 is read as 0, 1, 8",
       "0;1,8;200;1;0,05\r\n20;2;400;1;0,02\r\n", sag, depth,
       "layer.csv, line 1: \"0;1,8;200;1;0,05\" holds a comma between digits among semicolons; the comma is read as "
       "a separator"},
      {"the line shown escaped: a note's control byte, tab and quotes never reach standard error raw",
       "0;1,8;200;1;0,05\t\"n\x01\"\r\n20;2;400;1;0,02\r\n", sag, depth,
       "layer.csv, line 1: \"0;1,8;200;1;0,05\\t\\\"n\\x01\\\"\" holds a comma between digits among semicolons"},
      {"depths outside the column, kept in the site as listed", layer, sag, "0\r\n-1\r\n25\r\n",
       "depth.csv: 2 of 3 depths dropped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const v::RunOutcome run = v::run_texts(c.layer, c.sag, c.depth);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(has(run.diagnostic, "warning: " + c.warning)) << run.diagnostic;
    const v::Site site = v::parse_site(c.layer, c.sag, c.depth);
    EXPECT_TRUE(has(v::site_warnings(site), c.warning));
    EXPECT_TRUE(has(v::analyse(site).warnings, c.warning, v::WarningKind::site));
    EXPECT_TRUE(has(v::rvt(site).warnings, c.warning, v::WarningKind::site));
    EXPECT_TRUE(has(v::timeseries(site, record(1)).warnings, c.warning, v::WarningKind::site));
    for (const v::EqlOptions& o : {v::EqlOptions{}, byrvt()}) {
      SCOPED_TRACE(o.method);
      EXPECT_TRUE(has(v::iterate(site, v::parse_curves(curves, 1), o).warnings, c.warning, v::WarningKind::site));
      const v::EqlOutcome eql = v::eql_texts(c.layer, c.sag, c.depth, curves, o);
      EXPECT_TRUE(has(eql.diagnostic, "warning: " + c.warning)) << eql.diagnostic;
    }
  }
}

// What each method adds: the natural period beyond the spectrum, a strain
// beyond 1 %, and the curves' own.
TEST(MethodWarnings, EachMethodAddsItsOwn) {
  const v::Site shortspectrum = v::parse_site(layer, "1,0\r\n0.1,6\r\n0.2,6\r\n", depth);
  const std::string beyond = "mode.csv: the natural period 0.4 of mode 1 lies outside the periods of S_AG.csv (0.1 to "
                             "0.2): the spectrum's last value is held there";
  EXPECT_TRUE(has(v::analyse(shortspectrum).warnings, beyond, v::WarningKind::period));
  EXPECT_TRUE(has(v::run_texts(layer, "1,0\r\n0.1,6\r\n0.2,6\r\n", depth).diagnostic, "warning: " + beyond));

  // Accelerations in gal with depths in m: strains of some percent.
  const std::string gal = "1,0\r\n0.1,600\r\n0.4,600\r\n1.0,600\r\n";
  const v::Site strong = v::parse_site(layer, gal, depth);
  EXPECT_TRUE(has(v::analyse(strong).warnings, "response.csv: the largest peak shear strain", v::WarningKind::strain));
  EXPECT_TRUE(has(v::rvt(strong).warnings, "rvt.csv: the largest peak shear strain", v::WarningKind::strain));
  EXPECT_TRUE(has(v::iterate(strong, v::parse_curves(curves, 1)).warnings, "eql.csv: the largest peak shear strain",
                  v::WarningKind::strain));
  EXPECT_TRUE(
      has(v::iterate(strong, v::parse_curves(curves, 1), byrvt()).warnings, "eql.csv: the largest peak shear strain",
          v::WarningKind::strain));
  // A record of 5 g through the soft layer.
  EXPECT_TRUE(has(v::timeseries(strong, record(50)).warnings, "ts.csv: the largest peak shear strain", v::WarningKind::strain));
  EXPECT_FALSE(has(v::timeseries(strong, record(0.5)).warnings, "largest peak shear strain", v::WarningKind::strain));

  // A column without damping: the random-vibration peaks follow the frequency
  // grid, in rvt and in the iteration's first pass by that method.
  const std::string undamped = "no row has damping, so the random-vibration peaks depend on the frequency grid";
  const v::Site still = v::parse_site("0,1.8,200,1,0\r\n20,2.0,400,1,0\r\n", sag, depth);
  EXPECT_TRUE(has(v::rvt(still).warnings, "layer.csv: " + undamped, v::WarningKind::site));
  EXPECT_TRUE(has(v::iterate(still, v::parse_curves(curves, 1), byrvt()).warnings, undamped, v::WarningKind::site));
  EXPECT_FALSE(has(v::iterate(still, v::parse_curves(curves, 1)).warnings, undamped, v::WarningKind::site));
  EXPECT_FALSE(has(v::analyse(still).warnings, undamped, v::WarningKind::site));
  EXPECT_FALSE(has(v::rvt(v::parse_site(layer, sag, depth)).warnings, undamped, v::WarningKind::site));

  const v::Site site = v::parse_site(layer, sag, depth);
  struct Curve {
    const char* why;
    std::string curves;
    std::string warning;
  } cases[] = {
      {"strains in percent", "1,0.01,1,0.02\r\n1,1,0.5,0.1\r\n1,10,0.2,0.2\r\n",
       "curves.csv: the curve of layer 1 reaches strain 10, 1 or more: strains are fractions"},
      {"no layer given a curve", "", "curves.csv gives no layer a curve"},
      {"an effective strain beyond the curve", "1,1e-7,1,0.02\r\n1,1e-6,0.99,0.021\r\n",
       "of layer 1 on the last pass lies beyond the last point of its curve (strain 1e-06): its last values are held"},
  };
  for (const Curve& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_TRUE(has(v::iterate(site, v::parse_curves(c.curves, 1)).warnings, c.warning, v::WarningKind::curves));
    EXPECT_TRUE(has(v::eql_texts(layer, sag, depth, c.curves).diagnostic, c.warning));
  }
}

// The same site with damping in percent: the same warning from every program
// that takes a site; a column without damping, or a spectrum no motion
// matches: the warning from every program that runs the random-vibration
// analysis on it.
TEST(SiteWarnings, TheProgramsPrintThem) {
  const std::string percent =
      "warning: layer.csv, row 1, damping ratio: 5 is 1 or more: the ratio is a fraction (0.05 for 5 %), a "
      "percentage was probably meant\n";
  const std::string undamped =
      "warning: layer.csv: no row has damping, so the random-vibration peaks depend on the frequency grid\n";
  struct Program {
    const char* name;
    const char* args;
    bool rvt;  // runs the random-vibration analysis
  } const programs[] = {
      {"vantorik-eql", "", false},
      {"vantorik-eql", " --method rvt", true},
      {"vantorik-rvt", "", true},
      {"vantorik-timeseries", " --motion motion.txt --dt 0.01", false},
  };
  // A spike no stationary motion produces: the motion's match is told of by
  // both programs that fit one.
  const std::string unmatched = "warning: the motion matches the design spectrum only within ";
  struct Site {
    std::string layer, sag, warning;
  } const sites[] = {
      {"0,1.8,200,1,5\r\n20,2.0,400,1,0.02\r\n", sag, percent},
      {"0,1.8,200,1,0\r\n20,2.0,400,1,0\r\n", sag, undamped},
      {layer, "1,0\r\n0.1,0.5\r\n0.2,50\r\n0.3,0.5\r\n", unmatched},
  };
  for (const Site& s : sites) {
    TempDir site;
    writefile(site.path / "layer.csv", s.layer);
    writefile(site.path / "S_AG.csv", s.sag);
    writefile(site.path / "depth.csv", depth);
    writefile(site.path / "curves.csv", curves);
    writefile(site.path / "motion.txt", sine(1));
    const Result vantorik = runprogram(site.path);
    EXPECT_EQ(vantorik.status, 0);
    EXPECT_EQ(has(vantorik.err, "vantorik: " + percent), s.warning == percent) << vantorik.err;
    for (const Program& p : programs) {
      if (!fs::exists(toolpath(p.name))) continue;
      SCOPED_TRACE(std::string(p.name) + " " + p.args);
      const Result r = runtool(p.name, site.path, p.args);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(has(r.err, std::string(p.name) + ": " + s.warning), s.warning == percent || p.rvt) << r.err;
    }
  }
}

}  // namespace

// The words of a large strain: within 1 % none; up to 10 % a strain a soft
// soil can take, beyond the equivalent-linear range; beyond 10 % no soil
// takes it, and the units slip of what drives the column is named. vantorik's
// own run keeps the words it always had.
TEST(MethodWarnings, LargeStrainsBlameUnitsOnlyBeyondAnySoil) {
  using vantorik::detail::StrainDriver;
  using vantorik::detail::StrainWords;
  using vantorik::detail::strainnote;
  const std::string range = ": the equivalent-linear analysis is beyond its range there (the soil yields); a "
                            "nonlinear analysis follows the soil at such strains";
  struct Case {
    double strain;
    StrainDriver driver;
    StrainWords words;
    std::string note;
    const char* why;
  } cases[] = {
      {0.01, StrainDriver::record, StrainWords::companion, "", "1 % itself is within the linear range"},
      {0.03, StrainDriver::record, StrainWords::companion,
       "ts.csv: the largest peak shear strain, 0.03 at depth 5, exceeds 0.01 (1 %)" + range,
       "3 %: a soft clay under a strong record"},
      {0.1, StrainDriver::spectrum, StrainWords::companion,
       "ts.csv: the largest peak shear strain, 0.1 at depth 5, exceeds 0.01 (1 %)" + range, "10 % itself: a soil's"},
      {0.3, StrainDriver::record, StrainWords::companion,
       "ts.csv: the largest peak shear strain, 0.3 at depth 5, exceeds 0.1 (10 %), more than any soil takes; the "
       "usual cause is a record in other units than the depths (in g: scale factor 9.80665; in cm/s^2: 0.01)",
       "30 % under a record: its units"},
      {0.3, StrainDriver::spectrum, StrainWords::companion,
       "ts.csv: the largest peak shear strain, 0.3 at depth 5, exceeds 0.1 (10 %), more than any soil takes; the "
       "usual cause is a spectrum in other units than the depths (gal with depths in m: scale factor 0.01)",
       "30 % under a spectrum: its units"},
      {0.03, StrainDriver::spectrum, StrainWords::vantorik,
       "ts.csv: the largest peak shear strain, 0.03 at depth 5, exceeds 0.01 (1 %), beyond what a linear analysis "
       "can represent; the usual cause is a spectrum in other units than the depths (gal with depths in m: scale "
       "factor 0.01)",
       "vantorik's own words, unchanged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(strainnote("ts.csv", c.strain, 5, c.driver, c.words), c.note);
  }
}
