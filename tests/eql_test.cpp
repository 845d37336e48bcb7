// vantorik-eql: the curve lookup, the iteration on the example site and on a
// site that must not move, the pass limit, every fault of "curves.csv", and
// the program in a folder as an engineer runs it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "methods/method.h"
#include "testutil.h"
#include "vantorik/vantorik.h"

namespace fs = std::filesystem;
using namespace testutil;

namespace {

Result runeql(const fs::path& dir, const std::string& args = "") { return runtool("vantorik-eql", dir, args); }

std::string example(const std::string& name) { return readfile(sourcepath("examples/eql/" + name)); }

// The example's four input files in a fresh folder.
void copyexample(const fs::path& dir) {
  for (const char* name : {"layer.csv", "S_AG.csv", "depth.csv", "curves.csv"})
    fs::copy_file(sourcepath(std::string("examples/eql/") + name), dir / name);
}

std::size_t lines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == ',')
      out.emplace_back();
    else
      out.back().push_back(c);
  }
  return out;
}

double relchange(double a, double b) { return a == b ? 0 : std::abs(a - b) / std::max(std::abs(a), std::abs(b)); }

// Whether a layer's G/G0 (its coefficient squared) and damping are one point
// of its curve: the strain where the curve's G/G0 falls to it, and the
// damping there, to the rounding of the two readings.
bool oncurve(const std::vector<vantorik::CurvePoint>& curve, const vantorik::Layer& layer) {
  const double g = layer.coefficient * layer.coefficient;
  for (std::size_t i = 0; i + 1 < curve.size(); ++i) {
    const vantorik::CurvePoint& a = curve[i];
    const vantorik::CurvePoint& b = curve[i + 1];
    if (std::abs(g - a.modulus) <= 1e-12) return std::abs(layer.damping - a.damping) <= 1e-12;
    if (g < a.modulus && g > b.modulus) {
      const double t = (a.modulus - g) / (a.modulus - b.modulus);
      const double strain = std::exp(std::log(a.strain) + t * (std::log(b.strain) - std::log(a.strain)));
      return relchange(vantorik::interpolate(curve, strain).damping, layer.damping) <= 1e-9;
    }
  }
  return std::abs(g - curve.back().modulus) <= 1e-12 && std::abs(layer.damping - curve.back().damping) <= 1e-12;
}
}  // namespace

// ------------------------------------------------------------ curve lookup

