// The soil-column analysis checked against closed forms and against
// independent computations: the frequency search and its bounds, mode shapes,
// modal properties, the pull-back transfer amplitude and the peak response.
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "methods/pullback/frequency.h"
#include "methods/pullback/modal.h"
#include "methods/pullback/modeshape.h"
#include "methods/pullback/pullback.h"
#include "methods/pullback/response.h"
#include "programs/run.h"
#include "core/stop.h"
#include "methods/pullback/site.h"
#include "testutil.h"

using namespace vantorik;

using namespace vantorik::detail;
using testutil::writefile;

namespace {

constexpr double pi = std::numbers::pi;
constexpr double notanumber = std::numeric_limits<double>::quiet_NaN();


bool near_rel(double x, double want, double rel) { return std::fabs(x - want) <= rel * std::fabs(want); }

// The whole analysis up to the pull-back, on input files held in memory.
class SoilColumn : public ::testing::Test {
 protected:
  AnalysisState s;

  void layers(const std::string& csv, std::int32_t nmode) {
    createmodes(s, nmode);
    readlayer(s, memoryinput(files::layer, csv));
  }
  void spectrum(const std::string& csv) { readsag(s, memoryinput(files::spectrum, csv)); }
  void depths(const std::string& csv) { readdepth(s, memoryinput(files::depth, csv)); }
  // Search, shapes and modal properties.
  void analyse() {
    searchfn(s);
    calcphi(s);
    calcmodal(s);
  }
  std::int64_t depthindex(double z) const {
    for (std::int64_t j = 1; j <= s.ndepth; ++j)
      if (s.zo(j) == z) return j;
    ADD_FAILURE() << "no depth point " << z;
    return 1;
  }
};

// One layer of 20 m (vs 200, h 0.05) over a base: tg = 0.4, quarter-wave shape.
const char* uniform = "0,1.8,200,1,0.05\r\n20,2.0,400,1,0.02\r\n";

}  // namespace

// ---------------------------------------------------------------------------
// One uniform layer over a base: every modal quantity has a closed form.

TEST_F(SoilColumn, UniformLayerMatchesQuarterWaveClosedForms) {
  layers(uniform, 3);
  depths("0\r\n3\r\n7.5\r\n12\r\n20\r\n");
  analyse();
  const double h = 20, vs = 200, rho = 1.8;
  ASSERT_EQ(s.tg, 0.4);

  EXPECT_TRUE(near_rel(s.fn(1), 1 / s.tg, 1e-14)) << s.fn(1);
  for (std::int64_t k = 1; k <= 3; ++k) {
    const double n = 2.0 * static_cast<double>(k) - 1;  // 1, 3, 5 quarter waves
    SCOPED_TRACE("mode " + std::to_string(k));
    EXPECT_TRUE(near_rel(s.fn(k), n / s.tg, 1e-13)) << s.fn(k);
    EXPECT_EQ(s.a(1, k), 1.0);
    EXPECT_EQ(s.b(1, k), 0.0);
    EXPECT_NEAR(s.hm(k), 0.05, 1e-15);
    EXPECT_NEAR(s.cd(k), 1.0, 1e-15);
    const double sign = k % 2 ? 1 : -1;
    EXPECT_TRUE(near_rel(s.beta(k), sign * 4 / (n * pi), 1e-12)) << s.beta(k);
    EXPECT_TRUE(near_rel(s.rme(k), 8 / (n * n * pi * pi), 1e-12)) << s.rme(k);

    // The shape cos(n pi z / 2H) and its slope at every depth; zero at the base.
    const double kz = n * pi / (2 * h);
    for (std::int64_t j = 1; j <= s.ndepth; ++j) {
      const double z = s.zo(j);
      EXPECT_NEAR(s.phi(j, k), std::cos(kz * z), 1e-12) << "z " << z;
      EXPECT_NEAR(s.dphi(j, k), -kz * std::sin(kz * z), 1e-12) << "z " << z;
      EXPECT_NEAR(s.gdphi(j, k), -kz * std::sin(kz * z) * rho * vs * vs, 1e-7) << "z " << z;
    }
    EXPECT_NEAR(s.phi(depthindex(20), k), 0.0, 1e-12);
  }
  EXPECT_EQ(s.phi(1, 1), 1.0);
  EXPECT_EQ(s.dphi(1, 1), 0.0);
  // The first mode's damping comes out as exactly 0.05, and its correction
  // factor is then exactly 1 (the reference example prints 0.100000E+01).
  EXPECT_EQ(s.hm(1), 0.05);
  EXPECT_EQ(s.cd(1), 1.0);
}

