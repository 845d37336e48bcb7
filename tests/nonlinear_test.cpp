// The nonlinear analysis: one soil element under strain-controlled cycles
// against its backbone and the Masing closed form, the memory of the
// extended Masing rules, the column's modes, the linear limit against the
// frequency-domain analysis, strong shaking, and the faults of bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "methods/method.h"
#include "methods/nonlinear/damping.h"
#include "methods/nonlinear/mesh.h"
#include "methods/nonlinear/soil.h"
#include "testutil.h"
#include "vantorik/vantorik.h"

using namespace testutil;
using namespace vantorik;
using namespace vantorik::detail::nl;

namespace {

Material mkz(double gr, double s, double p1 = 1, double p2 = 0, double p3 = 1) {
  Material m;
  m.backbone.kind = Backbonekind::mkz;
  m.backbone.g0 = 1e4;
  m.backbone.gr = gr;
  m.backbone.s = s;
  m.mrdf = {p1, p2, p3};
  m.tiny = 1e-9 * referencestrain(m.backbone);
  return m;
}

// The element driven through the strains, one commit each; the stresses.
std::vector<double> drive(Element& e, const Material& m, const std::vector<double>& strains) {
  std::vector<double> out;
  for (double g : strains) {
    const Trial t = trial(e, m, g);
    commit(e, m, t);
    out.push_back(e.stress);
  }
  return out;
}

// Strains from a to b in n equal steps (b included, a not).
void ramp(std::vector<double>& path, double a, double b, int n) {
  for (int i = 1; i <= n; ++i) path.push_back(a + (b - a) * i / n);
}

// 2F1(1, b; 1 + b; -z) = b * integral_0^1 t^(b-1) / (1 + z t) dt, by t = u^(1/b):
// integral_0^1 du / (1 + z u^(1/b)), Simpson's rule on a fine grid.
double hyp(double b, double z) {
  const int n = 200000;
  double sum = 0;
  for (int i = 0; i <= n; ++i) {
    const double u = double(i) / n;
    const double f = 1 / (1 + z * std::pow(u, 1 / b));
    sum += f * ((i == 0 || i == n) ? 1 : (i % 2 ? 4 : 2));
  }
  return sum / (3.0 * n);
}

double masingclosedform(double gamma, double gr, double s) {
  const double z = std::pow(gamma / gr, s);
  return 2 / std::numbers::pi * ((1 + z) * hyp(2 / s, z) - 1);
}

// The damping of the steady loop of amplitude g after a first loading: the
// loop's area over 4 pi times the secant's energy, by the trapezoid rule.
double loopdamping(const Material& m, double g, double& secant) {
  Element e = element(m);
  std::vector<double> path;
  const int n = 4000;
  ramp(path, 0, g, n);
  drive(e, m, path);
  path.clear();
  ramp(path, g, -g, 2 * n);
  ramp(path, -g, g, 2 * n);
  double prevg = e.strain, prevt = e.stress, area = 0;
  for (double x : path) {
    const Trial t = trial(e, m, x);
    commit(e, m, t);
    area += (x - prevg) * (e.stress + prevt) / 2;
    prevg = x;
    prevt = e.stress;
  }
  const double tip = backbonestress(m.backbone, g);
  secant = tip / (m.backbone.g0 * g);
  return std::fabs(area) / (2 * std::numbers::pi * tip * g);
}

}  // namespace

// ---------------------------------------------------------------------------
// One element

