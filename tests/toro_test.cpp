// Randomised sites: Toro's velocity and layering models, the base depth and
// the curve variation, checked by their statistics over many realisations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "vantorik/vantorik.h"

namespace {

// 20 layers of 2 m over a base at 40 m, 200 m/s throughout the soil.
vantorik::Site column(int n = 20, double h = 2) {
  vantorik::Site s;
  for (int i = 0; i < n; ++i) s.layers.push_back({i * h, 1.8, 200, 1, 0.03});
  s.layers.push_back({n * h, 2.1, 800, 1, 0.02});
  s.spectrum = {{0.1, 5}, {1, 5}};
  s.depths = {0};
  return s;
}

// Over 10,000 realisations: each layer's mean and standard deviation of
// ln vs, and the correlation of each layer with the one above, against the
// model's parameters (within 2 %); and no value beyond two standard
// deviations.
TEST(Toro, VelocityStatisticsMatchTheModel) {
  const vantorik::Site site = column();
  for (const char* cls : {"USGS C", "GeoMatrix AB"}) {
    SCOPED_TRACE(cls);
    vantorik::Variation v;
    v.velocity = vantorik::toro_velocity(cls);
    const double sd = v.velocity->ln_std;
    const int n = 10000, m = 20;
    std::vector<double> sum(m), sum2(m), cross(m);
    double worst = 0;
    for (int r = 0; r < n; ++r) {
      const auto real = vantorik::realise(site, {}, v, 7, static_cast<std::uint64_t>(r));
      ASSERT_EQ(real.site.layers.size(), 21u);
      std::vector<double> x(m);
      for (int i = 0; i < m; ++i) {
        x[i] = std::log(real.site.layers[static_cast<std::size_t>(i)].velocity / 200);
        worst = std::max(worst, std::abs(x[i]) / sd);
        sum[i] += x[i];
        sum2[i] += x[i] * x[i];
        if (i > 0) cross[i] += x[i] * x[i - 1];
      }
      EXPECT_EQ(real.site.layers.back().velocity, 800);
    }
    EXPECT_LE(worst, 2 + 1e-12);
    EXPECT_GT(worst, 1.99);  // the truncation is reached, not avoided
    for (int i = 0; i < m; ++i) {
      SCOPED_TRACE(i);
      const double mean = sum[i] / n, var = sum2[i] / n - mean * mean;
      EXPECT_LT(std::abs(mean), 0.02 * sd);
      EXPECT_NEAR(std::sqrt(var), sd, 0.02 * sd);
      if (i > 0) {
        const double m0 = sum[i - 1] / n, v0 = sum2[i - 1] / n - m0 * m0;
        const double corr = (cross[i] / n - mean * m0) / std::sqrt(var * v0);
        const double rho = vantorik::toro_correlation(*v.velocity, 2.0 * i, 2.0);
        EXPECT_NEAR(corr, rho, 0.02 * rho);
      }
    }
  }
}

// Toro's correlation at its limits: rho0 for touching layers near the
// surface, rho200 deep down and far apart.
TEST(Toro, CorrelationLimits) {
  const auto v = vantorik::toro_velocity("USGS C");
  EXPECT_NEAR(vantorik::toro_correlation(v, 0, 0), 0.99, 1e-12);
  EXPECT_NEAR(vantorik::toro_correlation(v, 300, 1e3), 0.98, 1e-12);
  EXPECT_NEAR(vantorik::toro_correlation(v, 200, 1e3), 0.98, 1e-12);
  EXPECT_THROW(vantorik::toro_velocity("USGS E"), std::invalid_argument);
}

// Depths and distances outside Toro's model, and parameters that would make
// a correlation outside [0, 1], are refused: once they gave 1.473, 0.992 or
// NaN as a correlation.
TEST(Toro, CorrelationRefusesWhatTheModelDoesNotTake) {
  const auto v = vantorik::toro_velocity("USGS C");
  auto rho0 = v;
  rho0.rho0 = 1.5;
  auto h0 = v;
  h0.h0 = -1;
  const struct {
    vantorik::ToroVelocity v;
    double depth, distance;
    const char* why;
  } cases[] = {
      {v, 5, -2, "a negative distance"},       {v, NAN, 2, "no depth"},       {v, -1, 2, "a depth above the surface"},
      {v, 5, INFINITY, "no finite distance"}, {rho0, 5, 2, "rho0 above 1"}, {h0, 5, 2, "a negative h0"},
  };
  for (const auto& c : cases)
    EXPECT_THROW(vantorik::toro_correlation(c.v, c.depth, c.distance), std::invalid_argument) << c.why;
}

// The same seed gives the same sites, in any order; the draws are the
// generator's own, so these numbers hold on every machine and compiler.
TEST(Toro, SameSeedSameSites) {
  const vantorik::Site site = column();
  vantorik::Variation v;
  v.velocity = vantorik::toro_velocity("USGS C");
  v.layering = vantorik::ToroLayering{};
  v.base = {vantorik::BaseVariation::uniform, 30, 50};
  const auto a = vantorik::realise(site, {}, v, 2026, 5);
  for (int i = 0; i < 5; ++i) vantorik::realise(site, {}, v, 2026, static_cast<std::uint64_t>(i));
  const auto b = vantorik::realise(site, {}, v, 2026, 5);
  ASSERT_EQ(a.site.layers.size(), b.site.layers.size());
  for (std::size_t i = 0; i < a.site.layers.size(); ++i) {
    EXPECT_EQ(a.site.layers[i].top, b.site.layers[i].top);
    EXPECT_EQ(a.site.layers[i].velocity, b.site.layers[i].velocity);
  }
  const auto c = vantorik::realise(site, {}, v, 2026, 6);
  EXPECT_NE(a.site.layers.back().top, c.site.layers.back().top);
  // Realisation 0 of seed 1: its base depth, layer count and first velocity.
  const auto g = vantorik::realise(site, {}, v, 1, 0);
  char text[96];
  std::snprintf(text, sizeof text, "%.12g %zu %.12g", g.site.layers.back().top, g.site.layers.size(),
                g.site.layers[0].velocity);
  EXPECT_STREQ(text, "34.3493780619 6 156.274689194");
}

// Toro's layering: the expected number of boundaries above the base is the
// rate integrated over the depth; the base depth stays in its range.
TEST(Toro, LayeringAndBaseDepth) {
  const vantorik::Site site = column();
  vantorik::Variation v;
  const vantorik::ToroLayering m;
  v.layering = m;
  v.base = {vantorik::BaseVariation::normal, 40, 5};
  const int n = 10000;
  double layers = 0, expected = 0, sum = 0, sum2 = 0;
  for (int r = 0; r < n; ++r) {
    const auto real = vantorik::realise(site, {}, v, 3, static_cast<std::uint64_t>(r));
    const double h = real.site.layers.back().top;
    ASSERT_GE(h, 30.0 - 1e-9);
    ASSERT_LE(h, 50.0 + 1e-9);
    sum += h;
    sum2 += h * h;
    layers += static_cast<double>(real.site.layers.size() - 2);  // boundaries between soil layers
    expected += m.c3 / (m.c2 + 1) * (std::pow(h + m.c1, m.c2 + 1) - std::pow(m.c1, m.c2 + 1));
    for (std::size_t i = 1; i < real.site.layers.size(); ++i)
      ASSERT_GT(real.site.layers[i].top, real.site.layers[i - 1].top);
  }
  EXPECT_NEAR(layers / expected, 1, 0.02);
  EXPECT_NEAR(sum / n, 40, 0.1);
  EXPECT_NEAR(std::sqrt(sum2 / n - (sum / n) * (sum / n)), 5, 0.1);

  v.base = {vantorik::BaseVariation::uniform, 36, 44};
  v.layering.reset();
  for (int r = 0; r < 200; ++r) {
    const auto real = vantorik::realise(site, {}, v, 4, static_cast<std::uint64_t>(r));
    const double h = real.site.layers.back().top;
    ASSERT_TRUE(h >= 36 && h <= 44) << h;
    // The layers as given, cut at the base or the last one extended to it.
    EXPECT_EQ(real.site.layers.size(), static_cast<std::size_t>(std::min(20.0, std::ceil(h / 2))) + 1);
  }
}

// Curves moved by Darendeli's deviations: G/G0 and damping shifts are
// negatively correlated (-0.5), bounded, and the layers without a curve keep
// none.
TEST(Toro, CurveVariation) {
  vantorik::Site site = column(3, 5);
  const auto strains = vantorik::log_strains(1e-6, 1e-1, 20);
  vantorik::Curves curves;
  curves.layer = {vantorik::darendeli({20, 1, 1, 1, 10}, strains), {},
                  vantorik::darendeli({0, 1, 2, 1, 10}, strains)};
  vantorik::Variation v;
  v.curves = vantorik::CurveVariation{};
  const int n = 10000;
  const std::size_t k = 12;  // a point near G/G0 0.5
  const auto spread = vantorik::darendeli_spread(curves.layer[0]);
  double sg = 0, sd = 0, sgg = 0, sdd = 0, sgd = 0;
  for (int r = 0; r < n; ++r) {
    const auto real = vantorik::realise(site, curves, v, 11, static_cast<std::uint64_t>(r));
    ASSERT_EQ(real.curves.layer.size(), 3u);
    EXPECT_TRUE(real.curves.layer[1].empty());
    for (const auto& p : real.curves.layer[2]) {
      ASSERT_GE(p.modulus, v.curves->modulus_min);
      ASSERT_LE(p.modulus, v.curves->modulus_max);
      ASSERT_GE(p.damping, v.curves->damping_min);
      ASSERT_GT(p.damping, 0);
      ASSERT_LE(p.damping, v.curves->damping_max);
    }
    const double g = (real.curves.layer[0][k].modulus - curves.layer[0][k].modulus) / spread.modulus[k];
    const double d = (real.curves.layer[0][k].damping - curves.layer[0][k].damping) / spread.damping[k];
    ASSERT_LE(std::abs(g), 2 + 1e-9);
    sg += g, sd += d, sgg += g * g, sdd += d * d, sgd += g * d;
  }
  const double mg = sg / n, md = sd / n;
  const double corr = (sgd / n - mg * md) / std::sqrt((sgg / n - mg * mg) * (sdd / n - md * md));
  EXPECT_NEAR(corr, -0.5, 0.02);
  EXPECT_NEAR(std::sqrt(sgg / n - mg * mg), 1, 0.02);
}

// Sublayers of at most 1.5 m: a 5 m layer becomes four of 1.25 m with its
// velocity and curve; the base and the input row follow.
TEST(Toro, Sublayers) {
  vantorik::Site site = column(3, 5);
  site.input_row = 4;
  vantorik::Curves curves;
  curves.layer = {{{1e-4, 0.9, 0.02}, {1e-3, 0.5, 0.1}}, {}, {}};
  vantorik::Variation v;
  v.velocity = vantorik::toro_velocity("USGS B");
  v.max_thickness = 1.5;
  const auto plain = vantorik::realise(site, curves, [] { vantorik::Variation w; w.velocity = vantorik::toro_velocity("USGS B"); return w; }(), 9, 0);
  const auto r = vantorik::realise(site, curves, v, 9, 0);
  ASSERT_EQ(r.site.layers.size(), 13u);
  EXPECT_EQ(r.site.input_row, 13);
  EXPECT_EQ(r.site.layers.back().top, 15);
  for (std::size_t i = 0; i < 12; ++i) {
    EXPECT_DOUBLE_EQ(r.site.layers[i].top, 1.25 * static_cast<double>(i));
    EXPECT_EQ(r.site.layers[i].velocity, plain.site.layers[i / 4].velocity);
    EXPECT_EQ(r.curves.layer[i].size(), i < 4 ? 2u : 0u);
  }
}

TEST(Toro, Faults) {
  vantorik::Site site = column();
  vantorik::Variation v;
  v.layering = vantorik::ToroLayering{};
  site.input_row = 3;  // an inner row has no place in a new layering
  EXPECT_THROW(vantorik::realise(site, {}, v, 1, 0), std::invalid_argument);
  site.input_row = 21;  // the base row follows the base
  const auto r = vantorik::realise(site, {}, v, 1, 0);
  EXPECT_EQ(r.site.input_row, static_cast<int>(r.site.layers.size()));
  v.layering.reset();
  v.base = {vantorik::BaseVariation::normal, 10, 6};
  EXPECT_THROW(vantorik::realise(site, {}, v, 1, 0), std::invalid_argument);
}

}  // namespace

