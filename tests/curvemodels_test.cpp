// The published curve models against the values their authors print.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "vantorik/vantorik.h"

namespace {

// Darendeli (2001), Tables 10.13 and 10.14: plasticity index 30, OCR 1,
// 0.25 atm, 1 Hz, 10 cycles. Strains printed in percent, damping in percent.
// G/G0 is printed to three decimals and damping to three; the model as
// published (Table 8.12's rounded parameters) reproduces them to within
// one unit of G/G0's last digit and three of damping's (0.003 %).
TEST(Darendeli, PrintedTableValues) {
  const vantorik::DarendeliSoil soil{30, 1, 0.25, 1, 10};
  struct Row {
    double strain_percent, modulus, damping_percent;
  };
  const Row rows[] = {
      {1e-5, 1.000, 1.778},
      {2.2e-3, 0.936, 2.476},
      {1.0, 0.050, 21.542},
  };
  std::vector<double> strains;
  for (const Row& r : rows) strains.push_back(r.strain_percent / 100);
  const auto curve = vantorik::darendeli(soil, strains);
  ASSERT_EQ(curve.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(rows[i].strain_percent);
    EXPECT_NEAR(curve[i].modulus, rows[i].modulus, 0.001);
    EXPECT_NEAR(curve[i].damping * 100, rows[i].damping_percent, 0.003);
  }
  // The reference strain and small-strain damping of the same soil, from
  // eqs. 9.1 and 9.2: 0.0402 % and 1.772 %.
  EXPECT_NEAR(vantorik::darendeli_reference_strain(soil) * 100, 0.0402, 0.00005);
  EXPECT_NEAR(vantorik::darendeli_min_damping(soil) * 100, 1.772, 0.0005);
}

// Both hyperbolic models: G/G0 is one half at the reference strain, and the
// damping falls to the small-strain damping as the strain vanishes.
TEST(CurveModels, ReferenceStrainAndSmallStrainDamping) {
  const vantorik::DarendeliSoil clay{50, 2, 1.5, 5, 20};
  const vantorik::MenqSoil sand{3, 0.8, 2, 10};
  struct Case {
    const char* name;
    std::vector<vantorik::CurvePoint> at_ref, tiny;
    double dmin;
  };
  const double rd = vantorik::darendeli_reference_strain(clay);
  const double rm = vantorik::menq_reference_strain(sand);
  const Case cases[] = {
      {"darendeli", vantorik::darendeli(clay, {rd}), vantorik::darendeli(clay, {1e-9}),
       vantorik::darendeli_min_damping(clay)},
      {"menq", vantorik::menq(sand, {rm}), vantorik::menq(sand, {1e-9}), vantorik::menq_min_damping(sand)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(c.at_ref[0].modulus, 0.5, 1e-12);
    EXPECT_NEAR(c.tiny[0].modulus, 1.0, 1e-4);
    EXPECT_NEAR(c.tiny[0].damping, c.dmin, 1e-6);
    EXPECT_GT(c.at_ref[0].damping, c.dmin);
  }
  // Menq's published trends: a coarser, better-graded sand has less
  // small-strain damping and a smaller reference strain.
  EXPECT_LT(vantorik::menq_min_damping({10, 5, 1, 10}), vantorik::menq_min_damping({1.5, 0.2, 1, 10}));
  EXPECT_LT(vantorik::menq_reference_strain({10, 5, 1, 10}), vantorik::menq_reference_strain({1.5, 0.2, 1, 10}));
}

// The damping of the Masing loop is computed from a difference that cancels
// at small strains: the curves stay ordered down to the smallest strains.
// (At strains of several percent the models' damping turns down again, as
// (G/G0)^0.1 falls faster than the Masing damping grows.)
TEST(CurveModels, MonotoneOverTheStrainRange) {
  const auto strains = vantorik::log_strains(1e-8, 1e-1, 200);
  for (const auto& curve : {vantorik::darendeli({0, 1, 0.1, 1, 10}, strains),
                            vantorik::darendeli({150, 8, 20, 10, 100}, strains),
                            vantorik::menq({1.2, 0.1, 0.05, 10}, strains)}) {
    for (std::size_t i = 1; i < curve.size(); ++i) {
      EXPECT_LT(curve[i].modulus, curve[i - 1].modulus) << i;
      if (strains[i] <= 1e-3) {
        EXPECT_GT(curve[i].damping, curve[i - 1].damping) << i;
      }
    }
  }
}

TEST(CurveModels, ParametersOutOfRange) {
  const std::vector<double> s{1e-4};
  EXPECT_THROW(vantorik::darendeli({-1, 1, 1, 1, 10}, s), vantorik::UsageError);
  EXPECT_THROW(vantorik::darendeli({10, 0.5, 1, 1, 10}, s), vantorik::UsageError);  // OCR below 1
  EXPECT_THROW(vantorik::darendeli({10, 1, 0, 1, 10}, s), vantorik::UsageError);
  EXPECT_THROW(vantorik::darendeli({10, 1, 1, 1, 0.5}, s), vantorik::UsageError);
  EXPECT_THROW(vantorik::darendeli({10, 1, NAN, 1, 10}, s), vantorik::UsageError);
  EXPECT_THROW(vantorik::menq({0.9, 1, 1, 10}, s), vantorik::UsageError);  // Cu below 1
  EXPECT_THROW(vantorik::menq({2, 0, 1, 10}, s), vantorik::UsageError);
  EXPECT_THROW(vantorik::darendeli({10, 1, 1, 1, 10}, {0.0}), vantorik::UsageError);
  EXPECT_THROW(vantorik::log_strains(1e-3, 1e-4, 10), vantorik::UsageError);
}

TEST(CurveModels, LogStrains) {
  const auto s = vantorik::log_strains();
  ASSERT_EQ(s.size(), 50u);
  EXPECT_EQ(s.front(), 1e-6);
  EXPECT_EQ(s.back(), 1e-1);
  EXPECT_NEAR(std::log10(s[1]) - std::log10(s[0]), 5.0 / 49, 1e-12);
}

// Darendeli's spread: exp(-4.23) + sqrt(0.25 / exp(3.62)) = 0.0964 at
// G/G0 = 0.5, exp(-4.23) = 0.0146 at 1; damping: (exp(-5) + exp(-0.25)
// sqrt(D%)) %, 0.0157 % + 0.7788 % at 1 % damping.
TEST(CurveModels, DarendeliSpread) {
  const auto s = vantorik::darendeli_spread({{1e-4, 0.5, 0.01}, {1e-6, 1.0, 0.0}});
  EXPECT_NEAR(s.modulus[0], 0.0964, 0.0001);
  EXPECT_NEAR(s.modulus[1], 0.0146, 0.0001);
  EXPECT_NEAR(s.damping[0] * 100, 0.7855, 0.0001);
  EXPECT_NEAR(s.damping[1] * 100, 0.0067, 0.0001);
}

}  // namespace
