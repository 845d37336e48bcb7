// The random-vibration analysis: the compatible motion against the design
// spectrum, the wave propagation against closed forms and the pull-back's own
// transfer amplitude, the options, the two result files and vantorik-rvt run
// in a site's folder.
#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "methods/rvt/motion.h"
#include "methods/rvt/peak.h"
#include "methods/rvt/rvt.h"
#include "output/fields.h"
#include "testutil.h"
#include "vantorik/vantorik.h"

using namespace testutil;
using namespace vantorik;
using namespace vantorik::detail;
namespace fs = std::filesystem;

namespace {

// The example sites whose result files come from their own "layer.csv" (the
// iteration's example holds those of its converged profile instead).
std::vector<fs::path> plainsites() {
  std::vector<fs::path> sites;
  for (const fs::path& site : examplesites())
    if (!fs::exists(site / "curves.csv")) sites.push_back(site);
  return sites;
}

fs::path rvtbin() { return toolpath("vantorik-rvt"); }

}  // namespace

// The misfits are recomputed from the spectra the result carries, for both
// peak factors: on every example's own design spectrum the motion matches
// within 1 % at every design period, and the result reports its rms, its
// largest misfit and where that is.
TEST(RvtMotion, MatchesEachExampleDesignSpectrumWithinOnePercent) {
  for (const fs::path& dir : plainsites()) {
    const Site site = read_site(dir.string());
    for (PeakFactor kind : {PeakFactor::vanmarcke, PeakFactor::clh}) {
      SCOPED_TRACE(dir.filename().string() + (kind == PeakFactor::clh ? " clh" : " vanmarcke"));
      RvtOptions o;
      o.peak_factor = kind;
      const RvtResult r = rvt(site, o);
      double sum = 0, largest = 0, at = 0;
      std::size_t found = 0;
      for (const SpectrumPoint& p : site.spectrum) {
        for (std::size_t i = 0; i < r.period.size(); ++i) {
          if (r.period[i] != p.period) continue;
          EXPECT_DOUBLE_EQ(r.design[i], p.acceleration * site.scale);
          const double e = r.input[i] / r.design[i] - 1;
          sum += e * e;
          if (std::fabs(e) > largest) {
            largest = std::fabs(e);
            at = p.period;
          }
          ++found;
        }
      }
      ASSERT_EQ(found, site.spectrum.size());
      const double misfit = std::sqrt(sum / static_cast<double>(found));
      EXPECT_LT(misfit, 0.01);
      EXPECT_LT(largest, 0.01);
      EXPECT_NEAR(misfit, r.misfit, 1e-12);
      EXPECT_NEAR(largest, r.misfit_max, 1e-12);
      EXPECT_EQ(at, r.misfit_period);
      EXPECT_LE(r.corrections, fit_corrections);
    }
  }
}

// A design spectrum with a spike no stationary motion produces: some
// corrections make the match worse, and the motion kept is the best one the
// corrections went through, not the last. A budget of corrections never
// keeps a worse motion than a smaller budget.
TEST(RvtMotion, KeepsTheBestMotionTheCorrectionsWentThrough) {
  Design spiky;
  spiky.period = {0.02, 0.05, 0.1, 0.16, 0.2, 0.3, 0.4, 0.64, 1, 2, 5};
  spiky.accel = {3.8, 4.7, 6.2, 8, 8, 16, 8, 8, 5.12, 2.56, 1.024};
  bool worse = false;
  double before = std::numeric_limits<double>::infinity();
  for (int budget : {0, 1, 2, 4, 8, fit_corrections}) {
    SCOPED_TRACE(budget);
    const Motion m = compatible(spiky, 10, PeakFactor::vanmarcke, 0.005, budget);
    ASSERT_FALSE(m.trail.empty());
    EXPECT_LE(m.trail.size(), static_cast<std::size_t>(budget) + 1);
    EXPECT_EQ(m.misfit, *std::min_element(m.trail.begin(), m.trail.end()));
    EXPECT_EQ(m.misfit, m.trail[m.corrections]);
    EXPECT_LE(m.misfit, before);
    before = m.misfit;
    worse = worse || m.trail.back() > m.misfit;
    // The kept amplitudes give the reported misfits.
    double sum = 0, largest = 0;
    for (std::size_t j = 0; j < spiky.period.size(); ++j) {
      const double e =
          oscillator(m.grid, m.amp, 1 / spiky.period[j], design_damping, 10, PeakFactor::vanmarcke) / spiky.accel[j] - 1;
      sum += e * e;
      largest = std::max(largest, std::fabs(e));
    }
    EXPECT_NEAR(std::sqrt(sum / static_cast<double>(spiky.period.size())), m.misfit, 1e-12);
    EXPECT_NEAR(largest, m.misfit_max, 1e-12);
  }
  EXPECT_TRUE(worse) << "no correction made the match worse: the spectrum does not exercise the rule";
  EXPECT_GT(before, fit_target);  // the spike stays out of reach
}

