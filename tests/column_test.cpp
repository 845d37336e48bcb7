// The column model: the layer of a depth, the complex-modulus conventions, the
// waves against closed forms of a uniform layer, the pull-back's absH, and the
// amplitudes of columns too thick and damped for plain doubles.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <complex>
#include <filesystem>
#include <limits>
#include <numbers>
#include <vector>

#include "core/column.h"
#include "output/fields.h"
#include "testutil.h"
#include "vantorik/vantorik.h"

using namespace testutil;
using namespace vantorik;
using namespace vantorik::detail;
namespace fs = std::filesystem;

namespace {

constexpr double notanumber = std::numeric_limits<double>::quiet_NaN();
const std::complex<double> i1{0, 1};

Site uniformsite(double h, double rho1, double vs1, double xi1, double rho2, double vs2, double xi2) {
  Site s;
  s.layers = {{0, rho1, vs1, 1, xi1}, {h, rho2, vs2, 1, xi2}};
  s.spectrum = {{0.05, 3}, {0.2, 8}, {0.6, 8}, {3, 1}};
  s.depths = {0, h / 2, h};
  return s;
}

// Ten layers of one thickness, their velocities from v0 by dv a layer and
// damping xi, over a base of 400 m/s and 2 %: a column whose rows the wave
// table and the lanes take several at a time.
Column tenlayers(double thickness, double v0, double dv, double xi) {
  std::vector<double> top, rho, v, damping;
  for (int m = 0; m <= 10; ++m) {
    top.push_back(m * thickness);
    rho.push_back(m < 10 ? 1.8 : 2.0);
    v.push_back(m < 10 ? v0 + dv * m : 400);
    damping.push_back(m < 10 ? xi : 0.02);
  }
  return column(top, rho, v, damping, Modulus::seed);
}

// G*/G written out from the conventions' own formulas.
std::complex<double> factor(Modulus m, double x) {
  switch (m) {
    case Modulus::seed: return {1, 2 * x};
    case Modulus::kramer: return {1 - x * x, 2 * x};
    case Modulus::udaka: return {1 - 2 * x * x, 2 * x * std::sqrt(1 - x * x)};
    case Modulus::dormieux: return {std::sqrt(1 - 4 * x * x), 2 * x};
  }
  return notanumber;
}

const Modulus conventions[] = {Modulus::seed, Modulus::kramer, Modulus::udaka, Modulus::dormieux};

}  // namespace