TEST(Interpolate, LinearInLogStrainAndHeldOutside) {
  const std::vector<vantorik::CurvePoint> curve = {{1e-4, 1.0, 0.0}, {1e-2, 0.5, 0.2}, {1e-1, 0.1, 0.3}};
  struct Case {
    double strain, modulus, damping;
    const char* why;
  } cases[] = {
      {1e-3, 0.75, 0.1, "the geometric mean of two points is halfway on a log axis"},
      {1e-4, 1.0, 0.0, "a curve point itself"},
      {1e-2, 0.5, 0.2, "an inner point: either segment gives it"},
      {1e-5, 1.0, 0.0, "below the curve the first values hold"},
      {0.0, 1.0, 0.0, "zero strain has no logarithm and takes the first values"},
      {1.0, 0.1, 0.3, "above the curve the last values hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const vantorik::CurvePoint p = vantorik::interpolate(curve, c.strain);
    EXPECT_NEAR(p.modulus, c.modulus, 1e-15);
    EXPECT_NEAR(p.damping, c.damping, 1e-15);
  }
}

// ------------------------------------------------------------ the iteration

// Curves that give every layer back its own values: the first pass is final,
// and its files are the program's own for the site as given.
TEST(Iteration, FlatCurvesStopOnTheFirstPassWithTheProgramsResults) {
  const std::string layer = example("layer.csv");
  const vantorik::Site site = vantorik::parse_site(layer, example("S_AG.csv"), example("depth.csv"));
  std::string curves;
  for (std::size_t i = 0; i + 1 < site.layers.size(); ++i) {
    char row[160];
    for (double strain : {1e-6, 1e-1}) {
      std::snprintf(row, sizeof row, "%zu,%g,1,%.17g\r\n", i + 1, strain, site.layers[i].damping);
      curves += row;
    }
  }
  TempDir tool, program;
  copyexample(tool.path);
  copyexample(program.path);
  writefile(tool.path / "curves.csv", curves);

  const Result r = runeql(tool.path);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("profile: layer.csv\npass 1: natural period ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\nconverged on pass 1:"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("pass 2"), std::string::npos) << r.out;

  ASSERT_EQ(runprogram(program.path).status, 0);
  for (const char* name : {"mode.csv", "response.csv"})
    EXPECT_EQ(readfile(tool.path / name), readfile(program.path / name)) << name;
  // The profile written reads back to the very numbers given.
  const vantorik::Site back = vantorik::parse_site(readfile(tool.path / "layer_eq.csv"), example("S_AG.csv"),
                                                   example("depth.csv"));
  ASSERT_EQ(back.layers.size(), site.layers.size());
  for (std::size_t i = 0; i < site.layers.size(); ++i) {
    EXPECT_EQ(back.layers[i].coefficient, site.layers[i].coefficient) << i;
    EXPECT_EQ(back.layers[i].damping, site.layers[i].damping) << i;
  }
}

// The converged profile is a fixed point, seen from outside the iteration:
// the program run on "layer_eq.csv" with the mid-layer depths gives strains
// at which the curves give back, within the tolerance, what the profile holds.
TEST(Iteration, ExampleConvergesToAFixedPointOfTheCurves) {
  const std::string profile = example("layer_eq.csv");
  const vantorik::Site site = vantorik::parse_site(profile, example("S_AG.csv"), example("depth.csv"));
  const int nlayers = static_cast<int>(site.layers.size()) - 1;
  const vantorik::Curves curves = vantorik::parse_curves(example("curves.csv"), nlayers);

  std::string middepths;
  std::vector<int> rows;
  for (int i = 0; i < nlayers; ++i) {
    if (curves.layer[static_cast<std::size_t>(i)].empty()) continue;
    rows.push_back(i);
    char z[40];
    std::snprintf(z, sizeof z, "%.17g\r\n", (site.layers[i].top + site.layers[i + 1].top) / 2);
    middepths += z;
  }
  ASSERT_FALSE(rows.empty());
  const vantorik::RunOutcome run = vantorik::run_texts(profile, example("S_AG.csv"), middepths);
  ASSERT_EQ(run.status, 0) << run.diagnostic;
  // The strain column of response.csv, as printed.
  std::vector<double> strain;
  const std::string& text = *run.response_csv;
  for (std::size_t at = text.find("\r\n") + 2; at < text.size(); at = text.find("\r\n", at) + 2)
    strain.push_back(std::stod(fields(text.substr(at, text.find("\r\n", at) - at))[4]));
  ASSERT_EQ(strain.size(), rows.size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const vantorik::Layer& l = site.layers[static_cast<std::size_t>(rows[k])];
    SCOPED_TRACE("layer " + std::to_string(rows[k] + 1));
    const vantorik::CurvePoint read =
        vantorik::interpolate(curves.layer[static_cast<std::size_t>(rows[k])], 0.65 * strain[k]);
    EXPECT_LT(relchange(l.coefficient * l.coefficient, read.modulus), 0.01);
    EXPECT_LT(relchange(l.damping, read.damping), 0.01);
  }
}

// How the passes chain: each later pass takes a point of every layer's curve
// (the values read after the pass before, or those at another strain the
// update chose); after a pass of another step whose change did not fall, the
// values read; only the last change falls below the tolerance. The example
// has such a pass (its third).
TEST(Iteration, PassesTakePointsOfTheirCurvesAndThePlainStepAfterARise) {
  const vantorik::Site site = vantorik::parse_site(example("layer.csv"), example("S_AG.csv"), example("depth.csv"));
  const vantorik::Curves curves = vantorik::parse_curves(example("curves.csv"), static_cast<int>(site.layers.size()) - 1);
  const vantorik::EqlResult r = vantorik::iterate(site, curves);
  ASSERT_TRUE(r.converged_flag);
  ASSERT_GE(r.passes.size(), 3u);
  // Whether a pass took the values read after the pass before.
  const auto plain = [&](std::size_t p) {
    for (const vantorik::EqlLayer& l : r.passes[p - 1].layers) {
      const vantorik::Layer& used = r.passes[p].site.layers[static_cast<std::size_t>(l.row - 1)];
      if (used.coefficient != std::sqrt(l.modulus) || used.damping != l.damping) return false;
    }
    return true;
  };
  int rises = 0;
  for (std::size_t p = 0; p < r.passes.size(); ++p) {
    SCOPED_TRACE("pass " + std::to_string(p + 1));
    const vantorik::EqlPass& pass = r.passes[p];
    EXPECT_EQ(pass.change < 0.01, p + 1 == r.passes.size());
    for (const vantorik::EqlLayer& l : pass.layers) {
      const std::size_t i = static_cast<std::size_t>(l.row - 1);
      EXPECT_EQ(l.effective_strain, 0.65 * l.peak_strain);
      if (p > 0) {
        EXPECT_TRUE(oncurve(curves.layer[i], pass.site.layers[i])) << "layer " << l.row;
      }
    }
    if (p >= 2 && p + 1 < r.passes.size() && !plain(p) && !(pass.change < r.passes[p - 1].change)) {
      ++rises;
      EXPECT_TRUE(plain(p + 1));
    }
    // Layers without a curve and the base keep what was given.
    for (std::size_t i : {9u, 10u, 11u}) {
      EXPECT_EQ(pass.site.layers[i].coefficient, site.layers[i].coefficient);
      EXPECT_EQ(pass.site.layers[i].damping, site.layers[i].damping);
    }
  }
  EXPECT_GE(rises, 1);
  EXPECT_EQ(vantorik::layer_text(r.converged), example("layer_eq.csv"));
}

// The update on methods of known fixed point, against the plain substitution
// (each pass on the values read after the one before): a soft layer whose
// stress the analysis holds, where each plain pass recovers only part of the
// way, and a column whose strains do not move with its properties at all.
TEST(Iteration, FewerPassesThanThePlainStepToTheSameFixedPoint) {
  const std::vector<vantorik::CurvePoint> clay = {{1e-6, 1.0, 0.01},   {1e-5, 0.99, 0.012}, {1e-4, 0.909, 0.025},
                                                  {1e-3, 0.5, 0.09},   {3e-3, 0.25, 0.13},  {1e-2, 0.0909, 0.155},
                                                  {3e-2, 0.0323, 0.165}, {1e-1, 0.0099, 0.168}};
  const vantorik::Site site = vantorik::parse_site("0,1.6,100,1,0.03\r\n3,1.6,100,1,0.03\r\n6,1.8,150,1,0.03\r\n9,2,400,1,0.02\r\n",
                                                   "1,3\r\n0.1,5\r\n1,5\r\n", "0\r\n");
  vantorik::Curves curves;
  curves.layer = {clay, clay, clay};
  struct Case {
    const char* why;
    std::vector<double> stress;  // the effective strain times G/G0 the method holds, or none
    std::vector<double> strain;  // else the effective strains it gives whatever the properties
    std::size_t passes;          // at most, to 1e-6
    std::size_t slower;          // passes more than the plain step's at most; 0: half of its at most
  } cases[] = {
      {"stress held, strains near the curves' top: the plain step creeps (27 passes)", {2.2e-3, 8e-4, 1e-4}, {}, 8, 0},
      {"strains held: the plain step reaches the fixed point on pass 2, the prior's guess of a held stress costs "
       "one pass", {}, {4e-3, 2e-3, 5e-5}, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The method: the strains of the case at the layers' middles, whatever
    // else the site holds.
    struct Held final : vantorik::detail::Method {
      const Case& c;
      explicit Held(const Case& held) : Method("held"), c(held) {}
      vantorik::Response run(const vantorik::Site& probe, bool) override {
        vantorik::Response r;
        r.strain.assign(1, 0.0);
        for (std::size_t i = 0; i < 3; ++i) {
          const double g = probe.layers[i].coefficient * probe.layers[i].coefficient;
          r.strain.push_back((c.stress.empty() ? c.strain[i] : c.stress[i] / g) / 0.65);
        }
        return r;
      }
    } method(c);
    vantorik::EqlOptions o;
    o.tol = 1e-6;
    o.max_passes = 200;
    const vantorik::EqlResult r = vantorik::detail::iterate(site, curves, o, method);
    ASSERT_TRUE(r.converged_flag);
    EXPECT_LE(r.passes.size(), c.passes);
    // The plain step, by hand.
    vantorik::Site plain = site;
    std::size_t handpasses = 0;
    for (double change = 1; change >= 1e-6 && handpasses < 200; ++handpasses) {
      const std::vector<double> strain = method.run(plain, false).strain;
      change = 0;
      for (std::size_t i = 0; i < 3; ++i) {
        const vantorik::CurvePoint read = vantorik::interpolate(clay, 0.65 * strain[i + 1]);
        vantorik::Layer& l = plain.layers[i];
        change = std::max({change, relchange(l.coefficient * l.coefficient, read.modulus), relchange(l.damping, read.damping)});
        l.coefficient = std::sqrt(read.modulus);
        l.damping = read.damping;
      }
    }
    EXPECT_LE(r.passes.size(), c.slower ? handpasses + c.slower : handpasses / 2);
    for (std::size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE("layer " + std::to_string(i + 1));
      EXPECT_LT(relchange(r.converged.layers[i].coefficient, plain.layers[i].coefficient), 1e-5);
      EXPECT_LT(relchange(r.converged.layers[i].damping, plain.layers[i].damping), 1e-5);
    }
  }
}

// Where the iteration ends: after a converged pass, on the site the update
// takes from its strains, which lies nearer the fixed point (the same
// iteration to 1e-10) than the pass's own site, and within the tolerance of
// it; cut off by the pass limit, on the last pass's site as it was analysed.
TEST(Iteration, EndsNearerTheFixedPointThanItsConvergedPass) {
  const vantorik::Site site = vantorik::parse_site(example("layer.csv"), example("S_AG.csv"), example("depth.csv"));
  const vantorik::Curves curves = vantorik::parse_curves(example("curves.csv"), static_cast<int>(site.layers.size()) - 1);
  struct Case {
    const char* why;
    const char* method;
    int max_passes;
  } cases[] = {
      {"the pull-back: the pass's site lies some changes short of the fixed point", "pullback", 30},
      {"random vibration: the same through another method's strains", "rvt", 30},
      {"cut off on pass 3: the files hold the last pass, as analysed", "pullback", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    vantorik::EqlOptions o;
    o.method = c.method;
    o.max_passes = c.max_passes;
    const vantorik::EqlResult r = vantorik::iterate(site, curves, o);
    const vantorik::Site& pass = r.passes.back().site;
    if (!r.converged_flag) {
      EXPECT_EQ(vantorik::layer_text(r.converged), vantorik::layer_text(pass));
      continue;
    }
    o.tol = 1e-10;
    o.max_passes = 200;
    const vantorik::EqlResult fixed = vantorik::iterate(site, curves, o);
    ASSERT_TRUE(fixed.converged_flag);
    // The largest relative difference of a G/G0 or damping from the fixed
    // point's, over the layers with a curve.
    auto distance = [&](const vantorik::Site& s) {
      double d = 0;
      for (const vantorik::EqlLayer& l : r.passes.back().layers) {
        const vantorik::Layer& a = s.layers[static_cast<std::size_t>(l.row - 1)];
        const vantorik::Layer& b = fixed.converged.layers[static_cast<std::size_t>(l.row - 1)];
        d = std::max({d, relchange(a.coefficient * a.coefficient, b.coefficient * b.coefficient),
                      relchange(a.damping, b.damping)});
      }
      return d;
    };
    EXPECT_NE(vantorik::layer_text(r.converged), vantorik::layer_text(pass));
    EXPECT_LT(distance(r.converged), 0.5 * distance(pass));
    EXPECT_LT(distance(r.converged), 0.01);
    for (std::size_t i = 0; i < curves.layer.size(); ++i) {
      if (!curves.layer[i].empty()) {
        EXPECT_TRUE(oncurve(curves.layer[i], r.converged.layers[i])) << "layer " << i + 1;
      } else {
        EXPECT_EQ(r.converged.layers[i].coefficient, site.layers[i].coefficient) << "layer " << i + 1;
        EXPECT_EQ(r.converged.layers[i].damping, site.layers[i].damping) << "layer " << i + 1;
      }
    }
  }
}

// ------------------------------------------------------------ the program

// The example as committed: console, every file, status, and nothing else
// left in the folder.
TEST(Program, ExampleReproducesItsCommittedFiles) {
  TempDir site;
  copyexample(site.path);
  const Result r = runeql(site.path);
  EXPECT_EQ(r.status, 0);
  // The run of the converged profile tells of its peak strain beyond 1 % at
  // the depths listed; the last pass's, at the layers' middles, would say it
  // again and is left out.
  EXPECT_EQ(r.err, "vantorik-eql: warning: response.csv: the largest peak shear strain, 0.020369 at depth 11, exceeds 0.01 (1 %): the equivalent-linear analysis is beyond its range there (the soil yields); a nonlinear analysis follows the soil at such strains\n");
  EXPECT_EQ(r.out, example("console.txt"));
  for (const char* name : {"layer_eq.csv", "eql.csv", "mode.csv", "response.csv"})
    EXPECT_EQ(readfile(site.path / name), example(name)) << name;
  EXPECT_EQ(listing(site.path), (std::vector<std::string>{"S_AG.csv", "curves.csv", "depth.csv", "eql.csv", "layer.csv",
                                                          "layer_eq.csv", "mode.csv", "response.csv"}));
}

// Cut off before it converges: status 5, the console says so, and the four
// files are whole and hold the last pass.
TEST(Program, PassLimitEndsWithStatusFiveAndCompleteFiles) {
  TempDir site;
  copyexample(site.path);
  writefile(site.path / "mode.csv", "old");
  const Result r = runeql(site.path, " --max-passes 3");
  ASSERT_EQ(r.status, vantorik::exit_unconverged) << r.err;
  // Nothing but the warning of the third pass's strains beyond 1 %.
  EXPECT_EQ(r.err.rfind("vantorik-eql: warning: response.csv: the largest peak shear strain, ", 0), 0u) << r.err;
  EXPECT_EQ(lines(r.err), 1u) << r.err;
  EXPECT_EQ(lines(r.out), 7u) << r.out;  // the profile, three passes, the summary
  EXPECT_NE(r.out.find("\nnot converged within 3 passes: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" s on pass 3\n"), std::string::npos) << r.out;

  const std::string profile = readfile(site.path / "layer_eq.csv");
  EXPECT_EQ(lines(profile), 12u);
  const std::string table = readfile(site.path / "eql.csv");
  EXPECT_EQ(lines(table), 1u + 3u * 9u);
  EXPECT_EQ(table.substr(table.rfind("\r\n", table.size() - 3) + 2, 4), "3,9,");
  const vantorik::RunOutcome run = vantorik::run_texts(profile, example("S_AG.csv"), example("depth.csv"));
  EXPECT_EQ(readfile(site.path / "mode.csv"), *run.mode_csv);
  EXPECT_EQ(readfile(site.path / "response.csv"), *run.response_csv);
  // The third pass's profile: every layer with a curve on a point of it.
  const vantorik::Site site3 = vantorik::parse_site(profile, example("S_AG.csv"), example("depth.csv"));
  const vantorik::Curves curves = vantorik::parse_curves(example("curves.csv"), 11);
  for (std::size_t i = 0; i < 9; ++i) EXPECT_TRUE(oncurve(curves.layer[i], site3.layers[i])) << "layer " << i + 1;
  const std::size_t row = table.find("\r\n3,1,") + 2;
  EXPECT_EQ(fields(table.substr(row, table.find("\r\n", row) - row)).size(), 8u);
}

// Every fault of curves.csv stops before the first pass: the file, the line
// and the cause; 3 for a failed check, 2 for text that is no value.
TEST(CurvesFile, EachFaultHasItsMessageAndStatus) {
  const std::string good = "1,1e-4,1,0.02\r\n1,1e-2,0.5,0.1\r\n";
  struct Case {
    std::string curves;
    int status;
    std::string message;
    const char* why;
  } cases[] = {
      {"0,1e-4,1,0.02\r\n", 3, "curves.csv, line 1: layer 0 is not a layer of layer.csv (1 to 11)", "layers count from 1"},
      {good + "12,1e-4,1,0.02\r\n12,1e-3,1,0.02\r\n", 3,
       "curves.csv, line 3: layer 12 is not a layer of layer.csv (1 to 11)", "the base keeps its values"},
      {good + "2,1e-3,0.5,0.1\r\n", 3, "curves.csv, line 3: layer 2 has a single point; a curve needs two at least",
       "a single point"},
      {"1,1e-3,1,0.02\r\n1,1e-3,0.5,0.1\r\n", 3,
       "curves.csv, line 2: strain 0.001 of layer 1 does not exceed the strain 0.001 on line 1", "equal strains"},
      {good + "2,1e-4,1,0.02\r\n2,1e-3,1,0.02\r\n1,1e-3,0.4,0.1\r\n", 3,
       "curves.csv, line 5: strain 0.001 of layer 1 does not exceed the strain 0.01 on line 2",
       "a layer's rows apart from each other still form one increasing curve"},
      {"1,0,1,0.02\r\n1,1e-3,0.5,0.1\r\n", 3, "curves.csv, line 1: strain 0 is not a positive number",
       "zero strain has no logarithm"},
      {"1,1e-4,1,0.02\r\n1,inf,0.5,0.1\r\n", 3, "curves.csv, line 2: strain inf is not a positive number",
       "an infinite strain"},
      {"1,1e-4,0,0.02\r\n", 3, "curves.csv, line 1: G/G0 0 is outside (0, 1]", "no stiffness left"},
      {"1,1e-4,1.01,0.02\r\n", 3, "curves.csv, line 1: G/G0 1.01 is outside (0, 1]", "stiffer than at small strain"},
      {"1,1e-4,nan,0.02\r\n", 3, "curves.csv, line 1: G/G0 nan is outside (0, 1]", "not a number"},
      {"1,1e-4,1,1\r\n", 3, "curves.csv, line 1: damping 1 is outside [0, 1)", "critical damping"},
      {"1,1e-4,1,-0.01\r\n", 3, "curves.csv, line 1: damping -0.01 is outside [0, 1)", "negative damping"},
      {"1,1e-4,1,2%\r\n", 2, "curves.csv, line 1: bad real number in value 4 (\"2%\")", "a percentage is no value"},
      {good + "1.5,1e-1,0.2,0.15\r\n", 2, "curves.csv, line 3: bad integer in value 1 (\"1.5\")",
       "a layer is a row number"},
      {good + "1,1e-1,0.2", 2, "curves.csv, line 3: end of file before value 4", "a last row of three values"},
  };
  const std::string layer = example("layer.csv"), sag = example("S_AG.csv"), depth = example("depth.csv");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const vantorik::EqlOutcome out = vantorik::eql_texts(layer, sag, depth, c.curves);
    EXPECT_EQ(out.status, c.status);
    // A failed check: its message on the console and the same English line on standard error.
    EXPECT_EQ(c.status == 3 ? out.console : out.diagnostic, c.message + "\n");
    if (c.status == 3) {
      EXPECT_EQ(out.diagnostic, c.message + "\n");
    }
    EXPECT_FALSE(out.layer_eq_csv || out.eql_csv || out.mode_csv || out.response_csv);
  }
  // A spreadsheet's byte-order mark is no fault, and no file at all is no curve.
  const vantorik::EqlOutcome plain = vantorik::eql_texts(layer, sag, depth, good);
  const vantorik::EqlOutcome marked = vantorik::eql_texts(layer, sag, depth, "\xEF\xBB\xBF" + good);
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(marked.console, plain.console);
  EXPECT_EQ(marked.eql_csv, plain.eql_csv);
  const vantorik::EqlOutcome none = vantorik::eql_texts(layer, sag, depth, "");
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.eql_csv, std::string(vantorik::labels::eql_header) + "\r\n");
}

// The program's own failures: a bad option, a missing file, a failed check of
// the site's files. Nothing is written.
TEST(Program, FailuresGiveTheProgramsStatusesAndWriteNothing) {
  // The example with a second row of 60 % damping.
  std::string heavy = example("layer.csv");
  heavy.replace(heavy.find("2,1.6,100,1,0.03"), 16, "2,1.6,100,1,0.6");
  struct Case {
    std::string args;
    const char* remove;        // an input file taken away
    std::string layer;         // replaces layer.csv when not empty
    int status;
    std::string out, err;
    std::string curves = {};   // replaces curves.csv when not empty
    std::string sag = {};      // replaces S_AG.csv when not empty
  } cases[] = {
      {" --tol 0", nullptr, "", 2, "", "vantorik-eql: --tol: bad value (\"0\"); expected a number in (0, 1) (see vantorik-eql --help)\n"},
      {" --ratio", nullptr, "", 2, "", "vantorik-eql: --ratio needs a value (see vantorik-eql --help)\n"},
      {" --max-passes 2.5", nullptr, "", 2, "", "vantorik-eql: --max-passes: bad value (\"2.5\"); expected a whole number from 1 (see vantorik-eql --help)\n"},
      {" 3", nullptr, "", 2, "", "vantorik-eql: unknown argument \"3\" (see vantorik-eql --help)\n"},
      {"", "curves.csv", "", 2, "", "vantorik-eql: curves.csv: cannot open (No such file or directory)\n"},
      {" --method timeseries", nullptr, "", 2, "",
       "vantorik-eql: --method timeseries needs --motion FILE: the record to analyse (see vantorik-eql --help)\n"},
      {" --motion r.AT2", nullptr, "", 2, "",
       "vantorik-eql: --motion goes with --method timeseries (see vantorik-eql --help)\n"},
      {" --method timeseries --motion missing.AT2", nullptr, "", 2, "",
       "vantorik-eql: missing.AT2: cannot open the record (No such file or directory)\n"},
      {"", nullptr, "0.5,1.8,140,1,0.04\r\n2,1.6,100,1,0.03\r\n", 3,
       "エラー：1層目の上面深度が0になっていません\n",
       "vantorik-eql: layer.csv, line 1: the first top depth is 0.5; it must be 0 (the ground surface)\n"},
      // A damping the dormieux modulus cannot take, in the site as given and
      // read from a curve for the next pass: refused, the row or the pass named.
      {" --method rvt --modulus dormieux", nullptr, heavy, 2,
       "", "vantorik-eql: layer.csv, row 2, damping ratio: 0.6 is above 0.5, the most the dormieux complex modulus "
       "takes (seed, kramer and udaka take it)\n"},
      {" --method rvt --modulus dormieux", nullptr, "", 2, "",
       "vantorik-eql: pass 1, layer 1: the damping ratio 0.708105 that curves.csv gives at the effective strain "
       "0.000221723 is above 0.5, the most the dormieux complex modulus takes (seed, kramer and udaka take it)\n",
       "1,1e-6,1,0.02\r\n1,1e-3,0.2,0.9\r\n"},
      // A scale factor the pull-back warns of and runs on, but no motion can
      // be fitted to: refused as vantorik-rvt refuses it.
      {" --method rvt", nullptr, "", 3, "",
       "vantorik-eql: S_AG.csv, row 1, scale factor: 0 is not a positive number: the random-vibration analysis fits "
       "its motion to a design spectrum of positive periods and accelerations\n",
       "", "0,12\r\n0.1,6\r\n1,6\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args + (c.remove ? c.remove : ""));
    TempDir site;
    copyexample(site.path);
    if (c.remove) fs::remove(site.path / c.remove);
    if (!c.layer.empty()) writefile(site.path / "layer.csv", c.layer);
    if (!c.curves.empty()) writefile(site.path / "curves.csv", c.curves);
    if (!c.sag.empty()) writefile(site.path / "S_AG.csv", c.sag);
    const std::vector<std::string> before = listing(site.path);
    const Result r = runeql(site.path, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(listing(site.path), before);
  }
  TempDir site;
  const Result help = runeql(site.path, " --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("vantorik-eql - ", 0), 0u);
  EXPECT_NE(help.out.find("curves.csv"), std::string::npos);
}

// ------------------------------------------------------------ the random-vibration method

namespace {

// The example's soft site and its hyperbolic curves, iterated to a tight
// tolerance so that two loops to the same fixed point agree closely.
struct SoftSite {
  vantorik::Site site = vantorik::parse_site(example("layer.csv"), example("S_AG.csv"), example("depth.csv"));
  vantorik::Curves curves = vantorik::parse_curves(example("curves.csv"), static_cast<int>(site.layers.size()) - 1);
};

}  // namespace

// --method rvt converges to the fixed point of a loop written by hand around
// the linear random-vibration analysis (vantorik::rvt, whose motion is refitted
// to each pass's site, so the two differ by the fit alone), and the strains
// it follows are the random-vibration strains, not the pull-back's.
TEST(RvtIteration, ConvergesToTheHandLoopsFixedPoint) {
  const SoftSite s;
  vantorik::EqlOptions o;
  o.method = "rvt";
  o.tol = 1e-4;
  o.max_passes = 80;
  const vantorik::EqlResult r = vantorik::iterate(s.site, s.curves, o);
  ASSERT_TRUE(r.converged_flag) << r.passes.size() << " passes";

  vantorik::Site current = s.site;
  std::vector<vantorik::EqlLayer> hand;
  for (int pass = 0; pass < 80; ++pass) {
    vantorik::Site probe = current;
    probe.depths.clear();
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < s.curves.layer.size(); ++i)
      if (!s.curves.layer[i].empty()) {
        rows.push_back(i);
        probe.depths.push_back((current.layers[i].top + current.layers[i + 1].top) / 2);
      }
    const vantorik::RvtResult linear = vantorik::rvt(probe);
    ASSERT_EQ(linear.strain.size(), rows.size());
    double change = 0;
    hand.clear();
    for (std::size_t k = 0; k < rows.size(); ++k) {
      vantorik::Layer& l = current.layers[rows[k]];
      const vantorik::CurvePoint read = vantorik::interpolate(s.curves.layer[rows[k]], 0.65 * linear.strain[k]);
      change = std::max({change, relchange(l.coefficient * l.coefficient, read.modulus), relchange(l.damping, read.damping)});
      hand.push_back({static_cast<int>(rows[k] + 1), linear.strain[k], 0.65 * linear.strain[k], read.modulus, read.damping, 0});
      l.coefficient = std::sqrt(read.modulus);
      l.damping = read.damping;
    }
    if (change < 1e-4) break;
  }

  const vantorik::EqlPass& last = r.passes.back();
  ASSERT_TRUE(last.rvt.has_value());
  ASSERT_EQ(last.layers.size(), hand.size());
  for (std::size_t k = 0; k < hand.size(); ++k) {
    const vantorik::EqlLayer& l = last.layers[k];
    SCOPED_TRACE("layer " + std::to_string(l.row));
    EXPECT_LT(relchange(l.peak_strain, hand[k].peak_strain), 0.01);
    EXPECT_LT(relchange(l.modulus, hand[k].modulus), 0.005);
    EXPECT_LT(relchange(l.damping, hand[k].damping), 0.005);
    // The strain followed is the random-vibration analysis's at the layer's
    // middle (after the surface); the pull-back's there is below it, by a
    // fifth and more in the upper layers.
    EXPECT_EQ(l.peak_strain, last.rvt->strain[k + 1]);
    EXPECT_LT(last.result.strain[k + 1], l.peak_strain);
    if (k < 2) {
      EXPECT_LT(last.result.strain[k + 1], 0.8 * l.peak_strain);
    }
  }
}

// vantorik-eql --method rvt as an engineer runs it: the six files as one set
// (an earlier set replaced whole, or left whole by a fault), the library's
// bytes, the pull-back's files of the converged profile, and a console that
// names both methods' surface acceleration on it.
TEST(Program, RandomVibrationMethodWritesItsSixFilesAsOneSet) {
  TempDir site;
  copyexample(site.path);
  const std::vector<std::string> six = {"eql.csv", "layer_eq.csv", "mode.csv", "response.csv", "rvt.csv", "rvt_spectra.csv"};
  for (const std::string& name : six) writefile(site.path / name, "earlier\r\n");

  // A fault of the options leaves the earlier set as it was.
  const Result bad = runeql(site.path, " --method rvt --modulus hardin");
  EXPECT_EQ(bad.status, vantorik::exit_runtime);
  for (const std::string& name : six) EXPECT_EQ(readfile(site.path / name), "earlier\r\n") << name;

  const Result r = runeql(site.path, " --method rvt --peak-factor clh");
  ASSERT_EQ(r.status, 0) << r.err;
  vantorik::EqlOptions o;
  o.method = "rvt";
  o.rvt.peak_factor = vantorik::PeakFactor::clh;
  const vantorik::EqlOutcome lib =
      vantorik::eql_texts(example("layer.csv"), example("S_AG.csv"), example("depth.csv"), example("curves.csv"), o);
  ASSERT_EQ(lib.status, 0);
  EXPECT_EQ(r.out, lib.console);
  EXPECT_EQ(readfile(site.path / "rvt.csv"), *lib.rvt_csv);
  EXPECT_EQ(readfile(site.path / "rvt_spectra.csv"), *lib.rvt_spectra_csv);
  EXPECT_EQ(readfile(site.path / "eql.csv"), *lib.eql_csv);
  // The pull-back's files are vantorik's own on the written profile.
  const std::string profile = readfile(site.path / "layer_eq.csv");
  const vantorik::RunOutcome run = vantorik::run_texts(profile, example("S_AG.csv"), example("depth.csv"));
  EXPECT_EQ(readfile(site.path / "mode.csv"), *run.mode_csv);
  EXPECT_EQ(readfile(site.path / "response.csv"), *run.response_csv);
  EXPECT_EQ(listing(site.path), (std::vector<std::string>{"S_AG.csv", "curves.csv", "depth.csv", "eql.csv", "layer.csv",
                                                          "layer_eq.csv", "mode.csv", "response.csv", "rvt.csv",
                                                          "rvt_spectra.csv"}));
  EXPECT_NE(r.out.find("peak factor clh"), std::string::npos) << r.out;
  // The match of the motion fitted once, in vantorik-rvt's words: rms, the
  // largest misfit and its period.
  vantorik::RvtOptions alone;
  alone.peak_factor = vantorik::PeakFactor::clh;
  const std::string said = vantorik::rvt_texts(example("layer.csv"), example("S_AG.csv"), example("depth.csv"), alone).console;
  const std::size_t match = said.find("spectral match  ");
  ASSERT_NE(match, std::string::npos) << said;
  const std::string words = said.substr(match + 16, said.find('\n', match) - match - 16);
  EXPECT_NE(words.find(", at most "), std::string::npos) << words;
  EXPECT_NE(r.out.find("\nspectral match " + words + ", fitted once before pass 1\n"), std::string::npos) << r.out;
  // A point source's duration says so, as vantorik-rvt's console does.
  vantorik::EqlOptions source;
  source.method = "rvt";
  source.rvt.magnitude = 6.5;
  source.rvt.distance = 20;
  source.max_passes = 1;
  const std::string told =
      vantorik::eql_texts(example("layer.csv"), example("S_AG.csv"), example("depth.csv"), example("curves.csv"), source)
          .console;
  EXPECT_NE(told.find("duration 6.00 s (point source of magnitude 6.5 at 20 km), peak factor"), std::string::npos)
      << told;
  const std::size_t both = r.out.find("both methods on the converged profile (layer_eq.csv):\n");
  ASSERT_NE(both, std::string::npos) << r.out;
  const std::size_t row = r.out.find("surface peak acceleration ", both);
  ASSERT_NE(row, std::string::npos) << r.out;
  double rvt = 0, pullback = 0;
  ASSERT_EQ(std::sscanf(r.out.c_str() + row, "surface peak acceleration %lf %lf", &rvt, &pullback), 2) << r.out;
  EXPECT_GT(rvt, 0);
  EXPECT_GT(pullback, 0);
  EXPECT_NE(r.out.find("largest shear strain", row), std::string::npos) << r.out;
}

// ------------------------------------------------------------ the recorded-motion method

namespace {

std::string recordpath() { return sourcepath("examples/timeseries/NIS090.AT2").string(); }

}  // namespace

// --method timeseries on the example and the NGA record: it converges, every
// pass is in eql.csv, and the time-series files of the converged profile are
// what vantorik-timeseries writes when run on layer_eq.csv; all in one set.
TEST(TimeseriesIteration, ProgramWritesTheRecordsFilesOfItsConvergedProfile) {
  TempDir site;
  copyexample(site.path);
  const Result r = runeql(site.path, " --method timeseries --motion " + recordpath());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::size_t at = r.out.find("\nconverged on pass ");
  ASSERT_NE(at, std::string::npos) << r.out;
  const std::size_t passes = std::stoul(r.out.substr(at + 19));
  EXPECT_GT(passes, 1u);
  EXPECT_EQ(lines(readfile(site.path / "eql.csv")), 1u + passes * 9u);
  EXPECT_NE(r.out.find("the record is in g, the site in m/s^2"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("time series     pull-back\n"), std::string::npos) << r.out;
  EXPECT_EQ(listing(site.path),
            (std::vector<std::string>{"S_AG.csv", "curves.csv", "depth.csv", "eql.csv", "layer.csv", "layer_eq.csv",
                                      "mode.csv", "response.csv", "ts.csv", "ts_spectra.csv", "ts_surface.csv",
                                      "ts_transfer.csv"}));

  TempDir alone;
  fs::copy_file(site.path / "layer_eq.csv", alone.path / "layer.csv");
  for (const char* name : {"S_AG.csv", "depth.csv"}) fs::copy_file(site.path / name, alone.path / name);
  const Result ts = runtool("vantorik-timeseries", alone.path, " --motion " + recordpath());
  ASSERT_EQ(ts.status, 0) << ts.err;
  // The record's strain of 3 % is one a soft soil can take, beyond the
  // equivalent-linear analysis's range; both programs say it alike.
  const std::string strain =
      "warning: ts.csv: the largest peak shear strain, 0.031262 at depth 5, exceeds 0.01 (1 %): the "
      "equivalent-linear analysis is beyond its range there (the soil yields); a nonlinear analysis follows the "
      "soil at such strains\n";
  EXPECT_NE(r.err.find("vantorik-eql: " + strain), std::string::npos) << r.err;
  EXPECT_EQ(ts.err, "vantorik-timeseries: " + strain);
  for (const char* name : {"ts.csv", "ts_spectra.csv", "ts_transfer.csv", "ts_surface.csv"})
    EXPECT_EQ(readfile(site.path / name), readfile(alone.path / name)) << name;
  // The console's time-series figures are that run's.
  const std::size_t peak = ts.out.find("surface peak acceleration     ");
  ASSERT_NE(peak, std::string::npos);
  const double surface = std::stod(ts.out.substr(peak + 30));
  const std::size_t row = r.out.find("surface peak acceleration   ", r.out.find("both methods"));
  ASSERT_NE(row, std::string::npos);
  EXPECT_NEAR(std::stod(r.out.substr(row + 28)), surface, 1e-5 * surface);
}

// The summary's converged figures are those of the files written: the
// iteration ends on the update's estimate beyond its converged pass, so the
// last pass's line is not the profile's. The natural period is mode.csv's,
// the surface peak the method's own (response.csv's for the pull-back, the
// comparison's otherwise).
TEST(Program, SummaryGivesTheConvergedProfilesOwnFigures) {
  struct Case {
    const char* method;
    bool record;
  };
  for (const Case c : {Case{"pullback", false}, Case{"rvt", false}, Case{"timeseries", true}}) {
    SCOPED_TRACE(c.method);
    TempDir site;
    copyexample(site.path);
    const Result r =
        runeql(site.path, std::string(" --method ") + c.method + (c.record ? " --motion " + recordpath() : ""));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string mode = readfile(site.path / "mode.csv");
    const std::size_t ts = mode.find("Ts,");
    ASSERT_NE(ts, std::string::npos);
    const double period = std::stod(mode.substr(ts + 3));
    const std::size_t line = r.out.find("\nnatural period: ");
    ASSERT_NE(line, std::string::npos) << r.out;
    const std::size_t after = r.out.find("on pass 1, ", line);
    EXPECT_NEAR(std::stod(r.out.substr(after + 11)), period, 5e-6 * period) << r.out;

    double surface = 0;
    const std::size_t both = r.out.find("both methods");
    if (both == std::string::npos) {
      const std::string response = readfile(site.path / "response.csv");
      surface = std::stod(fields(response.substr(response.find('\n') + 1))[1]);
    } else {
      surface = std::stod(r.out.substr(r.out.find("surface peak acceleration   ", both) + 28));
    }
    const std::size_t peak = r.out.find("on pass 1, ", r.out.find("\nsurface peak acceleration"));
    ASSERT_NE(peak, std::string::npos) << r.out;
    EXPECT_NEAR(std::stod(r.out.substr(peak + 11)), surface, 5e-6 * surface) << r.out;
  }
}

// Each pass follows the record's peak strains at the layers' middles: pass
// 1's are those of the record's analysis of the site as given, at the
// surface and the middles, and the pass keeps that analysis.
// The strains of the full analysis are the same numbers: the motions left
// out change nothing else.
TEST(TimeseriesIteration, PassesFollowTheRecordsStrains) {
  const SoftSite s;
  vantorik::EqlOptions o;
  o.method = "timeseries";
  o.max_passes = 2;
  EXPECT_THROW(vantorik::iterate(s.site, s.curves, o), vantorik::UsageError);  // no record
  o.motion = vantorik::read_motion(recordpath());
  o.timeseries.input_row = 0;
  const vantorik::EqlResult r = vantorik::iterate(s.site, s.curves, o);
  ASSERT_EQ(r.passes.size(), 2u);

  vantorik::Site probe = s.site;
  probe.depths.assign(1, 0.0);
  for (std::size_t i = 0; i < s.curves.layer.size(); ++i)
    if (!s.curves.layer[i].empty()) probe.depths.push_back((s.site.layers[i].top + s.site.layers[i + 1].top) / 2);
  vantorik::TimeseriesOptions t;
  t.input_row = 0;
  t.spectra = false;
  t.motions = false;
  const vantorik::TimeseriesResult linear = vantorik::timeseries(probe, *o.motion, t);
  for (const vantorik::EqlPass& pass : r.passes) {
    ASSERT_TRUE(pass.timeseries.has_value());
    EXPECT_EQ(pass.timeseries->input_row, 0);
    // A pass takes the strains alone: no spectra, no peak motions.
    EXPECT_TRUE(pass.timeseries->period.empty());
    EXPECT_TRUE(pass.timeseries->aabs.empty());
    ASSERT_EQ(pass.timeseries->strain.size(), pass.layers.size() + 1);
    for (std::size_t k = 0; k < pass.layers.size(); ++k)
      EXPECT_EQ(pass.layers[k].peak_strain, pass.timeseries->strain[k + 1]);
  }
  EXPECT_EQ(r.passes[0].timeseries->strain, linear.strain);
  EXPECT_EQ(r.passes[0].timeseries->surface_peak, linear.surface_peak);
  EXPECT_NE(r.passes[1].timeseries->strain, linear.strain);
  t.motions = true;
  EXPECT_EQ(vantorik::timeseries(probe, *o.motion, t).strain, linear.strain);
}

// The registry makes every method it names, refuses a name it does not
// know in words that list the names, and gives each study's spelling as a
// method of its own iterated or not.
TEST(Registry, NamesEveryMethodAndTheStudiesSpellings) {
  const vantorik::MethodOptions none;
  for (const std::string& name : vantorik::method_names()) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(vantorik::method_known(name));
    EXPECT_EQ(vantorik::detail::makemethod(name, none)->name(), name);
  }
  EXPECT_EQ(vantorik::default_method(), vantorik::method_names().front());
  // The methods callers take by what they are, each one that can be it: a
  // suite's record analysed, its target by random vibration, and a study
  // that names no method, the pull-back as vantorik.
  EXPECT_TRUE(vantorik::method_needs(vantorik::record_method(), "--motion"));
  EXPECT_TRUE(vantorik::method_takes(vantorik::random_vibration_method(), "--duration"));
  EXPECT_EQ(vantorik::study_method(vantorik::default_study_method()).method, vantorik::default_method());
  EXPECT_FALSE(vantorik::study_method(vantorik::default_study_method()).iterated);
  try {
    (void)vantorik::detail::makemethod("fft", none);
    ADD_FAILURE() << "fft made";
  } catch (const vantorik::UsageError& e) {
    EXPECT_EQ(std::string(e.what()),
              "vantorik: the method 'fft' is not known; the methods are 'pullback', 'rvt', 'timeseries' or 'nonlinear'");
  }
  struct Spelling {
    const char* name;
    const char* method;
    bool iterated;
    const char* strains;
  };
  for (const Spelling& s : {Spelling{"analyse", "pullback", false, ""},     // the Python studies' pull-back
                            Spelling{"pullback", "pullback", false, ""},    // a registry name is a study's method
                            Spelling{"rvt", "rvt", false, ""},
                            Spelling{"iterate", "pullback", true, ""},
                            Spelling{"iterate+rvt", "rvt", true, "pullback"},  // pull-back strains, rvt after
                            Spelling{"iterate_rvt", "rvt", true, "pullback"},  // the C++ spelling of the same
                            Spelling{"eql-rvt", "rvt", true, ""},              // rvt strains, one fitted motion
                            Spelling{"eql_rvt", "rvt", true, ""},
                            Spelling{"eql-timeseries", "timeseries", true, ""},  // a record's strains
                            Spelling{"timeseries", "timeseries", false, ""}}) {  // a record, as given
    SCOPED_TRACE(s.name);
    const vantorik::StudyOptions o = vantorik::study_method(s.name);
    EXPECT_EQ(o.method, s.method);
    EXPECT_EQ(o.iterated, s.iterated);
    EXPECT_EQ(o.strains, s.strains);
  }
  // A study over a suite of records gives the recorded motion its record;
  // an unknown name is refused.
  EXPECT_THROW(vantorik::study_method("nonesuch"), vantorik::UsageError);
  EXPECT_TRUE(vantorik::method_needs("timeseries", "--motion"));
  EXPECT_EQ(vantorik::methods_taking("--modulus"), (std::vector<std::string>{"rvt", "timeseries"}));
}

// Every place that offers the methods an iteration may follow names those
// the registry marks iterated, and refuses the others in the same words:
// the nonlinear method takes a record but is not iterated.
TEST(Registry, EveryListOfIteratedMethodsIsTheRegistrys) {
  const vantorik::Site site = vantorik::parse_site(example("layer.csv"), example("S_AG.csv"), example("depth.csv"));
  const vantorik::Curves curves =
      vantorik::parse_curves(example("curves.csv"), static_cast<int>(site.layers.size()) - 1);
  const vantorik::Record record = vantorik::read_motion(sourcepath("examples/timeseries/NIS090.AT2").string());
  auto thrown = [](const std::function<void()>& f) -> std::string {
    try {
      f();
    } catch (const vantorik::Error& e) {
      return e.what();
    }
    return "(nothing thrown)";
  };
  auto eql = [&](const std::string& method) {
    vantorik::EqlOptions o;
    o.method = method;
    o.motion = record;
    return o;
  };
  auto program = [](const char* tool, const std::string& args) {
    TempDir dir;
    copyexample(dir.path);
    return runtool(tool, dir.path, args).err;
  };
  const std::string iterated = "the iterated methods are 'pullback', 'rvt' or 'timeseries'";
  const std::string motion = " --motion " + sourcepath("examples/timeseries/NIS090.AT2").string();
  const struct {
    const char* why;
    std::function<std::string()> message;
    std::string text;
  } rows[] = {
      {"vantorik-eql's --method, a name not known", [&] { return program("vantorik-eql", " --method fft"); },
       "vantorik-eql: --method: bad value (\"fft\"); expected pullback, rvt or timeseries (see vantorik-eql --help)\n"},
      {"vantorik-eql's --method, a method that is not iterated",
       [&] { return program("vantorik-eql", " --method nonlinear" + motion); },
       "vantorik-eql: --method: bad value (\"nonlinear\"); expected pullback, rvt or timeseries (see vantorik-eql "
       "--help)\n"},
      {"vantorik-eql: an option goes with the iterated methods that take it",
       [&] { return program("vantorik-eql", " --input-row 0"); },
       "vantorik-eql: --input-row goes with --method timeseries (see vantorik-eql --help)\n"},
      {"vantorik-suite --iterate: a record's method that is not iterated",
       [&] { return program("vantorik-suite", " --iterate --method nonlinear"); },
       "vantorik-suite: --iterate goes with a method that is iterated and takes a record: timeseries, not nonlinear "
       "(see vantorik-suite --help)\n"},
      {"the library's iteration", [&] { return thrown([&] { vantorik::iterate(site, curves, eql("nonlinear")); }); },
       "vantorik: the method 'nonlinear' is not iterated; " + iterated},
      {"the library's iteration, a name not known",
       [&] { return thrown([&] { vantorik::iterate(site, curves, eql("fft")); }); },
       "vantorik: the method 'fft' is not known; " + iterated},
      {"vantorik-eql in memory, before the files are read",
       [&] { return vantorik::eql_texts("", "", "", "", eql("nonlinear")).diagnostic; },
       "vantorik: the method 'nonlinear' is not iterated; " + iterated + "\n"},
      {"a suite in memory, iterated",
       [&] {
         vantorik::SuiteOptions o;
         o.method = "nonlinear";
         o.iterate = true;
         return vantorik::suite_folder(sourcepath("examples/eql").string(), o).diagnostic;
       },
       "vantorik-suite: the method 'nonlinear' is not iterated; an iterated suite's method is one of timeseries\n"},
      {"a study's options, iterated",
       [&] {
         vantorik::StudyOptions o;
         o.method = "nonlinear";
         o.iterated = true;
         return thrown([&] { vantorik::check_study_options(o); });
       },
       "vantorik: the method 'nonlinear' is not iterated; " + iterated},
      // A realisation run without the study's check fails alike, whichever
      // method's strains it would follow: it never iterates on them.
      {"a study's realisation iterated on its own method",
       [&] {
         vantorik::StudyOptions o;
         o.method = "nonlinear";
         o.iterated = true;
         o.motion = record;
         return vantorik::study_realisation(site, curves, {}, 1, 0, o).message;
       },
       "vantorik: the method 'nonlinear' is not iterated; " + iterated},
      {"a study's realisation iterated on another method's strains",
       [&] {
         vantorik::StudyOptions o;
         o.method = "pullback";
         o.strains = "nonlinear";
         o.iterated = true;
         o.motion = record;
         return vantorik::study_realisation(site, curves, {}, 1, 0, o).message;
       },
       "vantorik: the method 'nonlinear' is not iterated; " + iterated},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(r.message(), r.text);
  }
  // The studies' iterated spellings each name a method the iteration follows.
  for (const std::string& name : vantorik::study_method_names()) {
    SCOPED_TRACE(name);
    const vantorik::StudyOptions o = vantorik::study_method(name);
    if (!o.iterated) continue;
    EXPECT_TRUE(vantorik::method_iterated(o.strains.empty() ? o.method : o.strains));
  }
}

// The iteration asks a method for its strains and nothing else: a method of
// fixed strains, known to no registry, is followed pass by pass, its strains
// taken as given, its modulus's refusal, console label and notes used where
// the iteration and its console have a place for them.
TEST(Registry, TheIterationFollowsAnyMethodOfTheInterface) {
  class Fixed final : public vantorik::detail::Method {
   public:
    Fixed() : Method("fixed") {}
    int passes = 0;
    vantorik::Response run(const vantorik::Site& site, bool) override {
      ++passes;
      vantorik::Response r;
      r.depth = site.depths;
      r.strain.assign(site.depths.size(), 2e-4);  // every depth, every pass
      r.surface_acceleration = 1.5;
      return r;
    }
    std::string surfacelabel() const override { return " (fixed)"; }
    void iterationnotes(const vantorik::EqlResult& e, std::vector<vantorik::Warning>& notes) const override {
      notes.push_back({vantorik::WarningKind::motion, "fixed: " + std::to_string(e.passes.size()) + " passes"});
    }
  };
  const vantorik::Site site = vantorik::parse_site(example("layer.csv"), example("S_AG.csv"), example("depth.csv"));
  const vantorik::Curves curves =
      vantorik::parse_curves(example("curves.csv"), static_cast<int>(site.layers.size()) - 1);
  vantorik::EqlOptions o;
  o.method = "fixed";  // not in the registry: only the console would ask it
  Fixed fixed;
  const vantorik::EqlResult r = vantorik::detail::iterate(site, curves, o, fixed);
  // The same strains on every pass: the curves soon give back what a pass used.
  EXPECT_TRUE(r.converged_flag);
  ASSERT_LE(r.passes.size(), 5u);
  EXPECT_EQ(fixed.passes, static_cast<int>(r.passes.size()));
  for (const vantorik::EqlPass& p : r.passes) {
    EXPECT_EQ(p.response.surface_acceleration, 1.5);
    for (const vantorik::EqlLayer& l : p.layers) EXPECT_EQ(l.peak_strain, 2e-4);
    // The console's natural period is the pull-back's, whatever the method.
    EXPECT_FALSE(p.result.period.empty());
  }
  EXPECT_EQ(r.warnings.back().text, "fixed: " + std::to_string(r.passes.size()) + " passes");
}