// The two files kept beside each example are what the analysis gives, byte
// for byte: the numbers do not drift with the build.
TEST(RvtResult, ExampleSitesReproduceTheirFiles) {
  for (const fs::path& dir : plainsites()) {
    SCOPED_TRACE(dir.filename().string());
    const RvtResult r = rvt(read_site(dir.string()));
    EXPECT_EQ(format_rvt_csv(r), readfile(dir / files::rvt));
    EXPECT_EQ(format_rvt_spectra_csv(r), readfile(dir / files::rvt_spectra));
  }
}

// The peak factors of a motion with N zero crossings (Vanmarcke) or extrema
// (Cartwright and Longuet-Higgins) in its duration and bandwidth delta.
// Reference values: each integral by the midpoint rule, step 1e-4 to x = 15.
TEST(RvtPeakFactor, MatchesItsIntegralAndTheLargeNLimit) {
  struct Case {
    const char* why;
    double n, delta, vanmarcke, clh;
  };
  const Case cases[] = {
      {"one crossing: the floors 1.33 and 2 apply", 1, 1.0, 1.71532910, 1.62040135},
      {"narrow band lowers Vanmarcke's only", 10, 0.1, 1.72604652, 2.36983151},
      {"moderate band", 100, 0.5, 3.13727128, 3.19826492},
      {"many cycles, broad band", 1000, 1.0, 3.85398946, 3.85590314},
  };
  const double duration = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Moments m;
    m.m0 = 1;
    m.m2 = std::pow(c.n * std::numbers::pi / duration, 2);
    m.m1 = std::sqrt(1 - c.delta * c.delta) * std::sqrt(m.m2);
    m.m4 = m.m2 * m.m2;  // bandwidth m2 / sqrt(m0 m4) of 1: N extrema
    EXPECT_NEAR(vanmarcke(m, duration), c.vanmarcke, 1e-7);
    EXPECT_NEAR(clh(m, duration), c.clh, 1e-7);
  }
  // Both tend to Davenport's sqrt(2 ln N) + 0.5772 / sqrt(2 ln N).
  Moments m;
  m.m0 = 1;
  m.m2 = std::pow(1e5 * std::numbers::pi / duration, 2);
  m.m4 = m.m2 * m.m2;
  const double davenport = std::sqrt(2 * std::log(1e5)) + 0.5772 / std::sqrt(2 * std::log(1e5));
  EXPECT_NEAR(vanmarcke(m, duration) / davenport, 1, 0.003);
  EXPECT_NEAR(clh(m, duration) / davenport, 1, 0.003);
}