// Darendeli's (2001) standard deviations, his eqs. 9.11 and 9.12 with
// phi13 = -4.23, phi14 = 3.62, phi15 = -5.0, phi16 = -0.25 (damping in %):
// sigma_G = exp(phi13) + sqrt(0.25 / exp(phi14) - (G/G0 - 0.5)^2 / exp(phi14)),
// sigma_D = exp(phi15) + exp(phi16) sqrt(D).
TEST(Toro, CurveSpreadIsDarendelis) {
  struct Case {
    double modulus, damping;  // a curve's point
    double sigma_g, sigma_d;  // the published deviations there, sigma_d as a fraction
    const char* why;
  } cases[] = {
      {0.5, 0.10, std::exp(-4.23) + std::sqrt(0.25 / std::exp(3.62)), (std::exp(-5.0) + std::exp(-0.25) * std::sqrt(10.0)) / 100,
       "the largest deviation of G/G0, at 0.5"},
      {1.0, 0.01, std::exp(-4.23), (std::exp(-5.0) + std::exp(-0.25)) / 100, "small strain: G/G0 1, 1 % damping"},
      {0.1, 0.20, std::exp(-4.23) + std::sqrt(0.25 / std::exp(3.62) - 0.16 / std::exp(3.62)),
       (std::exp(-5.0) + std::exp(-0.25) * std::sqrt(20.0)) / 100, "large strain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const auto s = vantorik::darendeli_spread({{1e-3, c.modulus, c.damping}});
    EXPECT_NEAR(s.modulus[0], c.sigma_g, 1e-12);
    EXPECT_NEAR(s.damping[0], c.sigma_d, 1e-12);
  }
}

// Over 10,000 draws at a point where no bound binds: the variates that move
// G/G0 and damping have mean 0, standard deviations within 2 % of 1 and a
// correlation within 2 % of the model's -0.5; none beyond two deviations.
TEST(Toro, CurveVariationWithinTwoPercentOfTheModel) {
  vantorik::Site site = column(1, 10);
  vantorik::Curves curves;
  curves.layer = {{{1e-4, 0.8, 0.04}, {1e-3, 0.5, 0.10}, {1e-2, 0.2, 0.18}}};
  vantorik::Variation v;
  v.curves = vantorik::CurveVariation{};
  const auto spread = vantorik::darendeli_spread(curves.layer[0]);
  const int n = 10000;
  double sg = 0, sd = 0, sgg = 0, sdd = 0, sgd = 0;
  for (int r = 0; r < n; ++r) {
    const auto real = vantorik::realise(site, curves, v, 2027, static_cast<std::uint64_t>(r));
    const double g = (real.curves.layer[0][1].modulus - 0.5) / spread.modulus[1];
    const double d = (real.curves.layer[0][1].damping - 0.10) / spread.damping[1];
    ASSERT_LE(std::abs(g), 2 + 1e-9);
    ASSERT_LE(std::abs(d), 2 + 1e-9);
    sg += g, sd += d, sgg += g * g, sdd += d * d, sgd += g * d;
  }
  const double mg = sg / n, md = sd / n;
  const double stdg = std::sqrt(sgg / n - mg * mg), stdd = std::sqrt(sdd / n - md * md);
  EXPECT_NEAR(mg, 0, 0.02);
  EXPECT_NEAR(md, 0, 0.02);
  EXPECT_NEAR(stdg, 1, 0.02);
  EXPECT_NEAR(stdd, 1, 0.02);
  EXPECT_NEAR((sgd / n - mg * md) / (stdg * stdd), -0.5, 0.01);
}

// Sublayers share their layer's draws but keep the soil and the curve the
// given site has at their own middles: without variation they are the given
// site, only split, whatever the layering made; with curve variation every
// sublayer of a layer is moved by the same deviations.
TEST(Toro, SublayersKeepTheirOwnSoilAndShareTheDraws) {
  vantorik::Site site = column(6, 2);
  vantorik::Curves curves;
  for (int i = 0; i < 6; ++i) {
    site.layers[static_cast<std::size_t>(i)].velocity = 120 + 20 * i;
    curves.layer.push_back({{1e-4, 0.95 - 0.02 * i, 0.02}, {1e-3, 0.6 - 0.03 * i, 0.08 + 0.005 * i}});
  }
  vantorik::Variation v;
  v.layering = vantorik::ToroLayering{};
  v.max_thickness = 1;
  bool thick = false;
  for (std::uint64_t index = 0; index < 20; ++index) {
    const auto r = vantorik::realise(site, curves, v, 5, index);
    const auto plain = [&] {
      vantorik::Variation w;
      w.layering = vantorik::ToroLayering{};
      return vantorik::realise(site, curves, w, 5, index);
    }();
    thick = thick || plain.site.layers.size() < 7;
    for (std::size_t i = 0; i + 1 < r.site.layers.size(); ++i) {
      const double middle = (r.site.layers[i].top + r.site.layers[i + 1].top) / 2;
      const std::size_t own = std::min<std::size_t>(5, static_cast<std::size_t>(middle / 2));
      EXPECT_EQ(r.site.layers[i].velocity, site.layers[own].velocity) << index << " " << i;
      EXPECT_EQ(r.curves.layer[i][1].modulus, curves.layer[own][1].modulus) << index << " " << i;
    }
  }
  EXPECT_TRUE(thick) << "the layering made no layer thicker than the given ones";

  v.curves = vantorik::CurveVariation{};
  vantorik::Variation whole = v;
  whole.max_thickness = 0;
  const auto r = vantorik::realise(site, curves, v, 5, 3), w = vantorik::realise(site, curves, whole, 5, 3);
  std::size_t j = 0;
  for (std::size_t i = 0; i + 1 < w.site.layers.size(); ++i) {
    const double bottom = w.site.layers[i + 1].top;
    for (; j + 1 < r.site.layers.size() && r.site.layers[j].top < bottom - 1e-9; ++j) {
      // The deviations of the parent's draw, at the sublayer's own curve.
      const double mid = (r.site.layers[j].top + r.site.layers[j + 1].top) / 2;
      const std::size_t own = std::min<std::size_t>(5, static_cast<std::size_t>(mid / 2));
      const double pmid = (w.site.layers[i].top + bottom) / 2;
      const std::size_t parent = std::min<std::size_t>(5, static_cast<std::size_t>(pmid / 2));
      const auto so = vantorik::darendeli_spread(curves.layer[own]), sp = vantorik::darendeli_spread(curves.layer[parent]);
      EXPECT_NEAR((r.curves.layer[j][1].modulus - curves.layer[own][1].modulus) / so.modulus[1],
                  (w.curves.layer[i][1].modulus - curves.layer[parent][1].modulus) / sp.modulus[1], 1e-9);
    }
  }
}