// ---------------------------------------------------------------------------
// The frequency search.

// A two-layer column whose base-top amplitude has a closed form, checked at
// the roots the search reports: the frequencies are strictly increasing, each
// is a root of ub, and the coefficients are those at that root.
TEST_F(SoilColumn, SearchFindsSuccessiveRootsOfLayeredColumn) {
  layers("0,1.6,100,1,0.03\r\n5,1.9,250,1,0.03\r\n15,2.0,400,1,0.02\r\n", 4);
  searchfn(s);
  const double r1 = s.r(1);
  for (std::int64_t k = 1; k <= 4; ++k) {
    SCOPED_TRACE("mode " + std::to_string(k));
    const double w = twopi * s.fn(k);
    const double t1 = w * 5 / 100, t2 = w * 10 / 250;
    // ub = cos t1 cos t2 - r1 sin t1 sin t2 for two layers over the base.
    const double u = std::cos(t1) * std::cos(t2) - r1 * std::sin(t1) * std::sin(t2);
    EXPECT_NEAR(u, 0.0, 1e-11);
    EXPECT_GT(s.fn(k), s.fn(k - 1) + s.df * 0.999);
    EXPECT_EQ(s.a(1, k), 1.0);
    EXPECT_EQ(s.b(1, k), 0.0);
    EXPECT_NEAR(s.a(3, k), 0.0, 1e-12);
  }
  // ub has the opposite sign past fn(1): a genuine crossing, not a touch.
  const double mid = (s.fn(1) + s.fn(2)) / 2;
  EXPECT_LT(ub(s, mid) * ub(s, s.fn(1) - s.df), 0);
}

// An impedance ratio of 1e20 makes ub so steep that no double frequency
// brings it within the tolerance: the halving stops when the bracket cannot
// be split any more, on the sign change.
TEST_F(SoilColumn, SearchStopsHalvingAtOneUlpBracket) {
  layers("0,1.8,200,1,0.05\r\n10,1.8e-20,200,1,0.05\r\n17,2.0,400,1,0.02\r\n", 1);
  ASSERT_GT(s.r(1), 0.99e20);
  searchfn(s);
  const double f = s.fn(1);
  ASSERT_TRUE(std::isfinite(f) && f > 0);
  const double below = std::nextafter(f, 0.0), above = std::nextafter(f, 1e300);
  const double u = ub(s, f);
  EXPECT_TRUE(ub(s, below) * u <= 0 || u * ub(s, above) <= 0) << f;
  EXPECT_GT(std::fabs(u), 1e-12);  // the tolerance was indeed out of reach
  // The root is that of the first layer alone (sin of its phase ~ 0).
  EXPECT_TRUE(near_rel(f, 200.0 / (2 * 10), 1e-12)) << f;
}

