// The nonlinear analysis: one soil element under strain-controlled cycles
// against its backbone and the Masing closed form, the memory of the
// extended Masing rules, the column's modes, the linear limit against the
// frequency-domain analysis, strong shaking, and the faults of bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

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