// The peak-factor integrals to 1e-9 of a reference quadrature sixteen times
// finer and run out to x = 40, over the cycle counts and bandwidths motions
// and oscillators give: far below the seven digits the result files print.
TEST(RvtPeakFactor, IntegralsMatchAFineReferenceQuadrature) {
  // Eight-point Gauss-Legendre on panels of 1/32 from 0 to 40.
  const double gx[4] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267, 0.9602898564975363};
  const double gw[4] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};
  auto reference = [&](auto g) {
    const double h = 1.0 / 32;
    double sum = 0;
    for (int p = 0; p < 40 * 32; ++p) {
      const double mid = (p + 0.5) * h;
      for (int i = 0; i < 4; ++i) sum += gw[i] * (g(mid - gx[i] * h / 2) + g(mid + gx[i] * h / 2)) * (h / 2);
    }
    return sum;
  };
  const double duration = 10;
  for (double n : {1.0, 3.0, 10.0, 30.0, 100.0, 1e3, 1e4, 1e6}) {
    for (double band : {0.02, 0.2, 0.5, 0.8, 1.0}) {
      SCOPED_TRACE("N " + std::to_string(n) + ", bandwidth " + std::to_string(band));
      Moments m;
      m.m0 = 1;
      m.m2 = std::pow(n * std::numbers::pi / duration, 2);
      m.m1 = std::sqrt(1 - band * band) * std::sqrt(m.m2);  // Vanmarcke's delta = band
      m.m4 = (m.m2 * m.m2) / (band * band);                 // Cartwright and Longuet-Higgins' xi = band
      const double nz = std::max(1.33, n);
      const double c = std::sqrt(std::numbers::pi / 2) * std::pow(band, 1.2);
      const double v = reference([&](double x) {
        const double q = -std::expm1(-x * x / 2);
        if (q == 0) return 1.0;
        return 1 - q * std::exp(-nz * std::exp(-x * x / 2) * -std::expm1(-c * x) / q);
      });
      const double ne = std::max(2.0, n / band);
      const double l = std::numbers::sqrt2 *
                       reference([&](double x) { return -std::expm1(ne * std::log1p(-band * std::exp(-x * x))); });
      EXPECT_NEAR(vanmarcke(m, duration) / v, 1, 1e-9);
      EXPECT_NEAR(clh(m, duration) / l, 1, 1e-9);
    }
  }
}

// The peak factor's slopes against the log of each moment, which the fit's
// corrections lean on, against central differences of the factor itself.
TEST(RvtPeakFactor, SlopesMatchCentralDifferences) {
  struct Case {
    const char* why;
    Moments m;
  };
  const Case cases[] = {
      {"a 5 %-damped oscillator's response", {1, 60, 4000, 2.2e7}},
      {"a broad band, many cycles", {1, 40, 4000, 6e7}},
      {"few cycles: Vanmarcke's floor of 1.33 crossings", {1, 0.3, 0.1, 0.02}},
  };
  for (const Case& c : cases) {
    for (PeakFactor kind : {PeakFactor::vanmarcke, PeakFactor::clh}) {
      SCOPED_TRACE(std::string(c.why) + " " + peakfactorname(kind));
      const PeakSlope s = peakslope(c.m, 10, kind);
      EXPECT_DOUBLE_EQ(s.factor, peakfactor(c.m, 10, kind));
      const double h = 1e-5;
      double Moments::*moment[] = {&Moments::m0, &Moments::m1, &Moments::m2, &Moments::m4};
      const double slope[] = {s.m0, s.m1, s.m2, s.m4};
      for (int q = 0; q < 4; ++q) {
        Moments up = c.m, down = c.m;
        up.*moment[q] *= std::exp(h);
        down.*moment[q] *= std::exp(-h);
        const double expected = std::log(peakfactor(up, 10, kind) / peakfactor(down, 10, kind)) / (2 * h);
        EXPECT_NEAR(slope[q], expected, 1e-3 * (std::fabs(expected) + 0.01)) << "m" << (q == 3 ? 4 : q);
      }
    }
  }
}