// Bottoms 2, 5, 9: an interface belongs to the layer above; below the last
// bottom no layer holds the depth; bottoms out of order are scanned from the
// surface.
TEST(ColumnLayerOf, InterfaceBelongsToTheLayerAbove) {
  const std::vector<double> b = {2, 5, 9};
  struct Case {
    double z;
    std::size_t layer;
    const char* why;
  };
  const Case cases[] = {
      {0, 0, "the surface"},        {2, 0, "first interface: the layer above"},
      {std::nextafter(2.0, 3.0), 1, "just below it"}, {9, 2, "the top of the base"},
      {9.5, 3, "below the column"}, {notanumber, 3, "not a number"},
      {-1, 0, "above the surface: the first layer's (callers drop it)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(layerof(b, c.z), c.layer) << c.why;
    EXPECT_EQ(layerof(b, c.z, false), c.layer) << c.why << " (scan)";
  }
  EXPECT_TRUE(increasing(b));
  const std::vector<double> odd = {2, 1, 9};
  EXPECT_FALSE(increasing(odd));
  const std::vector<double> hole = {2, notanumber, 9};
  EXPECT_FALSE(increasing(hole));
  EXPECT_EQ(layerof(odd, 1.5, false), 0u);
  EXPECT_EQ(layerof(odd, 3, false), 2u);

  Site site = uniformsite(10, 1.8, 200, 0.05, 2, 400, 0.02);
  site.layers.insert(site.layers.begin() + 1, Layer{4, 1.9, 250, 1, 0.04});
  const Column c = column(site);
  Point p;
  ASSERT_TRUE(pointat(c, 10, p));
  EXPECT_EQ(p.layer, 1);
  EXPECT_EQ(p.local, 6);
  ASSERT_TRUE(pointat(c, 4, p));
  EXPECT_EQ(p.layer, 0);
  for (double z : {-0.1, 10.1, notanumber}) EXPECT_FALSE(pointat(c, z, p)) << z;
}

// The four conventions' factors, and dormieux refusing what has no real part.
TEST(ColumnModulus, FactorsAreTheConventionsFormulas) {
  for (Modulus m : conventions)
    for (double x : {0.0, 0.02, 0.2, 0.5}) {
      const std::complex<double> want = factor(m, x), got = modulusfactor(m, x);
      EXPECT_NEAR(got.real(), want.real(), 1e-15) << modulus_name(m) << " " << x;
      EXPECT_NEAR(got.imag(), want.imag(), 1e-15) << modulus_name(m) << " " << x;
    }
  EXPECT_THROW(modulusfactor(Modulus::dormieux, 0.51), UsageError);
  // Kramer's is (1 + i xi)^2: the complex velocity V (1 + i xi).
  const Column c = column(uniformsite(20, 1.8, 200, 0.2, 2.0, 400, 0.02), Modulus::kramer);
  EXPECT_NEAR(c.vstar[0].real(), 200, 1e-12);
  EXPECT_NEAR(c.vstar[0].imag(), 40, 1e-12);
  for (Modulus m : conventions) {
    EXPECT_EQ(modulus_named(modulus_name(m)), m);
  }
  EXPECT_FALSE(modulus_named("Seed").has_value());
}

// A uniform layer of thickness H: the surface over the outcrop of the base is
// 1 / |cos(k*H) + i alpha* sin(k*H)| on an elastic base, and the surface over
// the motion within the column at the base 1 / |cos(k*H)| on any base, the
// rigid one included (whose outcrop is then that same motion).
TEST(ColumnWaves, UniformLayerMatchesClosedForms) {
  struct Case {
    const char* why;
    Site site;
  };
  const Case cases[] = {
      {"the uniform example", uniformsite(20, 1.8, 200, 0.05, 2.0, 400, 0.02)},
      {"stiff contrast, light damping", uniformsite(8, 1.6, 90, 0.01, 2.2, 900, 0.005)},
      {"weak contrast, heavy damping", uniformsite(35, 1.9, 300, 0.25, 2.0, 360, 0.1)},
      {"base of zero damping", uniformsite(12, 1.7, 150, 0.03, 2.1, 500, 0)},
      {"a rigid base", uniformsite(20, 1.8, 200, 0.2, 2.0, 4e12, 0)},
  };
  for (const Case& c : cases) {
    for (Modulus m : conventions) {
      SCOPED_TRACE(std::string(c.why) + ", " + modulus_name(m));
      const Column col = column(c.site, m);
      const Layer& l = c.site.layers[0];
      const Layer& b = c.site.layers[1];
      const std::complex<double> v1 = l.velocity * std::sqrt(factor(m, l.damping));
      const std::complex<double> v2 = b.velocity * std::sqrt(factor(m, b.damping));
      const std::complex<double> alpha = (l.density * v1) / (b.density * v2);
      const double h = c.site.layers[1].top;
      for (double f : {0.05, 0.9, 2.5, 7.3, 19.0, 61.0}) {
        const double omega = 2 * std::numbers::pi * f;
        Waves w;
        waves(col, omega, w);
        const std::complex<double> kh = omega * h / v1;
        const Scaled surface = within(rowsof(w), 0);
        const double elastic = 1 / std::abs(std::cos(kh) + i1 * alpha * std::sin(kh));
        EXPECT_NEAR(ratioabs(surface, outcrop(rowsof(w), 1)) / elastic, 1, 1e-11) << "f = " << f;
        EXPECT_NEAR(ratioabs(surface, within(rowsof(w), 1)) * std::abs(std::cos(kh)), 1, 1e-11) << "f = " << f;
      }
    }
  }
}

// At the natural frequency, the outcrop-to-base-top amplitude of the waves is
// the pull-back's absH, to the digits "mode.csv" prints.
TEST(ColumnWaves, OutcropToBaseTopIsThePullBacksAbsH) {
  int checked = 0;
  for (const fs::path& dir : examplesites()) {
    if (fs::exists(dir / "curves.csv")) continue;  // its mode.csv is the converged profile's
    const Site site = read_site(dir.string());
    if (site.input_row == 0) continue;
    SCOPED_TRACE(dir.filename().string());
    const vantorik::Result pull = analyse(site);
    const Column col = column(site);
    Waves w;
    waves(col, 2 * std::numbers::pi * pull.frequency[0], w);
    const double absh = ratioabs(inputmotion(col, site.input_row, rowsof(w)), within(rowsof(w), col.n));
    EXPECT_EQ(sci13_6(absh), sci13_6(pull.absh[0]));
    EXPECT_EQ(transfer_amplitude(site, site.input_row, pull.frequency[0]), pull.absh[0]);
    ++checked;
  }
  EXPECT_GE(checked, 2);
}

// 3,000 m at damping 0.2: the up-going wave grows by e^1000 and more, beyond
// the doubles. The rows carry powers of two, and ratios of motions at the
// base come out as the closed form's, (A + B) / 2A -> 1 / (1 + alpha*), while
// the surface over the base is below e^-170, down to 0, never a number that
// is not finite.
TEST(ColumnWaves, ThickDampedColumnStaysFinite) {
  const Site site = uniformsite(3000, 1.8, 200, 0.2, 2.0, 400, 0.02);
  for (Modulus m : conventions) {
    SCOPED_TRACE(modulus_name(m));
    const Column col = column(site, m);
    for (double f : {10.0, 60.0, 200.0}) {
      Waves w;
      waves(col, 2 * std::numbers::pi * f, w);
      const Scaled base = within(rowsof(w), 1), out = outcrop(rowsof(w), 1);
      EXPECT_NEAR(std::abs(ratio(base, out) * (1.0 + col.alpha[0])), 1, 1e-12) << f;
      const double surface = ratioabs(within(rowsof(w), 0), base);
      EXPECT_TRUE(std::isfinite(surface)) << f;
      EXPECT_LT(surface, 1e-50) << f;
      Point mid;
      ASSERT_TRUE(pointat(col, 1500, mid));
      const Wave at = wave(col, mid, 2 * std::numbers::pi * f, rowsof(w));
      EXPECT_TRUE(std::isfinite(ratioabs(at.u, base))) << f;
      EXPECT_TRUE(std::isfinite(ratioabs({at.strain, at.u.exponent}, base))) << f;
    }
  }
}

// A recorded motion's table of waves is built two frequencies at a time (k
// and k + half) where every layer's phase stays in the plain range, and one
// at a time otherwise: 129 frequencies pair, 130 do not, and the first 129
// rows must agree to the bit, the rows scaled by powers of two among them.
// The passes of an iteration build their tables in the storage of the one
// before, which writes only the powers of two that are not 0: built after
// each of the other cases (an unscaled table after a scaled one, and the
// reverse), a table is the one built afresh.
TEST(ColumnWaves, PairedTableIsTheTableOneAtATime) {
  struct Case {
    const char* why;
    double thickness, step;
    bool scaled;
  };
  const Case cases[] = {
      {"ten 3 m layers at a record's frequency step", 3, 2 * std::numbers::pi / 81.92, false},
      {"ten 300 m layers at damping 0.2: the amplitudes pass 2^256 going down", 300, 5, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.why);
    const Column col = tenlayers(k.thickness, 200, 0, 0.2);
    WaveTable paired, single;
    wavetable(col, k.step, 129, paired);
    wavetable(col, k.step, 130, single);
    bool scaled = false;
    for (std::size_t r = 0; r < 129 * paired.rows; ++r) {
      ASSERT_EQ(paired.a[r], single.a[r]) << r;
      ASSERT_EQ(paired.b[r], single.b[r]) << r;
      ASSERT_EQ(paired.exponent[r], single.exponent[r]) << r;
      scaled = scaled || paired.exponent[r] != 0;
    }
    EXPECT_EQ(scaled, k.scaled);
    EXPECT_EQ(paired.scaled, k.scaled);
    for (const Case& before : cases) {
      SCOPED_TRACE(before.why);
      WaveTable reused;
      wavetable(tenlayers(before.thickness, 200, 0, 0.2), before.step, 129, reused);
      wavetable(col, k.step, 129, reused);
      EXPECT_EQ(reused.scaled, paired.scaled);
      for (std::size_t r = 0; r < 129 * paired.rows; ++r) {
        ASSERT_EQ(reused.a[r], paired.a[r]) << r;
        ASSERT_EQ(reused.b[r], paired.b[r]) << r;
        ASSERT_EQ(reused.exponent[r], paired.exponent[r]) << r;
      }
    }
  }
}

// The random-vibration analysis steps a phase's exponentials along its
// logarithmic grid by products, taking them afresh every sweep_fresh
// frequencies and wherever the phase is large. Against each frequency taken
// afresh: a thin lightly damped layer (stepped all along), a thick damped
// one whose phase passes the range where a power of two is taken out, and
// grid steps from the coarsest to the finest the analysis uses.
TEST(ColumnWaves, SteppedExponentialsMatchThoseTakenAfresh) {
  struct Case {
    const char* why;
    double h, vs, xi, step;
  };
  const Case cases[] = {
      {"thin layer, coarsest grid", 20, 150, 0.02, 0.005},
      {"thin layer, finest grid", 20, 150, 0.002, 0.0005},
      {"thick damped layer: phases beyond the doubles' plain range", 3000, 200, 0.2, 0.005},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Column col = column(uniformsite(c.h, 1.8, c.vs, c.xi, 2.0, 800, 0.01));
    const std::size_t n = static_cast<std::size_t>(std::ceil(std::log(1000.0) / c.step)) + 1;
    const double ratio = std::exp(std::log(1000.0) / static_cast<double>(n - 1));
    std::vector<double> omega(n);
    for (std::size_t j = 0; j < n; ++j) omega[j] = 2 * std::numbers::pi * 0.1 * std::pow(ratio, static_cast<double>(j));
    const double y = 0.37 * c.h;
    std::vector<complex> plus(n), minus(n), plus1(n), minus1(n);
    std::vector<int> k(n), k1(n);
    steppedexponentials(col, 0, y, omega, ratio, {plus.data(), minus.data(), k.data()}, 1);
    for (std::size_t j = 0; j < n; ++j)
      steppedexponentials(col, 0, y, std::span<const double>(&omega[j], 1), ratio, {&plus1[j], &minus1[j], &k1[j]}, 1);
    int split = 0;
    for (std::size_t j = 0; j < n; ++j) {
      // The same number as plus 2^k, whichever power of two is taken out.
      const double scale = std::ldexp(1.0, k[j] - k1[j]);
      EXPECT_LT(std::abs(plus[j] * scale - plus1[j]), 1e-12 * std::abs(plus1[j])) << j;
      EXPECT_LT(std::abs(minus[j] / scale - minus1[j]), 1e-12 * std::abs(minus1[j]) + 1e-300) << j;
      split += k1[j] != 0;
    }
    if (c.h > 1000) {
      EXPECT_GT(split, 0);
    } else {
      EXPECT_EQ(split, 0);
    }
  }
}

// The random-vibration analysis takes the stepped exponentials a run of
// sweep_fresh frequencies a lane and the halved waves some frequencies a
// lane; every bit must be that of the one-at-a-time functions. Thin layers
// step all along; thick damped ones take phases afresh past the plain range,
// carry powers of two and bring rows back into range, so that lanes step
// while others do not; short grids leave groups and runs part full.
TEST(ColumnWaves, LanesAreTheOneAtATimeFunctionsToTheBit) {
  struct Case {
    const char* why;
    double thickness, xi, step, decades;
    bool scaled;
  };
  const Case cases[] = {
      {"ten 3 m layers on the finest grid: stepped all along", 3, 0.05, 0.0005, 3, false},
      {"ten 3 m layers on the coarsest grid", 3, 0.05, 0.005, 3, false},
      {"ten 300 m layers at damping 0.2: powers of two, rows brought back", 300, 0.2, 0.005, 3, true},
      {"ten 40 m layers at damping 0.3: the phase leaves the range within a run", 40, 0.3, 0.005, 3, true},
      {"37 frequencies: the last group and run part full", 3, 0.05, 0.005, 0.18, false},
      {"3 frequencies: one run, fewer than the lanes", 3, 0.05, 0.005, 0.01, false},
  };
  const auto same = [](complex x, complex y) {
    return std::bit_cast<std::uint64_t>(x.real()) == std::bit_cast<std::uint64_t>(y.real()) &&
           std::bit_cast<std::uint64_t>(x.imag()) == std::bit_cast<std::uint64_t>(y.imag());
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.why);
    const Column col = tenlayers(k.thickness, 150, 10, k.xi);
    const std::size_t n = static_cast<std::size_t>(std::ceil(k.decades * std::log(10.0) / k.step)) + 1;
    const double ratio = std::exp(k.decades * std::log(10.0) / static_cast<double>(n - 1));
    std::vector<double> omega(n);
    for (std::size_t j = 0; j < n; ++j) omega[j] = 2 * std::numbers::pi * 0.1 * std::pow(ratio, static_cast<double>(j));
    const std::size_t layers = 10, rows = 11;
    std::vector<complex> plus(n * layers), minus(n * layers), plus1(n * layers), minus1(n * layers);
    std::vector<int> e(n * layers), e1(n * layers);
    for (double share : {0.5, 0.37}) {
      for (std::size_t m = 0; m < layers; ++m) {
        const double y = share * col.h[m];
        steppedexponentialslanes(col, static_cast<int>(m), y, omega, ratio, {plus.data() + m, minus.data() + m, e.data() + m},
                                 layers);
        steppedexponentials(col, static_cast<int>(m), y, omega, ratio, {plus1.data() + m, minus1.data() + m, e1.data() + m},
                            layers);
      }
      for (std::size_t r = 0; r < n * layers; ++r) {
        ASSERT_TRUE(same(plus[r], plus1[r])) << share << " " << r;
        ASSERT_TRUE(same(minus[r], minus1[r])) << share << " " << r;
        ASSERT_EQ(e[r], e1[r]) << share << " " << r;
      }
    }
    // The waves on the halves (share 0.5 is the second-last taken: retake it).
    for (std::size_t m = 0; m < layers; ++m)
      steppedexponentials(col, static_cast<int>(m), 0.5 * col.h[m], omega, ratio,
                          {plus1.data() + m, minus1.data() + m, e1.data() + m}, layers);
    std::vector<complex> a(n * rows), b(n * rows), a1(n * rows), b1(n * rows);
    std::vector<int> x(n * rows), x1(n * rows);
    const ConstHalves halves{plus1.data(), minus1.data(), e1.data()};
    EXPECT_EQ(halvedwaveslanes(col, a.data(), b.data(), x.data(), halves, rows, layers, n), n);
    for (std::size_t j = 0; j < n; ++j)
      halvedwaves(col, &a1[j * rows], &b1[j * rows], &x1[j * rows],
                  {&plus1[j * layers], &minus1[j * layers], &e1[j * layers]});
    bool scaled = false;
    for (std::size_t r = 0; r < n * rows; ++r) {
      ASSERT_TRUE(same(a[r], a1[r])) << r;
      ASSERT_TRUE(same(b[r], b1[r])) << r;
      ASSERT_EQ(x[r], x1[r]) << r;
      scaled = scaled || x[r] != 0;
    }
    EXPECT_EQ(scaled, k.scaled);
  }
}