// Profiles for which no natural frequency can be found: the run stops with
// the console message and status 3, without hanging.
TEST_F(SoilColumn, SearchWithoutRootStopsWithMessage) {
  struct Case {
    const char* why;
    const char* layer;
    bool nanvelocity;  // layer 2's velocity replaced by NaN after reading
  };
  const Case cases[] = {
      {"base row only: no layer, tg = 0", "0,2.0,400,1,0.02\r\n", false},
      {"zero velocity in a layer: tg infinite, df 0", "0,1.8,0,1,0.05\r\n10,2.0,400,1,0.02\r\n", false},
      {"NaN velocity below a finite tg: ub is not a number",
       "0,1.8,200,1,0.05\r\n5,1.9,250,1,0.05\r\n10,2.0,400,1,0.02\r\n", true},
      // Two equal layers, the second of negative density: r(1) = -1 and
      // ub = cos^2 + sin^2 = 1 at every frequency, so no sign change ever.
      {"transparent column: 100000 steps", "0,1.8,200,1,0.05\r\n10,-1.8,200,1,0.05\r\n20,2.0,400,1,0.02\r\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    AnalysisState fresh;
    s = std::move(fresh);
    layers(c.layer, 1);
    if (c.nanvelocity) s.vsd(2) = notanumber;
    try {
      searchfn(s);
      ADD_FAILURE() << "search returned fn(1) = " << s.fn(1);
    } catch (const RunStop& stop) {
      EXPECT_EQ(stop.status, 3);
      EXPECT_EQ(stop.message, "");
      ASSERT_TRUE(stop.check);
      EXPECT_EQ(check_console(*stop.check), std::string(text::nofrequency) + "\r\n");
      EXPECT_EQ(checkfailed(*stop.check).text, std::string(text::all[13].utf8) + "\n");
    }
  }
}

// ---------------------------------------------------------------------------
// Mode shapes.

const char* threelayers =
    "0,1.7,150,1,0.03\r\n4,1.6,100,1,0.02\r\n10,1.9,250,0.9,0.04\r\n18,2.1,450,1,0.01\r\n";

TEST_F(SoilColumn, ModeShapeAtSurfaceInterfacesAndRepeats) {
  layers(threelayers, 3);
  // Interfaces 4 and 10 with points just above and below, a repeated depth 7,
  // the top of the base.
  const double eps = 1e-7;
  std::string csv;
  for (double z : {0.0, 4 - eps, 4.0, 4 + eps, 7.0, 10 - eps, 10.0, 10 + eps, 7.0, 18.0}) {
    char line[40];
    std::snprintf(line, sizeof line, "%.17g\r\n", z);
    csv += line;
  }
  depths(csv);
  analyse();
  for (std::int64_t k = 1; k <= 3; ++k) {
    SCOPED_TRACE("mode " + std::to_string(k));
    EXPECT_EQ(s.phi(1, k), 1.0);
    EXPECT_EQ(s.dphi(1, k), 0.0);
    EXPECT_EQ(s.gdphi(1, k), 0.0);
    EXPECT_NEAR(s.phi(10, k), 0.0, 1e-12);  // top of the base
    for (std::int64_t upper : {1, 2}) {
      SCOPED_TRACE("interface below layer " + std::to_string(upper));
      const std::int64_t on = depthindex(s.zt(upper + 1)), above = on - 1, below = on + 1;
      const double g = s.vsd(upper) * s.vsd(upper) * s.rho(upper);
      // Displacement and stress continuous; the slope is the upper layer's,
      // which differs from the lower one's by the ratio of shear moduli.
      EXPECT_NEAR(s.phi(on, k), s.phi(below, k), 1e-6);
      EXPECT_NEAR(s.gdphi(on, k), s.gdphi(below, k), 1e-6 * g);
      EXPECT_NEAR(s.dphi(on, k), s.dphi(above, k), 1e-6);
      EXPECT_NEAR(s.gdphi(on, k), s.dphi(on, k) * g, 1e-9 * g);
    }
    // Equal depths give identical rows.
    EXPECT_EQ(s.phi(5, k), s.phi(9, k));
    EXPECT_EQ(s.dphi(5, k), s.dphi(9, k));
    EXPECT_EQ(s.gdphi(5, k), s.gdphi(9, k));
  }
  double zl = -1;
  std::int64_t il = -1;
  ASSERT_TRUE(localz(s, 10, zl, il));
  EXPECT_EQ(il, 2);
  EXPECT_EQ(zl, 6.0);
  ASSERT_TRUE(localz(s, 10.5, zl, il));
  EXPECT_EQ(il, 3);
  EXPECT_EQ(zl, 0.5);
  EXPECT_FALSE(localz(s, 18.5, zl, il));
}

// ---------------------------------------------------------------------------
// Modal properties.

// Equal damping in every layer gives that damping, whatever the profile; the
// base damping takes no part. The correction factor follows 1.5/(40h+1)+0.5.
TEST_F(SoilColumn, EqualLayerDampingIsModalDamping) {
  struct Case {
    const char* why;
    const char* layer;
    double h;
    double cd;
  };
  const Case cases[] = {
      {"undamped layers on a damped base: hm exactly 0, cd exactly 2",
       "0,1.7,150,1,0\r\n4,1.6,100,1,0\r\n10,1.9,250,0.9,0\r\n18,2.1,450,1,0.3\r\n", 0, 2},
      {"soft over stiff, h 0.05: cd 1", "0,1.7,150,1,0.05\r\n4,1.6,100,1,0.05\r\n10,1.9,250,0.9,0.05\r\n18,2.1,450,1,0\r\n",
       0.05, 1},
      {"stiff crust over soft clay, h 0.03",
       "0,2.0,300,1,0.03\r\n3,1.5,80,1,0.03\r\n12,1.8,200,1,0.03\r\n20,2.0,400,1,0.1\r\n", 0.03,
       1.5 / 2.2 + 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    AnalysisState fresh;
    s = std::move(fresh);
    layers(c.layer, 3);
    depths("0\r\n");
    analyse();
    for (std::int64_t k = 1; k <= 3; ++k) {
      if (c.h == 0) {
        EXPECT_EQ(s.hm(k), 0.0);
        EXPECT_EQ(s.cd(k), 2.0);
      } else {
        EXPECT_NEAR(s.hm(k), c.h, 1e-15);
        EXPECT_NEAR(s.cd(k), c.cd, 1e-15);
      }
    }
  }
}

// The closed-form layer integrals against a numerical integration of the
// computed mode shapes: hm as the strain-energy weighted damping, beta as
// the first over the second mass moment, rme as the effective mass ratio.
TEST_F(SoilColumn, ModalIntegralsAgreeWithQuadratureOfShapes) {
  layers(threelayers, 3);
  // Simpson points: 400 intervals per layer.
  const double tops[] = {0, 4, 10, 18};
  std::string csv;
  std::vector<double> weight;
  std::vector<std::int64_t> layer;
  for (int l = 0; l < 3; ++l) {
    const int n = 400;
    const double hstep = (tops[l + 1] - tops[l]) / n;
    for (int i = 0; i <= n; ++i) {
      char z[40];
      std::snprintf(z, sizeof z, "%.17g\r\n", i == n ? tops[l + 1] : tops[l] + i * hstep);
      csv += z;
      weight.push_back(hstep / 3 * (i == 0 || i == n ? 1 : (i % 2 ? 4 : 2)));
      layer.push_back(l + 1);
    }
  }
  depths(csv);
  ASSERT_EQ(s.ndepth, static_cast<std::int32_t>(weight.size()));
  analyse();
  for (std::int64_t k = 1; k <= 3; ++k) {
    SCOPED_TRACE("mode " + std::to_string(k));
    double eh = 0, e = 0, m1 = 0, m2 = 0;
    for (std::int64_t j = 1; j <= s.ndepth; ++j) {
      // Each layer's points, its top included, use that layer's slope and
      // properties; the top point of a layer holds the slope of the layer above,
      // so take the strain energy from the stress, continuous there.
      const std::int64_t l = layer[j - 1];
      const double w = weight[j - 1];
      const double g = s.vsd(l) * s.vsd(l) * s.rho(l);
      const double tau = s.gdphi(j, k);
      eh += w * s.he(l) * tau * tau / g;
      e += w * tau * tau / g;
      m1 += w * s.rho(l) * s.phi(j, k);
      m2 += w * s.rho(l) * s.phi(j, k) * s.phi(j, k);
    }
    EXPECT_TRUE(near_rel(s.hm(k), eh / e, 1e-9)) << s.hm(k) << " " << eh / e;
    EXPECT_TRUE(near_rel(s.beta(k), m1 / m2, 1e-9)) << s.beta(k) << " " << m1 / m2;
    EXPECT_TRUE(near_rel(s.rme(k), m1 * m1 / m2 / s.msum, 1e-9)) << s.rme(k);
    EXPECT_GT(s.hm(k), 0.02);
    EXPECT_LT(s.hm(k), 0.04);
  }
}

// ---------------------------------------------------------------------------
// Pull-back to the base.

namespace {

// The transfer amplitude from the motion at the top of the base to the
// outcrop motion of row q, by up- and down-going waves in std::complex.
double refxfer(const AnalysisState& s, double t, std::int64_t q) {
  using C = std::complex<double>;
  const std::int64_t n = s.nlayer + 1;
  std::vector<C> v(n + 1), e(n + 1), f(n + 1);
  for (std::int64_t i = 1; i <= n; ++i) v[i] = s.vsd(i) * std::sqrt(C(1, 2 * s.he(i)));
  const double w = 2 * pi / t;
  e[1] = f[1] = 1;
  for (std::int64_t i = 1; i < n; ++i) {
    const C alpha = s.rho(i) * v[i] / (s.rho(i + 1) * v[i + 1]);
    const C ikh = C(0, 1) * w * s.th(i) / v[i];
    e[i + 1] = 0.5 * (1.0 + alpha) * e[i] * std::exp(ikh) + 0.5 * (1.0 - alpha) * f[i] * std::exp(-ikh);
    f[i + 1] = 0.5 * (1.0 - alpha) * e[i] * std::exp(ikh) + 0.5 * (1.0 + alpha) * f[i] * std::exp(-ikh);
  }
  return std::abs(2.0 * e[q] / (e[n] + f[n]));
}

}  // namespace

TEST_F(SoilColumn, TransferAmplitudeOfMatchedUndampedLayer) {
  // Layer and base alike and undamped: the base outcrop and the surface both
  // see 1/|cos(w H/vs)| of the base-top motion.
  layers("0,2.0,300,1,0\r\n30,2.0,300,1,0\r\n", 1);
  const double periods[] = {0.05, 0.13, 0.3, 0.39, 0.41, 0.7, 2.0};  // quarter-wave period 0.4
  for (double t : periods) {
    const double w = 6.28318530717958 / t;
    const double want = 1 / std::fabs(std::cos(w * 30 / 300));
    EXPECT_TRUE(near_rel(xfer2(s, t, 1), want, 1e-11)) << "T " << t << ": " << xfer2(s, t, 1) << " " << want;
    EXPECT_TRUE(near_rel(xfer2(s, t, 2), want, 1e-11)) << "T " << t;
  }
  EXPECT_GT(xfer2(s, 0.4, 1), 1e6);  // not clipped at resonance
}

TEST_F(SoilColumn, TransferAmplitudeMatchesComplexWavePropagation) {
  layers(threelayers, 1);
  for (double t : {0.05, 0.2, 0.45, 0.6, 1.0, 3.0}) {
    for (std::int64_t q : {1, 2, 3, 4}) {
      EXPECT_TRUE(near_rel(xfer2(s, t, q), refxfer(s, t, q), 1e-12)) << "T " << t << " q " << q;
    }
    // At the surface the numerator is 2: the amplitude is 2/|E+F| of the base.
    EXPECT_GT(xfer2(s, t, 1), 0);
  }
}

TEST_F(SoilColumn, TransferAmplitudeOfBaseOnlyIsOne) {
  layers("0,2.0,400,1,0.02\r\n", 1);
  ASSERT_EQ(s.nlayer, 0);
  for (double t : {0.1, 1.0, 10.0}) EXPECT_EQ(xfer2(s, t, 1), 1.0);
}

// calcsdb per input row: inputlayer 0 takes the spectrum at the top of the
// base (absh exactly 1); otherwise the transfer amplitude of that row at the
// natural period divides the corrected spectrum.
TEST_F(SoilColumn, BaseSpectrumForEachInputRow) {
  layers(threelayers, 2);
  depths("0\r\n");
  analyse();
  for (std::int32_t q : {0, 1, 2, 4}) {
    SCOPED_TRACE("inputlayer " + std::to_string(q));
    spectrum("2," + std::to_string(q) + "\r\n0.05,3\r\n1.0,4\r\n2.0,1\r\n");
    calcsdb(s);
    for (std::int64_t k = 1; k <= 2; ++k) {
      const double t = 1 / s.fn(k);
      const double want_h = q == 0 ? 1.0 : refxfer(s, t, q);
      if (q == 0) {
        EXPECT_EQ(s.absh(k), 1.0);
      }
      EXPECT_TRUE(near_rel(s.absh(k), want_h, 1e-12)) << s.absh(k) << " " << want_h;
      ASSERT_TRUE(t > 0.05 && t < 1.0) << t;
      const double sag = 6 * std::pow(t / 0.05, std::log(8.0 / 6) / std::log(1.0 / 0.05));
      EXPECT_TRUE(near_rel(s.s_ag(k), sag, 1e-14));
      const double w = 2 * pi * s.fn(k);
      EXPECT_TRUE(near_rel(s.s_db(k), sag * s.cd(k) / want_h / (w * w), 1e-12));
    }
  }
  // The first mode is near resonance: its outcrop at the base is larger than
  // the base-top motion.
  EXPECT_GT(refxfer(s, 1 / s.fn(1), 4), 1.0);
}

// ---------------------------------------------------------------------------
// Peak response.

TEST_F(SoilColumn, ResponseIsModalPeakForOneModeAndSrssForSeveral) {
  layers(threelayers, 2);
  depths("0\r\n3\r\n9\r\n15\r\n");
  analyse();
  spectrum("1,4\r\n0.1,8\r\n0.64,8\r\n5,1.024\r\n");
  calcsdb(s);

  auto modal = [&](std::int64_t i, std::int64_t k) {
    const double w = twopi * s.fn(k), d = s.s_db(k) * s.beta(k);
    return ResponseRow{s.zo(i), w * w * d * s.phi(i, k), w * d * s.phi(i, k), d * s.phi(i, k), d * s.dphi(i, k),
                       d * s.gdphi(i, k)};
  };
  const ResponseRow two = calcresp(s, 3);
  const ResponseRow m1 = modal(3, 1), m2 = modal(3, 2);
  for (int c = 1; c < 6; ++c) EXPECT_TRUE(near_rel(two[c], std::hypot(m1[c], m2[c]), 1e-14)) << c;

  // One mode: the absolute value of each modal term; the sign of the
  // participation factor does not matter.
  s.nmode = 1;
  for (std::int64_t i = 1; i <= s.ndepth; ++i) {
    const ResponseRow row = calcresp(s, i), m = modal(i, 1);
    EXPECT_EQ(row[0], s.zo(i));
    for (int c = 1; c < 6; ++c) EXPECT_TRUE(near_rel(row[c], std::fabs(m[c]), 1e-15)) << i << " " << c;
    s.beta(1) = -s.beta(1);
    EXPECT_EQ(calcresp(s, i), row);
    s.beta(1) = -s.beta(1);
  }
  EXPECT_EQ(calcresp(s, 1)[4], 0.0);  // no strain at the free surface

  s.nmode = 0;
  EXPECT_EQ(calcresp(s, 2), (ResponseRow{3, 0, 0, 0, 0, 0}));
}

// ---------------------------------------------------------------------------
// Index checks of the state's arrays: active where NDEBUG is not defined (the
// sanitizer build), absent from the normal and release builds.

#ifndef NDEBUG
TEST(StateIndexDeathTest, AnIndexOutsideItsRangeStopsTheProgram) {
  AnalysisState s;
  create(s.fn, 0, 2, "fn");
  create(s.phi, 2, 3, "phi");
  EXPECT_DEATH(s.fn(3) = 1, "");
  EXPECT_DEATH(s.fn(-1) = 1, "");
  EXPECT_DEATH(s.phi(3, 1) = 1, "");
  EXPECT_DEATH(s.phi(1, 0) = 1, "");
  s.fn(0) = s.fn(2) = s.phi(2, 3) = 1;  // the ends themselves are inside
}
#endif