// Points of the column: dropped outside it, and on an interface in the layer
// above, whose modulus then gives the stress.
TEST(RvtResult, KeepsTheDepthsAndInterfaceRuleOfTheResponse) {
  Site site = read_site(sourcepath("examples/layered").string());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  site.depths = {-1, 0, 2, nan, 3.5, 25, 25.5};
  const RvtResult r = rvt(site);
  ASSERT_EQ(r.z, (std::vector<double>{0, 2, 3.5, 25}));
  const auto modulus = [&](int row) {
    const Layer& l = site.layers[row];
    return l.density * (l.coefficient * l.velocity) * (l.coefficient * l.velocity);
  };
  EXPECT_DOUBLE_EQ(r.stress[1], modulus(0) * r.strain[1]);  // 2 m: the fill above, not the clay below
  EXPECT_DOUBLE_EQ(r.stress[2], modulus(1) * r.strain[2]);
  EXPECT_DOUBLE_EQ(r.stress[3], modulus(5) * r.strain[3]);  // the top of the base: the gravel above it
  EXPECT_EQ(r.strain[0], 0);                                // free surface
  EXPECT_EQ(r.drel[3], 0);                                   // the top of the base moves with itself
  EXPECT_DOUBLE_EQ(r.aabs[0], r.surface_acceleration);
  EXPECT_EQ(r.max_strain, std::max({r.strain[0], r.strain[1], r.strain[2], r.strain[3]}));
}

// A layer's depths at equal steps take their exponentials as products of the
// first's and the last's, on from the layer's middle too: each depth's peaks
// are those it has when analysed alone (its exponentials stepped afresh), to
// the few roundings the products add.
TEST(RvtResult, ChainedDepthsGiveTheirPeaksAlone) {
  Site site = read_site(sourcepath("examples/layered").string());
  struct Case {
    std::vector<double> depths;
    const char* why;
  };
  const Case cases[] = {
      {{6, 7, 8, 9, 10, 11}, "a layer of 5 m from 6 m, every metre: a chain of four"},
      {{11, 12, 13, 14}, "a layer of 4 m: its middle (13) carries the chain on to 14"},
      {{2, 2.5, 3, 3.5, 4, 4.5, 5, 5.5}, "half metres through the middle of a layer of 4 m"},
      {{20.3, 20.6, 20.9, 21.7, 22.4, 24.9}, "steps that do not repeat: chains broken and begun anew"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    site.depths = c.depths;
    const RvtResult all = rvt(site);
    ASSERT_EQ(all.z.size(), c.depths.size());
    for (std::size_t k = 0; k < c.depths.size(); ++k) {
      SCOPED_TRACE("depth " + std::to_string(c.depths[k]));
      site.depths = {c.depths[k]};
      const RvtResult one = rvt(site);
      EXPECT_NEAR(all.aabs[k] / one.aabs[0], 1, 1e-12);
      EXPECT_NEAR(all.drel[k] / one.drel[0], 1, 1e-12);
      EXPECT_NEAR(all.strain[k] / one.strain[0], 1, 1e-12);
    }
  }
}

// A study's pass takes the strains alone, some depths side by side in the
// lanes of a vector: they must be the full analysis's to the bit, at layers'
// middles (consecutive or not), at depths a few units in the last place off
// them (their own exponentials), with lanes left spare, where two depths
// share a layer (left to the full loop), and on a thick damped column whose
// waves carry powers of two.
TEST(RvtResult, StrainsAloneAreTheFullAnalysisStrainsToTheBit) {
  const Site layered = read_site(sourcepath("examples/layered").string());
  Site thick = layered;
  for (std::size_t m = 0; m < thick.layers.size(); ++m) {
    thick.layers[m].top = 300.0 * static_cast<double>(m);
    if (m + 1 < thick.layers.size()) thick.layers[m].damping = 0.2;
  }
  const auto middles = [](const Site& s, double off) {
    std::vector<double> z{0};
    for (std::size_t m = 0; m + 1 < s.layers.size(); ++m)
      z.push_back((s.layers[m].top + s.layers[m + 1].top) / 2 * (1 + off));
    return z;
  };
  struct Case {
    const char* why;
    const Site* site;
    std::vector<double> depths;
    bool alone;  // the strains-alone path is taken (no two depths below a top share a layer)
  };
  const Case cases[] = {
      {"the surface and every layer's middle", &layered, middles(layered, 0), true},
      {"a little off the middles: each depth its own exponentials", &layered, middles(layered, 1e-15), true},
      {"two middles: the other lanes spare", &layered, {1.5, 13}, true},
      {"two depths in one layer: the full loop", &layered, {0, 6.5, 7.5, 13}, false},
      {"a thick damped column: powers of two", &thick, middles(thick, 0), true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.why);
    Site site = *k.site;
    site.depths = k.depths;
    RvtOptions options;
    const auto fitted = sharedfit(site, options);
    const RvtResult full = detail::rvt(site, options, *fitted, false);
    const RvtResult alone = detail::rvt(site, options, *fitted, false, {}, nullptr, true);
    ASSERT_EQ(alone.strain.size(), full.strain.size());
    EXPECT_EQ(alone.z, full.z);
    for (std::size_t d = 0; d < full.strain.size(); ++d) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(alone.strain[d]), std::bit_cast<std::uint64_t>(full.strain[d])) << d;
      EXPECT_EQ(alone.stress[d], full.stress[d]) << d;
      EXPECT_EQ(std::isnan(alone.aabs[d]), k.alone) << d;
    }
    EXPECT_EQ(alone.surface_acceleration, full.surface_acceleration);
  }
}