// The column refuses what the waves cannot cross in the words of the site's
// file, whichever method asked: the row, the value and why, never a
// method's name.
TEST(Column, RefusesRowsTheWavesCannotCrossNamingTheRow) {
  struct Case {
    const char* why;
    std::vector<Layer> layers;
    const char* message;
  };
  const Case cases[] = {
      {"the base alone", {{0, 2, 400, 1, 0.02}}, "layer.csv: the waves need a layer above the base, and the site has none"},
      {"a density of zero", {{0, 1.8, 200, 1, 0.05}, {20, 0, 400, 1, 0.02}},
       "layer.csv, row 2, density: 0 is not a positive number, and the waves cannot cross it"},
      {"a coefficient of zero", {{0, 1.8, 200, 0, 0.05}, {20, 2, 400, 1, 0.02}},
       "layer.csv, row 1: the design velocity 0 (velocity times coefficient) is not a positive number, and the waves "
       "cannot cross it"},
      {"a negative damping", {{0, 1.8, 200, 1, -0.1}, {20, 2, 400, 1, 0.02}},
       "layer.csv, row 1, damping ratio: -0.1 is not a number of 0 or more"},
      {"a layer without thickness", {{0, 1.8, 200, 1, 0.05}, {0, 2, 400, 1, 0.02}},
       "layer.csv, row 2, top depth: 0 leaves layer 1 without thickness (its top is 0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Site site;
    site.layers = c.layers;
    try {
      (void)column(site);
      ADD_FAILURE() << "no refusal";
    } catch (const UsageError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}
