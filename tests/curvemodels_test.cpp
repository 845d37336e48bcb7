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

// Values no curve has are refused, naming the point: once G/G0 = 2 took the
// floor of eq. 9.11 and NaN went through as a deviation.
TEST(CurveModels, DarendeliSpreadRefusesValuesNoCurveHas) {
  const struct {
    double modulus, damping;
    const char* why;
  } cases[] = {
      {NAN, 0.01, "no G/G0"},   {2, 0.01, "G/G0 above 1"},  {-0.1, 0.01, "a negative G/G0"},
      {0.5, NAN, "no damping"}, {0.5, -0.01, "a negative damping"}, {0.5, 5, "a damping in percent"},
  };
  for (const auto& c : cases)
    EXPECT_THROW(vantorik::darendeli_spread({{1e-4, 0.9, 0.01}, {1e-3, c.modulus, c.damping}}), vantorik::UsageError)
        << c.why;
  EXPECT_NO_THROW(vantorik::darendeli_spread({{1e-4, 1, 0}, {1e-1, 0, 0.3}}));  // the ends of the ranges
}

namespace tables {

using Model = std::vector<vantorik::CurvePoint> (*)(const std::vector<double>&);

std::vector<vantorik::CurvePoint> seed_mean(const std::vector<double>& s) { return vantorik::seed_idriss_sand("mean", s); }
std::vector<vantorik::CurvePoint> seed_upper(const std::vector<double>& s) { return vantorik::seed_idriss_sand("upper", s); }
std::vector<vantorik::CurvePoint> vd0(const std::vector<double>& s) { return vantorik::vucetic_dobry(0, s); }
std::vector<vantorik::CurvePoint> vd30(const std::vector<double>& s) { return vantorik::vucetic_dobry(30, s); }
std::vector<vantorik::CurvePoint> vd40(const std::vector<double>& s) { return vantorik::vucetic_dobry(40, s); }
std::vector<vantorik::CurvePoint> vd200(const std::vector<double>& s) { return vantorik::vucetic_dobry(200, s); }
std::vector<vantorik::CurvePoint> idriss_clay(const std::vector<double>& s) { return vantorik::idriss_1990("clay", s); }
std::vector<vantorik::CurvePoint> idriss_sand(const std::vector<double>& s) { return vantorik::idriss_1990("sand", s); }
std::vector<vantorik::CurvePoint> epri10(const std::vector<double>& s) { return vantorik::epri_plasticity(10, s); }
std::vector<vantorik::CurvePoint> epri20(const std::vector<double>& s) { return vantorik::epri_plasticity(20, s); }
std::vector<vantorik::CurvePoint> epri70(const std::vector<double>& s) { return vantorik::epri_plasticity(70, s); }
std::vector<vantorik::CurvePoint> epri_3m(const std::vector<double>& s) { return vantorik::epri_depth(3, s); }
std::vector<vantorik::CurvePoint> epri_20m(const std::vector<double>& s) { return vantorik::epri_depth(20, s); }
std::vector<vantorik::CurvePoint> epri_200m(const std::vector<double>& s) { return vantorik::epri_depth(200, s); }

// Each published set at some of its printed points (strain and damping in
// percent, as printed), and what lies between and beyond them.
TEST(CurveTables, PrintedPointsBetweenAndBeyond) {
  struct Case {
    const char* why;
    Model model;
    double strain_percent, modulus, damping_percent;
  };
  const double mid9 = std::sqrt(1e-2 * 3.16e-2);  // halfway in log strain between two printed strains
  const Case cases[] = {
      {"Seed-Idriss mean: mean G/G0 and mean damping", seed_mean, 1e-2, 0.74, 5.50},
      {"Seed-Idriss upper: upper G/G0 with the lower damping", seed_upper, 1e-1, 0.36, 10.00},
      {"Seed-Idriss upper at its first strain", seed_upper, 1e-4, 1.00, 0.50},
      {"Vucetic-Dobry PI 0 at its last strain", vd0, 1, 0.03, 24.00},
      {"Vucetic-Dobry PI 30", vd30, 3.16e-2, 0.75, 5.90},
      {"Vucetic-Dobry PI 200", vd200, 1e-3, 1.00, 1.10},
      {"Idriss clay", idriss_clay, 3.162e-1, 0.429, 15.740},
      {"Idriss sand takes the same damping row", idriss_sand, 3.162e-1, 0.176, 15.740},
      {"Idriss clay at 10 %, beyond the other sets", idriss_clay, 10, 0.238, 21.000},
      {"EPRI PI 10", epri10, 5.623e-3, 0.839, 2.890},
      {"EPRI PI 70 at its last strain", epri70, 1, 0.299, 13.704},
      {"EPRI 0-20 ft (3 m)", epri_3m, 1e-4, 1.000, 1.429},
      {"EPRI 50-120 ft (20 m)", epri_20m, 3.162e-2, 0.691, 5.493},
      {"EPRI 500-1000 ft (200 m)", epri_200m, 1.778e-1, 0.532, 7.617},
      {"halfway in log strain: the means of the neighbours", vd30, mid9, (0.90 + 0.75) / 2, (3.80 + 5.90) / 2},
      {"Vucetic-Dobry PI 40, halfway between 30 and 50", vd40, 1e-1, (0.53 + 0.67) / 2, (8.80 + 6.20) / 2},
      {"EPRI PI 20, halfway between 10 and 30", epri20, 1e-1, (0.244 + 0.409) / 2, (13.339 + 10.295) / 2},
      {"below the table: its first values", vd0, 1e-6, 1.00, 1.00},
      {"above the table: its last values", seed_mean, 5, 0.06, 24.60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const auto curve = c.model({c.strain_percent / 100});
    ASSERT_EQ(curve.size(), 1u);
    EXPECT_EQ(curve[0].strain, c.strain_percent / 100);
    EXPECT_NEAR(curve[0].modulus, c.modulus, 1e-12);
    EXPECT_NEAR(curve[0].damping * 100, c.damping_percent, 1e-11);
  }
}

// Idriss (1990) at every strain it prints. Its half decades are printed to
// four figures (3.162e-4 %, not Seed and Idriss's 3.16e-4 %): read there, the
// curve must give the printed G/G0 and damping, not values a little along the
// next segment (1.4607 % for 1.460 %). The rows as printed (strain and damping
// in percent), as Strata's curve library carries them (arkottke/strata,
// source/NonlinearPropertyLibrary.cpp, "Idriss (1990), Clay" and "Sand").
TEST(CurveTables, IdrissAtEveryPrintedStrain) {
  const double strain[] = {1e-4, 3.162e-4, 1e-3, 3.162e-3, 1e-2, 3.162e-2, 1e-1, 3.162e-1, 1, 3.162, 10};
  const double clay[] = {1.000, 1.000, 1.000, 0.979, 0.941, 0.839, 0.656, 0.429, 0.238, 0.238, 0.238};
  const double sand[] = {1.000, 1.000, 0.990, 0.955, 0.850, 0.628, 0.370, 0.176, 0.080, 0.080, 0.080};
  const double damping[] = {0.240, 0.440, 0.800, 1.460, 2.800, 5.310, 9.800, 15.740, 21.000, 21.000, 21.000};
  struct Case {
    const char* why;
    Model model;
    const double* modulus;
  };
  const Case cases[] = {{"clay", idriss_clay, clay}, {"sand: the same damping row", idriss_sand, sand}};
  std::vector<double> fractions;
  for (double s : strain) fractions.push_back(s / 100);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const auto curve = c.model(fractions);
    ASSERT_EQ(curve.size(), std::size(strain));
    for (std::size_t i = 0; i < curve.size(); ++i) {
      SCOPED_TRACE("strain " + std::to_string(strain[i]) + " %");
      EXPECT_NEAR(curve[i].modulus, c.modulus[i], 1e-12);
      EXPECT_NEAR(curve[i].damping * 100, damping[i], 1e-11);
    }
  }
}

// EPRI's depth ranges in metres: a depth on a bound takes the shallower range.
TEST(CurveTables, EpriDepthRanges) {
  struct Case {
    double depth;
    int range;
    const char* label;
  };
  const Case cases[] = {{0, 0, "0-20 ft"},       {6.096, 0, "0-20 ft"},       {6.1, 1, "20-50 ft"},
                        {40, 3, "120-250 ft"},   {152.5, 5, "500-1000 ft"},   {304.8, 5, "500-1000 ft"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    EXPECT_EQ(vantorik::epri_depth_range(c.depth), c.range);
    EXPECT_EQ(vantorik::epri_depth_label(c.range), c.label);
  }
}

// A parameter outside the published curves, or a choice the source does not
// carry, is refused by name.
TEST(CurveTables, RefusedParameters) {
  const std::vector<double> s{1e-4};
  struct Case {
    std::vector<vantorik::CurvePoint> (*call)(const std::vector<double>&);
    const char* message;
  };
  const Case cases[] = {
      {[](const std::vector<double>& x) { return vantorik::vucetic_dobry(201, x); },
       "vantorik: Vucetic-Dobry plasticity index 201 is outside [0, 200]"},
      {[](const std::vector<double>& x) { return vantorik::vucetic_dobry(NAN, x); },
       "vantorik: Vucetic-Dobry plasticity index nan is outside [0, 200]"},
      {[](const std::vector<double>& x) { return vantorik::epri_plasticity(5, x); },
       "vantorik: EPRI plasticity index 5 is outside [10, 70]"},
      {[](const std::vector<double>& x) { return vantorik::epri_depth(305, x); },
       "vantorik: EPRI depth (m) 305 is outside [0, 304.8]"},
      {[](const std::vector<double>& x) { return vantorik::seed_idriss_sand("lower", x); },
       "vantorik: Seed-Idriss sand range \"lower\" is not carried: the report has no lower G/G0 and no upper damping "
       "(mean or upper)"},
      {[](const std::vector<double>& x) { return vantorik::seed_idriss_sand("median", x); },
       "vantorik: Seed-Idriss sand range \"median\" is not known (mean or upper)"},
      {[](const std::vector<double>& x) { return vantorik::idriss_1990("silt", x); },
       "vantorik: Idriss (1990) soil \"silt\" is not known (clay or sand)"},
      {[](const std::vector<double>&) { return vantorik::idriss_1990("clay", {0.0}); },
       "vantorik: a curve strain must be a positive number"},
  };
  for (const Case& c : cases) {
    try {
      c.call(s);
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const vantorik::UsageError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

}  // namespace tables

}  // namespace