// A longer duration spreads the same spectral peaks over more cycles: the
// motion's rms falls faster than the peak factor grows. The two peak factors
// give different numbers from the same site.
TEST(RvtOptionsTest, DurationAndPeakFactorMoveResultsTheExpectedWay) {
  for (const fs::path& dir : plainsites()) {
    SCOPED_TRACE(dir.filename().string());
    const Site site = read_site(dir.string());
    RvtOptions shortmotion, longmotion, clh;
    shortmotion.duration = 5;
    longmotion.duration = 40;
    clh.peak_factor = PeakFactor::clh;
    const RvtResult s = rvt(site, shortmotion);
    const RvtResult l = rvt(site, longmotion);
    EXPECT_EQ(s.duration, 5);
    EXPECT_EQ(l.duration, 40);
    EXPECT_LT(l.surface_acceleration, s.surface_acceleration);
    EXPECT_LT(l.max_strain, s.max_strain);
    // On the one-layer site the relative displacement is close to the design
    // spectrum's displacement at the layer's period, which the fit holds
    // whatever the duration: it may only stay within the fit's 1 %.
    EXPECT_LT(l.drel[0], s.drel[0] * 1.01);
    const RvtResult v = rvt(site);
    const RvtResult c = rvt(site, clh);
    EXPECT_EQ(v.peak_factor, "vanmarcke");
    EXPECT_EQ(c.peak_factor, "clh");
    EXPECT_GT(std::fabs(c.surface_acceleration / v.surface_acceleration - 1), 0.02);
  }
}

TEST(RvtOptionsTest, DurationOfAPointSource) {
  // M 6.5: moment 10^25.8 dyne cm, fc = 1.715e7 (100 / 10^25.8)^(1/3) = 0.199954 Hz.
  EXPECT_NEAR(point_source_duration(6.5, 20), 1 / (1.715e7 * std::pow(10.0, (2 - 25.8) / 3)) + 1, 1e-9);
  EXPECT_NEAR(point_source_duration(6.5, 20), 6.00115, 1e-5);
  EXPECT_LT(point_source_duration(5.5, 20), point_source_duration(6.5, 20));
  EXPECT_NEAR(point_source_duration(6.5, 60) - point_source_duration(6.5, 20), 2, 1e-12);
  EXPECT_THROW(point_source_duration(6.5, -1), UsageError);

  const Site site = read_site(sourcepath("examples/uniform").string());
  RvtOptions o;
  o.magnitude = 6.5;
  o.distance = 20;
  EXPECT_DOUBLE_EQ(rvt(site, o).duration, point_source_duration(6.5, 20));
  struct Bad {
    const char* why;
    RvtOptions options;
  };
  RvtOptions nodistance, zero, nan, beyond, far;
  nodistance.magnitude = 6;
  beyond.magnitude = 10.5;
  beyond.distance = 20;
  far.magnitude = 6;
  far.distance = 1e308;
  zero.duration = 0;
  nan.duration = std::numeric_limits<double>::quiet_NaN();
  for (const Bad& b : {Bad{"magnitude without distance", nodistance}, Bad{"zero duration", zero},
                       Bad{"duration not a number", nan}, Bad{"a magnitude beyond what --magnitude takes", beyond},
                       Bad{"a distance beyond any on earth", far}}) {
    SCOPED_TRACE(b.why);
    EXPECT_THROW(rvt(site, b.options), UsageError);
  }
}