TEST(NonlinearElement, CyclesGiveTheBackboneModulusAndTheMasingDamping) {
  // Rows: amplitudes from the nearly linear to ten times the reference
  // strain, on a hyperbola (s = 1) and a flatter backbone (s = 0.8).
  struct Row {
    double gr, s, gamma;
    const char* why;
  } rows[] = {
      {5e-4, 1.0, 1e-6, "nearly linear: damping near 0"},
      {5e-4, 1.0, 5e-4, "at the reference strain"},
      {5e-4, 1.0, 5e-3, "ten times the reference strain"},
      {1e-3, 0.8, 2e-4, "s below 1, below the reference strain"},
      {1e-3, 0.8, 1e-2, "s below 1, far beyond it"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    const Material m = mkz(r.gr, r.s);
    double secant = 0;
    const double d = loopdamping(m, r.gamma, secant);
    EXPECT_NEAR(secant, 1 / (1 + std::pow(r.gamma / r.gr, r.s)), 1e-12);
    const double closed = masingclosedform(r.gamma, r.gr, r.s);
    EXPECT_NEAR(d, closed, 1e-4 + 1e-3 * closed);
    EXPECT_NEAR(masingdamping(m.backbone, r.gamma), closed, 1e-6 + 1e-4 * closed);
  }
}

TEST(NonlinearElement, MrdfLoopsFollowTheDampingCurveWithinTheFit) {
  // A hyperbolic G/G0 whose damping is well below Masing's at large strain,
  // as measured curves are.
  std::vector<CurvePoint> curve;
  for (int i = 0; i <= 20; ++i) {
    const double g = 1e-6 * std::pow(10.0, i * 0.25);
    const double mod = 1 / (1 + g / 5e-4);
    curve.push_back({g, mod, 0.01 + 0.15 * (1 - mod)});
  }
  Fit fit;
  fit.backbone = fitmkz(curve, 1e4);
  fit.mrdf = fitmrdf(curve, fit.backbone);
  fiterrors(curve, fit, true);
  EXPECT_LT(fit.modulus_error, 1e-3);
  EXPECT_LT(fit.damping_error, 0.02);
  Material m;
  m.backbone = fit.backbone;
  m.mrdf = fit.mrdf;
  m.tiny = 1e-9 * referencestrain(m.backbone);
  for (std::size_t i = 4; i < curve.size(); i += 4) {
    SCOPED_TRACE(curve[i].strain);
    double secant = 0;
    const double d = loopdamping(m, curve[i].strain, secant);
    EXPECT_NEAR(secant, curve[i].modulus, fit.modulus_error + 1e-9);
    EXPECT_NEAR(0.01 + d, curve[i].damping, fit.damping_error + 2e-3);
  }
}

TEST(NonlinearElement, ExtendedMasingRulesRememberTheBranches) {
  const Material m = mkz(1e-3, 1.0);
  const Backbone& b = m.backbone;
  auto masing = [&](double gr, double tr, double g) { return tr + 2 * backbonestress(b, (g - gr) / 2); };
  struct Row {
    std::vector<double> reversals;  // strains the path turns at, then where it ends
    double expected_stress;         // at the end
    std::size_t stack;              // reversals remembered at the end
    const char* why;
  };
  const double t1 = backbonestress(b, 4e-3);
  const double t2 = masing(4e-3, t1, -1e-3);  // the branch from 4e-3 down to -1e-3
  const Row rows[] = {
      {{4e-3}, t1, 0, "first loading stays on the backbone"},
      {{4e-3, -1e-3}, t2, 1, "unloading follows the Masing branch from the tip"},
      {{4e-3, -4e-3}, -t1, 0, "the branch meets the backbone at the opposite tip"},
      {{4e-3, -6e-3}, backbonestress(b, -6e-3), 0, "past the opposite tip: the backbone again"},
      {{4e-3, -1e-3, 2e-3}, masing(-1e-3, t2, 2e-3), 2, "reloading inside the loop: a branch from the reversal"},
      {{4e-3, -1e-3, 3.5e-3}, masing(-1e-3, t2, 3.5e-3), 2,
       "reloading short of the tip: the branch from the reversal, not yet the backbone"},
      {{4e-3, -1e-3, 4.5e-3}, backbonestress(b, 4.5e-3), 0, "an inner loop closed at its origin, then the backbone"},
      {{4e-3, -1e-3, 2e-3, 0.0}, masing(2e-3, masing(-1e-3, t2, 2e-3), 0.0), 3, "a loop inside the inner loop"},
      {{4e-3, -1e-3, 2e-3, -3e-3}, masing(4e-3, t1, -3e-3), 1,
       "past the inner reversal -1e-3: back on the branch from the tip"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Element e = element(m);
    double at = 0;
    std::vector<double> path;
    for (double g : r.reversals) {
      ramp(path, at, g, 50);
      at = g;
    }
    drive(e, m, path);
    EXPECT_NEAR(e.stress, r.expected_stress, 1e-9 * t1);
    EXPECT_EQ(e.stack.size(), r.stack);
  }
}

TEST(NonlinearElement, GqhNeverPassesItsStrength) {
  std::vector<CurvePoint> curve;
  for (int i = 0; i <= 20; ++i) {
    const double g = 1e-6 * std::pow(10.0, i * 0.25);
    curve.push_back({g, 1 / (1 + std::pow(g / 5e-4, 0.9)), 0.01});
  }
  const double g0 = 16000, strength = 5;  // below the curve's own stress at large strain
  const Backbone b = fitgqh(curve, g0, strength);
  for (double g = 1e-6; g < 1; g *= 1.2) {
    EXPECT_LE(backbonestress(b, g), strength * (1 + 1e-12));
    EXPECT_GT(backbonetangent(b, g), 0);
  }
  EXPECT_NEAR(backbonestress(b, 0.5), strength, 0.02 * strength);
  // At small strains the curve itself.
  for (int i = 0; i <= 8; ++i) EXPECT_NEAR(modulusratio(b, curve[static_cast<std::size_t>(i)].strain),
                                           curve[static_cast<std::size_t>(i)].modulus, 0.01);
}

// ---------------------------------------------------------------------------
// The column

TEST(NonlinearColumn, ModesOfAUniformChainAreItsClosedForm) {
  // n equal masses m on springs k, fixed below, free above: omega_j =
  // 2 sqrt(k / m) sin((2j - 1) pi / (2 (2n + 1))).
  const int n = 12;
  std::vector<double> d(n, 2.0), e(n - 1, -1.0);
  d[0] = 1;
  std::vector<double> values, vectors;
  tridiagonaleigen(d, e, values, vectors);
  for (int j = 1; j <= n; ++j) {
    const double w = 2 * std::sin((2 * j - 1) * std::numbers::pi / (2 * (2 * n + 1)));
    EXPECT_NEAR(values[static_cast<std::size_t>(j - 1)], w * w, 1e-12);
  }
}

TEST(NonlinearColumn, SublayersCarryFmax) {
  Site site;
  site.layers = {{0, 1.8, 100, 1, 0.02}, {10, 2.0, 400, 1, 0.01}};
  const Mesh m = mesh(site, 25);
  ASSERT_EQ(m.elements, 10);  // 4 * 25 * 10 / 100
  for (int e = 0; e < m.elements; ++e)
    EXPECT_GE(std::sqrt(m.g0[static_cast<std::size_t>(e)] / m.rho[static_cast<std::size_t>(e)]) /
                  (4 * m.h[static_cast<std::size_t>(e)]),
              25 * (1 - 1e-12));
  EXPECT_DOUBLE_EQ(m.z.back(), 10);
}

TEST(NonlinearColumn, AStrainedLayerTakesAnOddCount) {
  // A 4 m layer over a 6 m one on the base; the upper one cut for strains
  // past its reference strain, the lower as fmax alone asks. The strained
  // layer's equal sublayers still carry fmax, and its middle is a
  // sublayer's middle.
  struct Row {
    double v;  // the upper layer's velocity
    int count;
    const char* why;
  } rows[] = {
      {400, 3, "fmax asks for one: three at the least"},
      {200, 3, "fmax asks for two: the next odd count"},
      {134, 3, "fmax asks for three, already odd"},
      {100, 5, "fmax asks for four: five"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Site site;
    site.layers = {{0, 1.6, r.v, 1, 0.02}, {4, 1.8, 300, 1, 0.02}, {10, 2.0, 600, 1, 0.01}};
    const Mesh m = mesh(site, 25, {true, false});
    ASSERT_EQ(m.first.size(), 3u);
    EXPECT_EQ(m.strained, (std::vector<bool>{true, false}));
    ASSERT_EQ(m.first[1], r.count);
    for (int e = 0; e < m.first[1]; ++e) {
      const std::size_t i = static_cast<std::size_t>(e);
      EXPECT_NEAR(m.h[i], 4.0 / r.count, 1e-12) << "sublayer " << e;
      EXPECT_GE(r.v / (4 * m.h[i]), 25 * (1 - 1e-12));
    }
    const std::size_t middle = static_cast<std::size_t>(r.count / 2);
    EXPECT_NEAR(m.z[middle] + m.h[middle] / 2, 2.0, 1e-12);
    EXPECT_EQ(m.first[2] - m.first[1], 2);  // 4 * 25 * 6 / 300 = 2, even: not strained
    EXPECT_DOUBLE_EQ(m.z[static_cast<std::size_t>(m.first[1])], 4);
    EXPECT_DOUBLE_EQ(m.z.back(), 10);
  }
}

TEST(NonlinearColumn, TheRecordsPeakTellsTheStrainedLayers) {
  // The upper layer (1.6 t/m3, 4 m, 100 m/s, G/G0 = 0.5 at 1e-3) carries
  // 6.4 kPa per m/s2 at its bottom against its curve's 8 kPa at G/G0 = 0.5:
  // it is strained above 1.25 m/s2. The lower one (1.8 t/m3, 6 m, 300 m/s)
  // carries 17.2 kPa per m/s2 against 81 kPa: above 4.71 m/s2.
  Site site;
  site.layers = {{0, 1.6, 100, 1, 0.02}, {4, 1.8, 300, 1, 0.02}, {10, 2.0, 600, 1, 0.01}};
  const std::vector<CurvePoint> curve = {{1e-4, 0.9, 0.02}, {1e-3, 0.5, 0.1}, {1e-2, 0.1, 0.2}};
  const std::vector<CurvePoint> stiff = {{1e-4, 0.9, 0.02}, {1e-2, 0.6, 0.1}};  // never down to 0.5
  struct Row {
    Curves curves;
    double peak;
    std::vector<bool> strained;
    const char* why;
  } rows[] = {
      {{{curve, curve}}, 1.2, {false, false}, "below both"},
      {{{curve, curve}}, 1.3, {true, false}, "past the upper layer's"},
      {{{curve, curve}}, -1.3, {true, false}, "the peak's sign does not matter"},
      {{{curve, curve}}, 4.8, {true, true}, "past both"},
      {{{{}, curve}}, 4.8, {false, true}, "a layer without a curve stays linear"},
      {{{curve}}, 4.8, {true, false}, "fewer curves than layers"},
      // The stiff curve's largest stress, 0.6 G0 1e-2 = 96 kPa, stands in.
      {{{stiff, curve}}, 14, {false, true}, "G/G0 above 0.5 throughout: its largest stress"},
      {{{stiff, curve}}, 16, {true, true}, "past its largest stress"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(strainedlayers(site, r.curves, r.peak), r.strained);
  }
}

// ---------------------------------------------------------------------------
// The column under a record

namespace {

struct Example {
  Site site;
  Curves curves;
};

// An example folder's site, its curves where it has them, each layer with a
// curve taking the curve's first damping (what the nonlinear analysis uses
// as its small-strain damping) so that the linear analysis damps alike.
Example example(const std::string& name) {
  Example x;
  const std::string folder = sourcepath("examples/" + name).string();
  x.site = read_site(folder);
  const int rows = static_cast<int>(x.site.layers.size()) - 1;
  const auto path = sourcepath("examples/" + name + "/curves.csv");
  if (std::filesystem::exists(path)) x.curves = parse_curves(readfile(path), rows);
  for (std::size_t i = 0; i < x.curves.layer.size(); ++i)
    if (!x.curves.layer[i].empty()) x.site.layers[i].damping = x.curves.layer[i].front().damping;
  return x;
}

Record nis090(double factor) {
  MotionOptions o;
  o.scale = 9.80665 * factor;
  return read_motion(sourcepath("examples/timeseries/NIS090.AT2").string(), o);
}

// The largest relative difference of the surface spectra over 0.05 .. 5 s.
double misfit(const std::vector<double>& period, const std::vector<double>& a, const std::vector<double>& b) {
  double worst = 0;
  for (std::size_t i = 0; i < period.size(); ++i)
    if (period[i] >= 0.05 - 1e-12 && period[i] <= 5 + 1e-12) worst = std::max(worst, std::fabs(a[i] / b[i] - 1));
  return worst;
}

}  // namespace

TEST(NonlinearColumn, LinearLimitMatchesTheFrequencyDomain) {
  // The record at 1e-5 of its peak keeps every strain near 1e-8: the soils
  // are linear, damped by their small-strain damping alone; the frequency-
  // domain analysis with the same damping is the answer (Kwok et al. 2007).
  const Record record = nis090(1e-5);
  struct Row {
    const char* site;
    int input_row;  // -1: the outcrop of the base
    ViscousDamping damping;
    double fmax, within;
    const char* why;
  } rows[] = {
      {"eql", -1, ViscousDamping::frequency_independent, 25, 0.05, "soft clay at the outcrop, default mesh"},
      {"eql", 0, ViscousDamping::frequency_independent, 25, 0.05, "within: a rigid base, all damping material"},
      {"layered", -1, ViscousDamping::frequency_independent, 25, 0.05, "layers without curves stay linear"},
      {"layered", 0, ViscousDamping::frequency_independent, 25, 0.05, "the same within"},
      {"eql", -1, ViscousDamping::frequency_independent, 50, 0.035, "a finer mesh, closer"},
      {"eql", 0, ViscousDamping::frequency_independent, 50, 0.035, "a finer mesh, within"},
      // What is left at the outcrop is the modal damping's, not the mesh's:
      // a halved step or a finer mesh leaves it at 3.7 % near 0.19 s.
      {"layered", -1, ViscousDamping::frequency_independent, 50, 0.04, "a finer mesh without curves"},
      {"layered", 0, ViscousDamping::frequency_independent, 50, 0.035, "the same within"},
      {"eql", -1, ViscousDamping::rayleigh, 25, 1, "Rayleigh: its distance reported"},
      {"eql", 0, ViscousDamping::rayleigh, 25, 1, "Rayleigh within: its distance reported"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    const Example x = example(r.site);
    TimeseriesOptions lo;
    NonlinearOptions no;
    if (r.input_row >= 0) lo.input_row = no.input_row = r.input_row;
    no.damping = r.damping;
    no.fmax = r.fmax;
    const TimeseriesResult linear = timeseries(x.site, record, lo);
    const NonlinearResult nl = nonlinear(x.site, x.curves, record, no);
    ASSERT_EQ(nl.period, linear.period);
    const double worst = misfit(nl.period, nl.surface, linear.surface);
    std::printf("linear limit %-8s input %2d %-22s fmax %3g: largest spectral misfit %.4f, surface peak %.4f, "
                "%d sublayers, %lld steps\n",
                r.site, nl.input_row, viscous_damping_name(r.damping), r.fmax, worst,
                nl.surface_peak / linear.surface_peak - 1, nl.sublayers, static_cast<long long>(nl.steps));
    EXPECT_LT(worst, r.within);
    EXPECT_EQ(nl.unconverged, 0);
  }
}

TEST(NonlinearColumn, EachDepthReadsItsLayersStrainToTheLayersEdges) {
  // The sublayers carry their middles' strains; a depth between or beyond
  // them is read on the line through the two nearest of its layer, and in
  // the top layer on the line from the free surface's nought. At the linear
  // limit the frequency-domain analysis gives the strain at every depth, an
  // interface's in the layer above: holding the last middle's there was 25 %
  // under it at 2 m.
  const Record record = nis090(1e-5);
  const Example x = example("eql");
  struct Row {
    double z;
    int input_row;  // -1: the outcrop of the base
    double within;
    const char* why;
  } rows[] = {
      {0, -1, 0, "the free surface carries no stress: nought, as the linear analysis has it"},
      {0, 0, 0, "the same on a rigid base"},
      {1, -1, 0.05, "between the top layer's two middles"},
      {2, -1, 0.05, "the top layer's bottom, beyond its last middle"},
      {2, 0, 0.05, "the same within"},
      {6, -1, 0.05, "the soft clay's bottom: the strain jumps there, read in the layer above"},
      {11, 0, 0.05, "an interface within the column on a rigid base"},
      {25, -1, 0.05, "the top of the base, in the last layer's one sublayer"},
      {5, -1, 0.05, "inside a layer"},
  };
  struct Runs {
    TimeseriesResult linear;
    NonlinearResult nl;
  };
  auto run = [&](int input_row) {
    TimeseriesOptions lo;
    NonlinearOptions no;
    if (input_row >= 0) lo.input_row = no.input_row = input_row;
    return Runs{timeseries(x.site, record, lo), nonlinear(x.site, x.curves, record, no)};
  };
  const Runs outcrop = run(-1), within = run(0);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    const TimeseriesResult& linear = (r.input_row < 0 ? outcrop : within).linear;
    const NonlinearResult& nl = (r.input_row < 0 ? outcrop : within).nl;
    ASSERT_EQ(nl.z, linear.z);
    const std::size_t k = static_cast<std::size_t>(std::find(nl.z.begin(), nl.z.end(), r.z) - nl.z.begin());
    ASSERT_LT(k, nl.z.size());
    if (r.within == 0) {
      EXPECT_EQ(linear.strain[k], 0.0);
      EXPECT_EQ(nl.strain[k], 0.0);
      EXPECT_EQ(nl.stress[k], 0.0);
    } else {
      EXPECT_NEAR(nl.strain[k] / linear.strain[k], 1, r.within) << nl.strain[k] << " against " << linear.strain[k];
      EXPECT_NEAR(nl.stress[k] / linear.stress[k], 1, r.within) << nl.stress[k] << " against " << linear.stress[k];
    }
  }

  // A layer's middle that is a sublayer's, as in a yielding layer's odd
  // count, reads that sublayer's own strain, the one of its loop: layer 3
  // (4 to 6 m) at 0.3 g.
  MotionOptions mo;
  mo.pga = 0.3 * 9.80665;
  const Record strong = read_motion(sourcepath("examples/timeseries/NIS090.AT2").string(), mo);
  Site middle = x.site;
  middle.depths = {5};
  NonlinearOptions o;
  o.loops = {3};
  const NonlinearResult r = nonlinear(middle, x.curves, strong, o);
  ASSERT_EQ(r.layers[2].sublayers % 2, 1);
  double loop = 0;
  for (double g : r.loop_strain[0]) loop = std::max(loop, std::fabs(g));
  ASSERT_EQ(r.strain.size(), 1u);
  EXPECT_NEAR(r.strain[0], loop, 1e-9 * loop);
}

TEST(NonlinearColumn, AnInnerRowsOutcropDrivesTheRowsAboveItAsTheFrequencyDomainDoes) {
  // The outcrop motion of row k fixes the wave going up at its top, and the
  // response above it follows from that wave alone: the rows above on an
  // elastic base of row k's rho V are the whole answer there, the depths
  // below dropped. At the linear limit, the frequency-domain analysis of the
  // whole column with the same input row is the answer.
  const Record record = nis090(1e-5);
  struct Row {
    const char* site;
    int input_row;
    double fmax, within;
    const char* why;
  } rows[] = {
      {"eql", 6, 25, 0.05, "soft clay above stiffer layers: the top five rows on row 6's impedance"},
      {"eql", 6, 50, 0.035, "the same, a finer mesh"},
      {"layered", 4, 25, 0.05, "rows without curves, velocity coefficients below 1"},
      {"layered", 4, 50, 0.035, "the same, a finer mesh"},
      {"outcrop", 2, 25, 0.05, "the example given at an inner outcrop: a single row above it"},
      {"outcrop", 2, 50, 0.035, "the same, a finer mesh"},
      {"eql", 12, 25, 0.05, "the base row is the same rule: the whole column"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    const Example x = example(r.site);
    TimeseriesOptions lo;
    NonlinearOptions no;
    lo.input_row = no.input_row = r.input_row;
    no.fmax = r.fmax;
    const TimeseriesResult linear = timeseries(x.site, record, lo);
    const NonlinearResult nl = nonlinear(x.site, x.curves, record, no);
    const double worst = misfit(nl.period, nl.surface, linear.surface);
    EXPECT_LT(worst, r.within);
    EXPECT_EQ(nl.input_row, r.input_row);
    EXPECT_EQ(nl.base_row, static_cast<int>(x.site.layers.size()));
    const double top = x.site.layers[static_cast<std::size_t>(r.input_row - 1)].top;
    // The depths down to the input row's top, each where the linear
    // analysis has it, with its peak acceleration and strain, the rows
    // above fitted and none below.
    ASSERT_EQ(nl.layers.size(), static_cast<std::size_t>(r.input_row - 1));
    std::size_t kept = 0;
    double aworst = 0, sworst = 0;
    for (std::size_t i = 0; i < linear.z.size(); ++i) {
      if (linear.z[i] > top) continue;
      ASSERT_LT(kept, nl.z.size());
      EXPECT_EQ(nl.z[kept], linear.z[i]);
      aworst = std::max(aworst, std::fabs(nl.aabs[kept] / linear.aabs[i] - 1));
      // On the interfaces too, each read in the layer above; the surface's
      // nought in both.
      if (linear.z[i] == 0)
        EXPECT_EQ(nl.strain[kept], linear.strain[i]);
      else
        sworst = std::max(sworst, std::fabs(nl.strain[kept] / linear.strain[i] - 1));
      ++kept;
    }
    std::printf("inner outcrop %-8s input %2d fmax %3g: largest spectral misfit %.4f, peak accelerations %.4f, "
                "strains %.4f\n",
                r.site, nl.input_row, r.fmax, worst, aworst, sworst);
    EXPECT_LT(aworst, 0.05);
    EXPECT_LT(sworst, 0.05);
    EXPECT_EQ(kept, nl.z.size());
    const std::size_t dropped = linear.z.size() - kept;
    std::string all;
    for (const Warning& w : nl.warnings) all += w.text + "\n";
    if (dropped > 0) {
      EXPECT_NE(all.find("depth.csv: " + std::to_string(dropped) + " of " + std::to_string(x.site.depths.size()) +
                         " depths dropped, below the top of row " + std::to_string(r.input_row)),
                std::string::npos)
          << all;
    } else {
      EXPECT_EQ(all.find("dropped"), std::string::npos) << all;
    }
  }
}

TEST(NonlinearColumn, StrongShakingEndsFiniteWithinTheStrength) {
  // examples/eql at 0.6 g: strains of several percent in the soft clay.
  // GQ/H with 20 kPa in the clay (rows 2 to 5), the curves' own largest
  // stress elsewhere; MKZ with MRDF beside it.
  Example x = example("eql");
  MotionOptions mo;
  mo.pga = 0.6 * 9.80665;
  const Record record = read_motion(sourcepath("examples/timeseries/NIS090.AT2").string(), mo);
  for (SoilModel model : {SoilModel::gqh, SoilModel::mkz}) {
    SCOPED_TRACE(soil_model_name(model));
    NonlinearOptions o;
    o.model = model;
    if (model == SoilModel::gqh) o.strength = {0, 20, 20, 20, 20};
    o.loops = {3, 9};
    const NonlinearResult r = nonlinear(x.site, x.curves, record, o);
    for (const auto* v : {&r.aabs, &r.vrel, &r.drel, &r.strain, &r.stress, &r.surface, &r.surface_acceleration})
      for (double y : *v) ASSERT_TRUE(std::isfinite(y));
    EXPECT_EQ(r.unconverged, 0);
    EXPECT_GT(r.max_strain, 0.01);
    for (const LayerFit& f : r.layers)
      if (f.strength > 0) {
        EXPECT_LE(f.max_stress, f.strength * (1 + 1e-9)) << "layer " << f.row;
      }
    // The depths too, a yielding layer's bottom among them, where the line
    // through its middles would pass its strength (11 m, 21.3 kPa in 20).
    for (std::size_t k = 0; k < r.z.size(); ++k) {
      std::size_t l = 0;
      while (l + 2 < x.site.layers.size() && x.site.layers[l + 1].top < r.z[k]) ++l;
      const double strength = r.layers[l].strength;
      if (strength > 0) {
        EXPECT_LE(r.stress[k], strength * (1 + 1e-9)) << "depth " << r.z[k];
      }
    }
    if (model == SoilModel::gqh) {
      EXPECT_DOUBLE_EQ(r.layers[2].strength, 20);
      for (double t : r.loop_stress[0]) ASSERT_LE(std::fabs(t), 20 * (1 + 1e-9));
    }
    ASSERT_EQ(r.loop_strain.size(), 2u);
    EXPECT_EQ(r.loop_strain[0].size(), record.acceleration.size());
    // The run's sublayers are the mesh its record's peak calls for: every
    // layer with a curve strained at 0.6 g, an odd count each.
    const Mesh m = mesh(x.site, o.fmax, strainedlayers(x.site, x.curves, 0.6 * 9.80665));
    for (const LayerFit& f : r.layers) {
      const std::size_t i = static_cast<std::size_t>(f.row - 1);
      EXPECT_EQ(f.sublayers, m.first[i + 1] - m.first[i]) << "layer " << f.row;
      EXPECT_EQ(m.strained[i], f.nonlinear) << "layer " << f.row;
      if (f.nonlinear) {
        EXPECT_EQ(f.sublayers % 2, 1) << "layer " << f.row;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Bad input

namespace {

Site twolayers() {
  Site site;
  site.layers = {{0, 1.7, 120, 1, 0.02}, {5, 1.8, 160, 1, 0.02}, {12, 2.0, 500, 1, 0.01}};
  site.depths = {0, 5, 12};
  return site;
}

std::vector<CurvePoint> hyperbola(double gr) {
  std::vector<CurvePoint> c;
  for (int i = 0; i <= 10; ++i) {
    const double g = 1e-6 * std::pow(10.0, i * 0.5);
    const double m = 1 / (1 + g / gr);
    c.push_back({g, m, 0.01 + 0.2 * (1 - m)});
  }
  return c;
}

Record sine(double dt, double peak, double hz = 2) {
  Record r;
  r.dt = dt;
  for (int i = 0; i < static_cast<int>(4 / dt); ++i) r.acceleration.push_back(peak * std::sin(2 * std::numbers::pi * hz * i * dt));
  r.peak = peak;
  return r;
}

}  // namespace

TEST(NonlinearFaults, EachNamesTheLayerTheValueAndWhatIsAllowed) {
  struct Row {
    const char* why;
    std::function<void(Curves&, Record&, NonlinearOptions&)> change;
    int status;                // 0: runs, with the warning
    std::string words;         // in the message or a warning
  } rows[] = {
      {"G/G0 that rises cannot be a backbone", [](Curves& c, Record&, NonlinearOptions&) { c.layer[1][4].modulus = 0.999; },
       exit_check, "curves.csv: layer 2: G/G0 rises from"},
      {"a strength below the curve's first stress",
       [](Curves&, Record&, NonlinearOptions& o) {
         o.model = SoilModel::gqh;
         o.strength = {1e-4};
       },
       exit_check, "layer 1: the strength 1e-04 kPa is not above the stress"},
      {"damping that falls: a warning, the run goes on",
       [](Curves& c, Record&, NonlinearOptions&) { c.layer[0][6].damping = 0.001; }, 0, "layer 1: damping falls from"},
      {"a strength the motion's rigid-column stress exceeds: a warning",
       [](Curves&, Record&, NonlinearOptions& o) {
         o.model = SoilModel::gqh;
         o.strength = {0, 2};
       },
       0, "layer 2: its strength 2 kPa is below the stress"},
      // At 2.4 Hz, near the column's first mode (2.9 Hz), the column
      // amplifies what a rigid one carries: 0.45 m/s2 stresses layer 2 at
      // 9.5 kPa at its bottom, under its curve's 11.5 kPa at G/G0 = 0.5,
      // and strains it to 9e-4, past its 5e-4, all the same.
      {"a layer strained past its reference strain the record's peak did not foretell",
       [](Curves&, Record& r, NonlinearOptions&) { r = sine(0.01, 0.45, 2.4); }, 0,
       "layer 2: its largest strain"},
      {"a record too coarse for fmax", [](Curves&, Record& r, NonlinearOptions&) { r = sine(0.05, 1); }, 0,
       "carries frequencies up to 10 Hz"},
      {"iterations cut short: the steps above the tolerance counted",
       [](Curves&, Record& r, NonlinearOptions& o) {
         r = sine(0.01, 5);
         o.max_iterations = 1;
         o.max_halvings = 0;
         o.tolerance = 1e-14;
       },
       0, "steps ended with a residual above the tolerance"},
      {"the first row's outcrop is the surface: nothing above it to analyse",
       [](Curves&, Record&, NonlinearOptions& o) { o.input_row = 1; }, exit_runtime,
       "input row 1: the outcrop of the first row is the surface itself"},
      {"an input row beyond the base", [](Curves&, Record&, NonlinearOptions& o) { o.input_row = 4; }, exit_runtime,
       "input row 4 is outside the site: 0 (within the column at the top of the base) to 3"},
      {"a loop below an inner input row, where the column analysed has ended",
       [](Curves&, Record&, NonlinearOptions& o) {
         o.input_row = 2;
         o.loops = {2};
       },
       exit_runtime, "loop layer 2: a row of layer.csv above the input row 2, 1 to 1"},
      {"an inner input row: the depths below it dropped, told", [](Curves&, Record&, NonlinearOptions& o) { o.input_row = 2; },
       0, "depth.csv: 1 of 3 depths dropped, below the top of row 2 at depth 5, where the record is given at its outcrop"},
      {"a strength for MKZ, which has none", [](Curves&, Record&, NonlinearOptions& o) { o.strength = {20}; },
       exit_runtime, "are GQ/H's; MKZ has no strength"},
      {"a step that overflows", [](Curves&, Record& r, NonlinearOptions&) { r.acceleration[10] = 1.7e308; r.peak = 1.7e308; },
       exit_nonfinite, "diverged"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Curves curves{{hyperbola(1e-3), hyperbola(5e-4)}};
    Record record = sine(0.01, 1);
    NonlinearOptions o;
    r.change(curves, record, o);
    try {
      const NonlinearResult res = nonlinear(twolayers(), curves, record, o);
      EXPECT_EQ(r.status, 0);
      std::string all;
      for (const Warning& w : res.warnings) all += w.text + "\n";
      EXPECT_NE(all.find(r.words), std::string::npos) << all;
      for (double y : res.surface) EXPECT_TRUE(std::isfinite(y));
    } catch (const Error& e) {
      EXPECT_EQ(e.status, r.status) << e.what();
      EXPECT_NE(std::string(e.what()).find(r.words), std::string::npos) << e.what();
    }
  }
}

// ---------------------------------------------------------------------------
// The run in memory: the registry's method, as vantorik-timeseries --method
// nonlinear runs it

// The method's run in a folder, its own options as the program's words.
MethodOutcome nlfolder(const std::string& folder, const std::string& record,
                       std::vector<std::pair<std::string, std::string>> own = {}) {
  MethodOptions o;
  o.own = std::move(own);
  return method_folder("nonlinear", folder, record, {}, o);
}

// A file of an outcome by its name; none when it is not there.
std::optional<std::string> file(const MethodOutcome& out, const char* name) {
  for (const auto& [n, bytes] : out.files)
    if (n == name) return bytes;
  return std::nullopt;
}

TEST(NonlinearRun, AFolderGivesItsFilesConsoleAndStatus) {
  NonlinearOptions o;
  o.loops = {3};
  const MethodOutcome out = nlfolder(sourcepath("examples/eql").string(),
                                     sourcepath("examples/timeseries/NIS090.AT2").string(), {{"--loops", "3"}});
  ASSERT_EQ(out.status, 0) << out.diagnostic;
  ASSERT_EQ(out.files.size(), 5u);
  const char* names[] = {files::nl, files::nl_spectra, files::nl_surface, files::nl_loops, files::nl_layers};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(out.files[i].first, names[i]);  // in the order written
    const std::string& f = out.files[i].second;
    EXPECT_EQ(f.find('\n'), f.find("\r\n") + 1);  // CR LF
  }
  const std::string nl = *file(out, files::nl), spectra = *file(out, files::nl_spectra),
                    loops = *file(out, files::nl_loops);
  EXPECT_EQ(nl.substr(0, std::string(labels::nl_header).size()), labels::nl_header);
  // S_AG.csv is there: the design column too, in the one spectra layout.
  EXPECT_EQ(spectra.substr(0, std::string(labels::spectra_header).size() + 2),
            std::string(labels::spectra_header) + "\r\n");
  EXPECT_EQ(loops.substr(0, 17), "t,gma(3),tau(3)\r\n");
  // 26 depths, 11 layers, 4096 samples; each row 14 characters a field and CR LF.
  auto rows = [](const std::string& s) { return std::count(s.begin(), s.end(), '\n') - 1; };
  EXPECT_EQ(rows(nl), 26);
  EXPECT_EQ(rows(*file(out, files::nl_layers)), 11);
  EXPECT_EQ(rows(*file(out, files::nl_surface)), 4096);
  EXPECT_EQ(rows(loops), 4096);
  EXPECT_NE(out.console.find("nonlinear analysis of a recorded motion"), std::string::npos);
  EXPECT_NE(out.console.find("largest residual"), std::string::npos);

  // The table the files hold is the analysis's, number for number.
  const Example x = example("eql");
  const NonlinearResult r = nonlinear(read_site(sourcepath("examples/eql").string()), x.curves,
                                      read_motion(sourcepath("examples/timeseries/NIS090.AT2").string()), o);
  EXPECT_EQ(nl, format_nl_csv(r));
  EXPECT_EQ(spectra, format_nl_spectra_csv(r));
  EXPECT_EQ(out.console, nonlinear_console(read_motion(sourcepath("examples/timeseries/NIS090.AT2").string()), r));
}

TEST(NonlinearRun, TheRegistrysResponseIsTheAnalysis) {
  // The one results type of the method, as a study or a caller by name
  // reads it: the analysis's peaks and spectra, unchanged.
  const Example x = example("eql");
  MethodOptions mo;
  mo.motion = nis090(0.1);
  const std::unique_ptr<detail::Method> m = detail::makemethod("nonlinear", mo);
  m->curves(x.curves);
  m->prepare(x.site);
  const Response got = m->run(x.site, true);
  const NonlinearResult r = nonlinear(x.site, x.curves, *mo.motion);
  EXPECT_EQ(got.method, "nonlinear");
  EXPECT_EQ(got.depth, r.z);
  EXPECT_EQ(got.acceleration, r.aabs);
  EXPECT_EQ(got.strain, r.strain);
  EXPECT_EQ(got.stress, r.stress);
  EXPECT_EQ(got.surface_acceleration, r.surface_peak);
  EXPECT_EQ(got.spectra.surface, r.surface);
  EXPECT_EQ(got.spectra.design, r.design);
  EXPECT_EQ(got.surface_history, r.surface_acceleration);
  // Iterating its strains would count the softening twice.
  EqlOptions eo;
  eo.method = "nonlinear";
  eo.motion = mo.motion;
  try {
    iterate(x.site, x.curves, eo);
    ADD_FAILURE() << "iterated";
  } catch (const UsageError& e) {
    EXPECT_NE(std::string(e.what()).find("is not iterated"), std::string::npos) << e.what();
  }
  // A record's method is no study's: a study gives a method the site alone.
  const std::vector<std::string> studies = study_method_names();
  EXPECT_EQ(std::find(studies.begin(), studies.end(), "nonlinear"), studies.end());
}

TEST(NonlinearRun, AFailedCheckIsItsStatusWithoutFiles) {
  testutil::TempDir tmp;
  const std::string folder = sourcepath("examples/eql").string();
  for (const char* f : {"layer.csv", "depth.csv", "S_AG.csv"})
    writefile(tmp.path / f, readfile(std::filesystem::path(folder) / f));
  writefile(tmp.path / "curves.csv", "1,1e-5,0.9,0.01\r\n1,1e-4,0.95,0.02\r\n");
  const MethodOutcome out = nlfolder(tmp.path.string(), sourcepath("examples/timeseries/NIS090.AT2").string());
  EXPECT_EQ(out.status, exit_check);
  EXPECT_TRUE(out.files.empty());
  EXPECT_NE((out.console + out.diagnostic).find("G/G0 rises from 0.9"), std::string::npos) << out.console << out.diagnostic;
}

// nl_loops.csv as the analysis writes it reads back, whatever the size of a
// value: the fields write an exponent beyond 99 in three digits without the
// E (0.100000-119), the specials as words.
TEST(NonlinearFiles, LoopsReadBackAsWritten) {
  NonlinearResult r;
  r.time = {0, 0.01, 0.02};
  r.loop_rows = {3, 9};
  r.loop_strain = {{0, 1e-120, -2.5e-4}, {NAN, 3e-6, 1e120}};
  r.loop_stress = {{0, 2e-117, -12.5}, {INFINITY, -INFINITY, 40}};
  const std::string written = format_nl_loops_csv(r);
  const NlLoopsTable t = parse_nl_loops_csv(written);
  EXPECT_EQ(t.rows, r.loop_rows);
  EXPECT_EQ(t.time, r.time);
  ASSERT_EQ(t.strain.size(), 2u);
  EXPECT_EQ(t.strain[0][1], 1e-120);
  EXPECT_EQ(t.strain[1][2], 1e120);
  EXPECT_EQ(t.stress[0][1], 2e-117);
  EXPECT_TRUE(std::isnan(t.strain[1][0]));
  EXPECT_EQ(t.stress[1][1], -INFINITY);
  NonlinearResult again;
  again.time = t.time, again.loop_rows = t.rows, again.loop_strain = t.strain, again.loop_stress = t.stress;
  EXPECT_EQ(format_nl_loops_csv(again), written);
}

// ---------------------------------------------------------------------------
// vantorik-timeseries --method nonlinear

TEST(NonlinearProgram, WritesTheLibrarysFiles) {
  TempDir tmp;
  for (const char* name : {files::layer, files::spectrum, files::depth, files::curves})
    std::filesystem::copy_file(sourcepath("examples/eql") / name, tmp.path / name);
  const std::string record = sourcepath("examples/timeseries/NIS090.AT2").string();
  const testutil::Result run =
      runtool("vantorik-timeseries", tmp.path, " --motion " + record + " --method nonlinear --loops 3,9 --fmax=30");
  ASSERT_EQ(run.status, 0) << run.err;
  const MethodOutcome out = nlfolder(tmp.path.string(), record, {{"--loops", "3,9"}, {"--fmax", "30"}});
  EXPECT_EQ(run.out, out.console);
  for (const auto& [name, bytes] : out.files) EXPECT_EQ(readfile(tmp.path / name), bytes) << name;
}

TEST(NonlinearProgram, TakesEveryInputRowOfTheLinearAnalysis) {
  // --input-row reaches the analysis as the linear method takes it: the
  // console says where the record went in, and an inner row's run tells
  // the depths it dropped on standard error.
  const std::string record = sourcepath("examples/timeseries/NIS090.AT2").string();
  const struct {
    const char* why;
    std::string args, input, err;
    long depths;
  } rows[] = {
      {"within the column", " --input-row 0", "input           within the column at the top of the base (a rigid base)\n",
       "", 26},
      {"the base's outcrop, the default", "", "input           at the outcrop of row 12 (the base, an elastic base)\n",
       "", 26},
      {"an inner row's outcrop", " --input-row 6",
       "input           at the outcrop of row 6 (the rows above it on an elastic base of its own)\n",
       "vantorik-timeseries: warning: depth.csv: 14 of 26 depths dropped, below the top of row 6 at depth 11, where "
       "the record is given at its outcrop: the column analysed ends there\n",
       12},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.why);
    TempDir tmp;
    for (const char* name : {files::layer, files::spectrum, files::depth, files::curves})
      std::filesystem::copy_file(sourcepath("examples/eql") / name, tmp.path / name);
    const testutil::Result run =
        runtool("vantorik-timeseries", tmp.path, " --motion " + record + " --method nonlinear --pga 0.03" + r.args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(r.input), std::string::npos) << run.out;
    EXPECT_EQ(run.err, r.err);
    const std::string nl = readfile(tmp.path / files::nl);
    EXPECT_EQ(std::count(nl.begin(), nl.end(), '\n') - 1, r.depths);
  }
}

TEST(NonlinearProgram, TheLinearMethodByNameIsTheDefaultRun) {
  // --method takes the registry's methods of a record through their own
  // runs: the linear one's is the program's run without --method, byte for
  // byte, and the options each declares are those the program offers.
  const std::string record = sourcepath("examples/timeseries/NIS090.AT2").string();
  std::string consoles[2];
  TempDir dirs[2];
  const char* args[] = {" --modulus kramer --input-row 0", " --method timeseries --modulus kramer --input-row 0"};
  for (int i = 0; i < 2; ++i) {
    for (const char* name : {files::layer, files::spectrum, files::depth})
      std::filesystem::copy_file(sourcepath("examples/layered") / name, dirs[i].path / name);
    const testutil::Result run = runtool("vantorik-timeseries", dirs[i].path, " --motion " + record + args[i]);
    ASSERT_EQ(run.status, 0) << run.err;
    consoles[i] = run.out + run.err;
  }
  EXPECT_EQ(consoles[0], consoles[1]);
  for (const char* name : {files::ts, files::ts_spectra, files::ts_transfer, files::ts_surface})
    EXPECT_EQ(readfile(dirs[0].path / name), readfile(dirs[1].path / name)) << name;
  std::vector<std::string> own;
  for (const OwnOption& o : method_own_options("nonlinear")) own.push_back(o.name);
  EXPECT_EQ(own, (std::vector<std::string>{"--fmax", "--model", "--unloading", "--damping", "--strength", "--friction",
                                           "--cohesion", "--water-table", "--loops"}));
  EXPECT_TRUE(method_own_options("timeseries").empty());
  EXPECT_TRUE(method_own_value("nonlinear", "--loops", "3,9"));
  EXPECT_FALSE(method_own_value("nonlinear", "--loops", "3,"));
  EXPECT_FALSE(method_own_value("nonlinear", "--fmax", "0"));
}

TEST(NonlinearProgram, RefusesOptionsOfTheOtherMethod) {
  const struct {
    const char* why;
    std::string args, err;
  } cases[] = {
      {"the complex modulus is the linear method's", "--method nonlinear --modulus kramer",
       "vantorik-timeseries: --modulus goes with --method timeseries"},
      {"fmax without the nonlinear method", "--fmax 50", "vantorik-timeseries: --fmax goes with --method nonlinear"},
      {"curves without the nonlinear method", "--method timeseries --curves c.csv",
       "vantorik-timeseries: --curves goes with --method nonlinear"},
      {"a list with an empty item", "--method nonlinear --loops 3,,9", "vantorik-timeseries: --loops: bad value"},
      {"a strength without GQ/H", "--method nonlinear --strength 20,20", "vantorik-timeseries: --strength is GQ/H's"},
      {"a model not known", "--method nonlinear --model iwan", "vantorik-timeseries: "},
      {"the first row's outcrop, the surface itself", "--method nonlinear --input-row 1",
       "vantorik-timeseries: nonlinear: input row 1: the outcrop of the first row is the surface itself"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir tmp;
    for (const char* name : {files::layer, files::spectrum, files::depth, files::curves})
      std::filesystem::copy_file(sourcepath("examples/eql") / name, tmp.path / name);
    const testutil::Result run = runtool(
        "vantorik-timeseries", tmp.path, " --motion " + sourcepath("examples/timeseries/NIS090.AT2").string() + " " + c.args);
    EXPECT_EQ(run.status, exit_runtime);
    EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
    EXPECT_FALSE(std::filesystem::exists(tmp.path / files::nl));
  }
}

TEST(NonlinearColumn, AtSmallStrainsAgreesWithTheEquivalentLinearIteration) {
  // examples/eql at 0.003 g: effective strains below 0.002 %, where the
  // soils barely leave their backbones' linear start and both methods are
  // the same column; the peaks at the layers' middles within 10 %.
  const Example x = example("eql");
  MotionOptions mo;
  mo.pga = 0.003 * 9.80665;
  const Record record = read_motion(sourcepath("examples/timeseries/NIS090.AT2").string(), mo);
  const Site site = read_site(sourcepath("examples/eql").string());
  EqlOptions eo;
  eo.method = "timeseries";
  eo.motion = record;
  const EqlResult eql = iterate(site, x.curves, eo);
  const EqlPass& last = eql.passes.back();
  Site middles = site;
  middles.depths.clear();
  for (const EqlLayer& l : last.layers) {
    const std::size_t i = static_cast<std::size_t>(l.row - 1);
    middles.depths.push_back((site.layers[i].top + site.layers[i + 1].top) / 2);
  }
  const NonlinearResult nl = nonlinear(middles, x.curves, record);
  EXPECT_NEAR(nl.surface_peak / last.timeseries->surface_peak, 1, 0.10);
  ASSERT_EQ(nl.strain.size(), last.layers.size());
  for (std::size_t i = 0; i < last.layers.size(); ++i) {
    EXPECT_LT(last.layers[i].effective_strain, 1e-4);
    EXPECT_NEAR(nl.strain[i] / last.layers[i].peak_strain, 1, 0.10) << "layer " << last.layers[i].row;
  }
}

namespace {

// A sine of f Hz and peak a at 0.01 s: raised as sin² over 5 s, held over
// 15 s, let down as cos² over 2 s, so that the column settles into steady
// cycles whose peaks are the run's.
Record harmonic(double f, double a) {
  const double ramp = 5, steady = 15, down = 2;
  Record r;
  r.dt = 0.01;
  for (int i = 0; i < 2200; ++i) {
    const double t = i * r.dt;
    double envelope = 1;
    if (t < ramp) envelope = std::pow(std::sin(std::numbers::pi / 2 * t / ramp), 2);
    else if (t > ramp + steady) envelope = std::pow(std::cos(std::numbers::pi / 2 * (t - ramp - steady) / down), 2);
    r.acceleration.push_back(a * envelope * std::sin(2 * std::numbers::pi * f * t));
    r.peak = std::max(r.peak, std::fabs(r.acceleration.back()));
  }
  return r;
}

}  // namespace

TEST(NonlinearColumn, UnderSteadyCyclesAgreesWithTheEquivalentLinearProfileOfTheirStrain) {
  // examples/eql under steady harmonic loading below its first mode (1.61
  // Hz at small strains). Every cycle reaches the peak strain, so that the
  // profile at the peak strain itself (ratio 1) has the moduli and damping
  // of the hysteretic soil's steady loops: the two agree, up to the damping
  // curve's fit and the strain's spread within a layer. At the small-strain
  // end the profile of vantorik-eql's default ratio, 0.65, agrees too; above
  // it that profile is too stiff and too lightly damped for such cycles
  // (the method notes tabulate both).
  const Example x = example("eql");
  const Site site = read_site(sourcepath("examples/eql").string());
  Site middles = site;
  middles.depths.clear();
  for (std::size_t i = 0; i + 1 < site.layers.size(); ++i)
    middles.depths.push_back((site.layers[i].top + site.layers[i + 1].top) / 2);
  const struct {
    double f, pga, ratio, peak, strains;
    const char* why;
  } rows[] = {
      {0.8, 0.003, 0.65, 0.03, 0.03, "half the mode, 0.002 %: the default ratio is the same profile"},
      {1.6, 0.003, 0.65, 0.04, 0.05, "at the mode, 0.003 %: the damping's difference shows most"},
      {0.8, 0.01, 1, 0.03, 0.03, "half the mode, 0.009 %"},
      {0.8, 0.03, 1, 0.05, 0.06, "half the mode, 0.03 %: the loops' own moduli and damping"},
      {1.2, 0.02, 1, 0.04, 0.04, "0.75 of the mode, 0.03 %"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.why);
    const Record record = harmonic(r.f, r.pga * 9.80665);
    EqlOptions eo;
    eo.method = "timeseries";
    eo.motion = record;
    eo.ratio = r.ratio;
    const EqlResult eql = iterate(site, x.curves, eo);
    ASSERT_TRUE(eql.converged_flag);
    const EqlPass& last = eql.passes.back();
    const NonlinearResult nl = nonlinear(middles, x.curves, record);
    EXPECT_NEAR(nl.surface_peak / last.timeseries->surface_peak, 1, r.peak);
    for (const EqlLayer& l : last.layers)
      EXPECT_NEAR(nl.strain[static_cast<std::size_t>(l.row - 1)] / l.peak_strain, 1, r.strains) << "layer " << l.row;
  }
}

TEST(NonlinearColumn, LongStepsOnAFineMeshConvergeByNewtonsTangent) {
  // A step of the record's 0.01 s over sublayers for 100 Hz at 0.6 g: the
  // stiffness outweighs the masses in the step's matrix, where iterations on
  // the small-strain tangent alone stall (2,249 steps did, before Newton's
  // tangent took over from the seventh iteration).
  const Example x = example("eql");
  MotionOptions mo;
  mo.pga = 0.6 * 9.80665;
  const Record record = read_motion(sourcepath("examples/timeseries/NIS090.AT2").string(), mo);
  NonlinearOptions o;
  o.fmax = 100;
  o.step = 0.01;
  o.max_halvings = 0;
  o.spectra = false;
  const NonlinearResult r = nonlinear(x.site, x.curves, record, o);
  EXPECT_EQ(r.unconverged, 0);
  EXPECT_LE(r.max_iterations, 20);
  EXPECT_LE(r.max_residual, o.tolerance);
}

TEST(NonlinearFaults, StrengthFromCohesionAndFrictionAtTheEffectiveStress) {
  // Layer 1 of the fixture: 1.7 t/m3 from 0 to 5 m, its middle at 2.5 m
  // under 1.7 * 9.80665 * 2.5 kPa, less the water's 9.80665 * 2.5 below a
  // water table at the surface.
  const double total = 1.7 * 9.80665 * 2.5, wet = total - 9.80665 * 2.5;
  const double t30 = std::tan(30 * std::numbers::pi / 180);
  struct Row {
    double strength, friction, cohesion;
    std::optional<double> water;
    double expected;
    const char* why;
  } rows[] = {
      {0, 30, 0, std::nullopt, total * t30, "friction alone, a dry profile"},
      {0, 30, 0, 0.0, wet * t30, "the water table at the surface takes its pressure off"},
      {0, 30, 5, 10.0, 5 + total * t30, "a water table below the middle: dry there, plus the cohesion"},
      {0, 0, 25, std::nullopt, 25, "cohesion alone: an undrained strength"},
      {12, 30, 5, std::nullopt, 12, "a strength given wins over c' and phi'"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    NonlinearOptions o;
    o.model = SoilModel::gqh;
    o.strength = {r.strength};
    o.friction = {r.friction};
    o.cohesion = {r.cohesion};
    o.water_table = r.water;
    o.spectra = false;
    const NonlinearResult res = nonlinear(twolayers(), Curves{{hyperbola(1e-3), hyperbola(5e-4)}}, sine(0.01, 0.5), o);
    EXPECT_NEAR(res.layers[0].strength, r.expected, 1e-9 * r.expected);
    EXPECT_LE(res.layers[0].max_stress, r.expected * (1 + 1e-9));
  }
}

TEST(NonlinearFaults, OddButValidInputEndsFinite) {
  // Inputs at the edges of what the checks let through: each run ends, its
  // numbers finite.
  struct Row {
    const char* why;
    std::function<void(Curves&, Record&, NonlinearOptions&)> change;
  } rows[] = {
      {"a record of zeros", [](Curves&, Record& r, NonlinearOptions&) { r.acceleration.assign(100, 0.0); }},
      {"a record of one value", [](Curves&, Record& r, NonlinearOptions&) { r.acceleration = {0.3}; }},
      {"a curve of two points", [](Curves& c, Record&, NonlinearOptions&) { c.layer[0] = {{1e-5, 0.99, 0.01}, {1e-3, 0.5, 0.1}}; }},
      {"G/G0 of 1 throughout: a backbone linear over the curve",
       [](Curves& c, Record&, NonlinearOptions&) { c.layer[0] = {{1e-6, 1, 0.02}, {1e-1, 1, 0.02}}; }},
      {"no damping at all", [](Curves& c, Record&, NonlinearOptions&) {
         for (auto& p : c.layer[1]) p.damping = 0;
       }},
      {"a layer without a curve", [](Curves& c, Record&, NonlinearOptions&) { c.layer[1].clear(); }},
      {"a curve whose stress falls at large strain, under GQ/H",
       [](Curves& c, Record& r, NonlinearOptions& o) {
         c.layer[0] = {{1e-6, 1, 0.01}, {1e-4, 0.5, 0.05}, {1e-2, 0.001, 0.2}};
         o.model = SoilModel::gqh;
         r = sine(0.01, 8);
       }},
      {"an enormous shaking: 5 g", [](Curves&, Record& r, NonlinearOptions&) { r = sine(0.01, 50); }},
      {"Rayleigh damping within the column",
       [](Curves&, Record&, NonlinearOptions& o) {
         o.damping = ViscousDamping::rayleigh;
         o.input_row = 0;
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Curves curves{{hyperbola(1e-3), hyperbola(5e-4)}};
    Record record = sine(0.01, 1);
    NonlinearOptions o;
    r.change(curves, record, o);
    const NonlinearResult res = nonlinear(twolayers(), curves, record, o);
    for (const auto* v : {&res.aabs, &res.vrel, &res.drel, &res.strain, &res.stress, &res.surface,
                          &res.surface_acceleration, &res.basetop})
      for (double y : *v) ASSERT_TRUE(std::isfinite(y));
    for (const LayerFit& f : res.layers) {
      EXPECT_TRUE(std::isfinite(f.modulus_error) && std::isfinite(f.damping_error));
      EXPECT_TRUE(std::isfinite(f.max_stress));
    }
  }
}

TEST(NonlinearRun, AnInterruptEndsTheStepping) {
  // The check is asked every 256 steps: a check that says stop ends the
  // call with Interrupted, in memory and on the bytes alike.
  const Example x = example("eql");
  const Record record = nis090(1);
  int asked = 0;
  const InterruptCheck stop([&] { return ++asked > 3; });
  EXPECT_THROW(nonlinear(x.site, x.curves, record), Interrupted);
  EXPECT_EQ(asked, 4);
  EXPECT_THROW(nlfolder(sourcepath("examples/eql").string(), sourcepath("examples/timeseries/NIS090.AT2").string()),
               Interrupted);
}

// ---------------------------------------------------------------------------
// The strength-corrected curves of vantorik-curves, for vantorik-eql

TEST(StrengthCurves, StressNeverPassesTheStrengthAndTheRestStays) {
  const Example x = example("eql");
  const std::vector<Layer>& layers = x.site.layers;
  auto g0 = [&](std::size_t i) {
    return layers[i].density * std::pow(layers[i].coefficient * layers[i].velocity, 2);
  };
  const struct {
    const char* why;
    std::vector<double> strength;
    std::size_t layer;  // a layer with a strength
  } cases[] = {
      {"a strength below the curve's stress at large strain", {10, 10, 10}, 2},
      {"a strength of the first layer only", {5}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    NonlinearOptions o;
    o.model = SoilModel::gqh;
    o.strength = c.strength;
    const Curves got = strength_curves(layers, x.curves, o);
    ASSERT_EQ(got.layer.size(), x.curves.layer.size());
    for (std::size_t i = 0; i < got.layer.size(); ++i) {
      ASSERT_EQ(got.layer[i].size(), x.curves.layer[i].size());
      const bool strong = i < c.strength.size() && c.strength[i] > 0;
      bool changed = false;
      for (std::size_t k = 0; k < got.layer[i].size(); ++k) {
        const CurvePoint& a = x.curves.layer[i][k];
        const CurvePoint& b = got.layer[i][k];
        EXPECT_EQ(b.strain, a.strain);
        EXPECT_EQ(b.damping, a.damping);  // the damping stays the curve's
        EXPECT_LE(b.modulus, a.modulus);
        if (k > 0) {
          EXPECT_LE(b.modulus, got.layer[i][k - 1].modulus);  // still falling with strain
        }
        if (!strong) {
          EXPECT_EQ(b.modulus, a.modulus);  // no strength, no correction
          continue;
        }
        EXPECT_LE(b.modulus * g0(i) * b.strain, c.strength[i] * (1 + 1e-9)) << "layer " << i + 1;
        // Far below the strength the curve as it is.
        if (a.modulus * g0(i) * a.strain <= 0.5 * c.strength[i]) {
          EXPECT_EQ(b.modulus, a.modulus);
        }
        changed = changed || b.modulus != a.modulus;
      }
      if (i == c.layer) {
        EXPECT_TRUE(changed);
      }
    }
  }
  // A strength below the curve's first stress is no strength of that soil.
  NonlinearOptions low;
  low.model = SoilModel::gqh;
  low.strength = {1e-6};
  try {
    (void)strength_curves(layers, x.curves, low);
    ADD_FAILURE() << "taken";
  } catch (const CheckFailed& e) {
    EXPECT_NE(std::string(e.what()).find("curves.csv: layer 1: the strength 1e-06 kPa is not above"), std::string::npos)
        << e.what();
  }
}

TEST(StrengthCurves, TheProgramWritesTheLibrarysCurves) {
  TempDir tmp;
  for (const char* name : {files::layer, "soils.csv"})
    std::filesystem::copy_file(sourcepath("examples/study/site") / name, tmp.path / name);
  const testutil::Result run = runtool("vantorik-curves", tmp.path, " --strength 8,10,12 --water-table 3");
  ASSERT_EQ(run.status, 0) << run.err;
  CurvesOptions co;
  co.water_table = 3;
  const CurvesOutcome out =
      strength_curves_folder(tmp.path.string(), co, nonlinear_options({{"--strength", "8,10,12"}}));
  ASSERT_EQ(out.status, 0) << out.diagnostic;
  EXPECT_EQ(readfile(tmp.path / files::curves), *out.curves_csv);
  EXPECT_EQ(run.out, out.console);
  EXPECT_NE(out.console.find("layer 1: strength-corrected (GQ/H)"), std::string::npos) << out.console;
  // Without a strength the curves of the soils as they are.
  const CurvesOutcome plain = curves_folder(tmp.path.string(), co);
  EXPECT_NE(*plain.curves_csv, *out.curves_csv);
  const testutil::Result bad = runtool("vantorik-curves", tmp.path, " --strength 8,,12");
  EXPECT_EQ(bad.status, exit_runtime);
  EXPECT_EQ(bad.err.rfind("vantorik-curves: --strength: bad value", 0), 0u) << bad.err;
}

// ---------------------------------------------------------------------------
// A suite of records, each by the nonlinear method

TEST(NonlinearSuite, EachRecordsOwnRunAndTheStatisticsOfItsPeaks) {
  // Two records of the example suite, by the registry's method like any
  // other: each record's files those of its own run, the statistics those of
  // its nl.csv and nl_spectra.csv.
  TempDir tmp;
  const std::filesystem::path site = sourcepath("examples/suite/site");
  for (const char* name : {files::layer, files::spectrum, files::depth, files::curves, "NIS090.AT2", "VAS090.AT2"})
    std::filesystem::copy_file(site / name, tmp.path / name);
  writefile(tmp.path / "suite.csv", "NIS090.AT2, target\r\nVAS090.AT2, 1.5\r\n");
  SuiteOptions o;
  o.method = "nonlinear";
  o.threads = 2;
  const SuiteOutcome out = suite_folder(tmp.path.string(), o);
  ASSERT_EQ(out.status, 0) << out.console << out.diagnostic;
  ASSERT_TRUE(out.result.has_value());
  EXPECT_EQ(out.console.rfind("vantorik-suite: 2 records, each record's nonlinear analysis\n", 0), 0u) << out.console;
  const SuiteResult& r = *out.result;
  ASSERT_EQ(r.records.size(), 2u);
  std::vector<TsTable> peaks;
  for (const SuiteRecord& x : r.records) {
    EXPECT_EQ(x.peaks, files::nl);
    EXPECT_EQ(x.spectra, files::nl_spectra);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : x.files) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{files::nl, files::nl_spectra, files::nl_surface, files::nl_loops,
                                               files::nl_layers}));
    // The record's run as vantorik-timeseries --method nonlinear gives it.
    MotionOptions m;
    m.scale = x.scale;
    MethodOptions mo;
    const MethodOutcome own = method_folder("nonlinear", tmp.path.string(), (tmp.path / x.entry.file).string(), m, mo);
    ASSERT_EQ(own.status, 0) << own.diagnostic;
    EXPECT_EQ(own.files, x.files);
    peaks.push_back(parse_nl_csv(x.files.front().second));
  }
  ASSERT_EQ(r.depth, peaks[0].z);
  for (std::size_t k = 0; k < r.depth.size(); ++k)
    EXPECT_NEAR(r.strain_median[k], (peaks[0].strain[k] + peaks[1].strain[k]) / 2,
                1e-12 * std::max(peaks[0].strain[k], peaks[1].strain[k]))
        << k;  // the median of two, from the files' numbers
  // Its figure takes the records' nl.csv and nl_spectra.csv.
  for (const auto& [name, bytes] : out.files) {
    std::filesystem::create_directories((tmp.path / name).parent_path());
    writefile(tmp.path / name, bytes);
  }
  const testutil::Result plot = runtool("vantorik-plot", tmp.path, " --suite");
  EXPECT_EQ(plot.status, 0) << plot.err;
  EXPECT_TRUE(std::filesystem::exists(tmp.path / "suite.svg"));
}