TEST(RvtFiles, WrittenInTheResultFieldsAndReadBack) {
  const RvtResult r = rvt(read_site(sourcepath("examples/layered").string()));
  const std::string bytes = format_rvt_csv(r);
  EXPECT_EQ(bytes.substr(0, bytes.find('\n') + 1), std::string(labels::rvt_header) + "\r\n");
  EXPECT_EQ(bytes.substr(bytes.find('\n') + 1, 72),
            sci13_6(r.z[0]) + "," + sci13_6(r.aabs[0]) + "," + sci13_6(r.drel[0]) + "," + sci13_6(r.strain[0]) + "," +
                sci13_6(r.stress[0]) + ",\r\n");
  const RvtTable t = parse_rvt_csv(bytes);
  ASSERT_EQ(t.z.size(), r.z.size());
  for (std::size_t i = 0; i < r.z.size(); ++i) {
    EXPECT_EQ(sci13_6(t.strain[i]), sci13_6(r.strain[i]));
    EXPECT_EQ(sci13_6(t.stress[i]), sci13_6(r.stress[i]));
  }
  const RvtSpectraTable s = parse_rvt_spectra_csv(format_rvt_spectra_csv(r));
  ASSERT_EQ(s.period.size(), r.period.size());
  EXPECT_EQ(sci13_6(s.surface.back()), sci13_6(r.surface.back()));
  EXPECT_EQ(sci13_6(s.basetop.front()), sci13_6(r.basetop.front()));
  // Values that are not finite survive the round trip.
  RvtResult odd;
  odd.z = {1};
  odd.aabs = {std::numeric_limits<double>::quiet_NaN()};
  odd.drel = {std::numeric_limits<double>::infinity()};
  odd.strain = {1e-120};
  odd.stress = {-2.5};
  const RvtTable o = parse_rvt_csv(format_rvt_csv(odd));
  EXPECT_TRUE(std::isnan(o.aabs[0]));
  EXPECT_EQ(o.drel[0], odd.drel[0]);
  EXPECT_EQ(o.strain[0], 1e-120);
  EXPECT_EQ(o.stress[0], -2.5);
}

TEST(RvtFiles, ReaderNamesFileLineAndFault) {
  const std::string row = " 0.100000E+01, 0.200000E+01, 0.300000E+01, 0.400000E+01, 0.500000E+01,\r\n";
  const std::string header = std::string(labels::rvt_header) + "\r\n";
  struct Case {
    const char* why;
    std::string bytes;
    const char* message;
  };
  const Case cases[] = {
      {"empty file", "", "rvt.csv, line 1: no header; expected \"z,Aabs,Drel,gmamax,taumax\""},
      {"the spectra file's header", std::string(labels::rvt_spectra_header) + "\r\n" + row,
       "rvt.csv, line 1: bad header (\"T,S_design,S_input,S_basetop,S_surface\"); expected \"z,Aabs,Drel,gmamax,taumax\""},
      {"a word for a number", header + row + " 0.1E+01, 0.2E+01, abc, 0.4E+01, 0.5E+01,\r\n",
       "rvt.csv, line 3: bad real number in value 3 (\"abc\")"},
      {"a short row", header + " 0.1E+01, 0.2E+01,\r\n", "rvt.csv, line 2: expected 5 values, found 2"},
      {"a long row", header + row.substr(0, row.size() - 2) + " 0.6E+01,\r\n", "rvt.csv, line 2: more than 5 values"},
      {"an empty line between rows", header + "\r\n" + row, "rvt.csv, line 2: expected 5 values, found 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    try {
      parse_rvt_csv(c.bytes);
      ADD_FAILURE() << "read";
    } catch (const InputError& e) {
      EXPECT_EQ(e.status, exit_runtime);
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // The last line may lack its line end.
  EXPECT_EQ(parse_rvt_csv(header + row.substr(0, row.size() - 2)).stress, std::vector<double>{5});
}

// The program in a copy of the layered example: the console, both files as
// the library writes them, and the statuses of its faults.
TEST(RvtProgram, RunsInTheSiteFolder) {
  TempDir run;
  for (const char* input : {files::layer, files::spectrum, files::depth})
    fs::copy_file(sourcepath("examples/layered") / input, run.path / input);
  const std::string bin = "'" + rvtbin().string() + "'";
  const testutil::Result r = runcommand(bin, run.path);
  EXPECT_EQ(r.status, exit_done);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("duration        10.00 s\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("peak factor     Vanmarcke (1975)\ncomplex modulus seed\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("surface peak acceleration"), std::string::npos);
  const RvtResult lib = rvt(read_site(run.path.string()));
  EXPECT_EQ(readfile(run.path / files::rvt), format_rvt_csv(lib));
  EXPECT_EQ(readfile(run.path / files::rvt_spectra), format_rvt_spectra_csv(lib));
  for (const fs::directory_entry& e : fs::directory_iterator(run.path))
    EXPECT_NE(e.path().extension(), ".tmp") << e.path();

  const testutil::Result m = runcommand(bin + " --magnitude 6.5 --distance 20 --peak-factor clh --modulus udaka", run.path);
  EXPECT_EQ(m.status, exit_done);
  EXPECT_NE(m.out.find("duration        6.00 s (point source of magnitude 6.5 at 20 km"), std::string::npos) << m.out;
  EXPECT_NE(m.out.find("Cartwright and Longuet-Higgins (1956)\ncomplex modulus udaka\n"), std::string::npos) << m.out;

  struct Bad {
    const char* args;
    const char* err;
  };
  for (const Bad& b : {Bad{" --duration", "vantorik-rvt: --duration needs a value (see vantorik-rvt --help)\n"},
                       Bad{" --duration -3", "vantorik-rvt: --duration: bad value (\"-3\"); expected a duration in seconds above 0 (see vantorik-rvt --help)\n"},
                       Bad{" --duration 10s", "vantorik-rvt: --duration: bad value (\"10s\"); expected a duration in seconds above 0 (see vantorik-rvt --help)\n"},
                       Bad{" --magnitude 6", "vantorik-rvt: --magnitude and --distance go together (see vantorik-rvt --help)\n"},
                       Bad{" --magnitude 6 --distance 1e308", "vantorik-rvt: --distance: bad value (\"1e308\"); expected a distance in km from 0 to 20000 (see vantorik-rvt --help)\n"},
                       Bad{" --peak-factor rice", "vantorik-rvt: --peak-factor: bad value (\"rice\"); expected vanmarcke or clh (see vantorik-rvt --help)\n"},
                       Bad{" extra", "vantorik-rvt: unknown argument \"extra\" (see vantorik-rvt --help)\n"}}) {
    SCOPED_TRACE(b.args);
    const testutil::Result f = runcommand(bin + b.args, run.path);
    EXPECT_EQ(f.status, exit_runtime);
    EXPECT_EQ(f.err, b.err);
  }
  const testutil::Result h = runcommand(bin + " --help", run.path);
  EXPECT_EQ(h.status, exit_done);
  EXPECT_EQ(h.out.rfind("vantorik-rvt - ", 0), 0u);
}

TEST(RvtProgram, InputFaultsGiveTheProgramsStatusesAndTouchNoResult) {
  struct Case {
    const char* why;
    const char* layer;
    const char* spectrum;
    int status;
    const char* out;  // expected in standard output
    const char* err;  // expected in standard error
    const char* args = "";
  };
  const Case cases[] = {
      {"a malformed number", "0,1.8,abc,1,0.05\r\n20,2,400,1,0.02\r\n", "1,0\r\n0.1,6\r\n1,6\r\n", exit_runtime, "",
       "layer.csv"},
      {"an input row outside the site", "0,1.8,200,1,0.05\r\n20,2,400,1,0.02\r\n", "1,5\r\n0.1,6\r\n1,6\r\n",
       exit_check, " inputlayer =           5\n", ""},
      {"a spectrum no motion can match", "0,1.8,200,1,0.05\r\n20,2,400,1,0.02\r\n",
       "1,0\r\n0.1,0.5\r\n0.2,50\r\n0.3,0.5\r\n", exit_done, "", "warning: the motion matches the design spectrum only within"},
      {"a spectrum value the pull-back warns of and no motion can be fitted to", "0,1.8,200,1,0.05\r\n20,2,400,1,0.02\r\n",
       "1,0\r\n0.1,0\r\n1,6\r\n", exit_check, "",
       "vantorik-rvt: S_AG.csv, row 2, acceleration: 0 is not a positive number: the random-vibration analysis fits"},
      {"a damping the complex modulus cannot take", "0,1.8,200,1,0.05\r\n20,2,400,1,0.7\r\n", "1,0\r\n0.1,6\r\n1,6\r\n",
       exit_runtime, "", "vantorik-rvt: layer.csv, row 2, damping ratio: 0.7 is above 0.5, the most the dormieux complex modulus takes",
       " --modulus dormieux"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir run;
    writefile(run.path / files::layer, c.layer);
    writefile(run.path / files::spectrum, c.spectrum);
    writefile(run.path / files::depth, "0\r\n10\r\n");
    const testutil::Result r = runcommand("'" + rvtbin().string() + "'" + c.args, run.path);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(fs::exists(run.path / files::rvt), c.status == exit_done);
  }
}

// A column without damping anywhere is warned about: its peaks follow the
// frequency grid; one damped row is enough to say nothing.
TEST(RvtOutcome, WarnsOfAColumnWithoutDamping) {
  const std::string sag = readfile(sourcepath("examples/uniform/S_AG.csv"));
  const std::string depth = "0\r\n10\r\n";
  const RvtOutcome none = rvt_texts("0,1.8,200,1,0\r\n20,2.0,400,1,0\r\n", sag, depth);
  EXPECT_EQ(none.status, 0);
  EXPECT_NE(none.diagnostic.find("warning: layer.csv: no row has damping"), std::string::npos) << none.diagnostic;
  const RvtOutcome some = rvt_texts("0,1.8,200,1,0\r\n20,2.0,400,1,0.02\r\n", sag, depth);
  EXPECT_EQ(some.diagnostic.find("no row has damping"), std::string::npos) << some.diagnostic;
}

// A column whose numbers fail shows the failure: status 4, the files
// written, and a largest strain of NaN on the console, never 0.
TEST(RvtOutcome, ShowsAFailedStrainAsNotANumber) {
  const std::string sag = readfile(sourcepath("examples/uniform/S_AG.csv"));
  const RvtOutcome o = rvt_texts("0,1.8,1e-30,1,0.05\r\n20,2.0,400,1,0.05\r\n", sag, "0\r\n10\r\n");
  EXPECT_EQ(o.status, exit_nonfinite);
  ASSERT_TRUE(o.rvt_csv.has_value());
  EXPECT_NE(o.rvt_csv->find("NaN"), std::string::npos);
  const std::size_t line = o.console.find("largest shear strain");
  ASSERT_NE(line, std::string::npos) << o.console;
  const std::string text = o.console.substr(line, o.console.find('\n', line) - line);
  EXPECT_NE(text.find(" NaN "), std::string::npos) << text;
  EXPECT_EQ(text.find("0.000000E+00"), std::string::npos) << text;
  EXPECT_NE(o.diagnostic.find("not finite"), std::string::npos) << o.diagnostic;
}
