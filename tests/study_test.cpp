// One realisation of a study: results that are not all finite are its
// failure, a depth below its base is not; the options of a study are checked
// in the words of iterate and rvt.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "vantorik/vantorik.h"

namespace {

// Four layers of 2 m over a base at 8 m, with depths below it.
vantorik::Site column() {
  vantorik::Site s;
  for (int i = 0; i < 4; ++i) s.layers.push_back({2.0 * i, 1.8, 150.0 + 20 * i, 1, 0.03});
  s.layers.push_back({8, 2.1, 600, 1, 0.02});
  s.spectrum = {{0.05, 4}, {0.5, 8}, {3, 2}};
  s.depths = {0, 4, 8, 12};
  return s;
}

TEST(StudyRealisation, ResultsNotFiniteAreAFailure) {
  vantorik::Site site = column();
  site.layers[2].damping = NAN;  // a value the checks let through
  const vantorik::StudyRow row = vantorik::study_realisation(site, {}, {}, 1, 0, {});
  EXPECT_EQ(row.status, vantorik::exit_nonfinite);
  EXPECT_EQ(row.message, "the results hold numbers that are not finite");
  for (double a : row.acceleration) EXPECT_TRUE(std::isnan(a));
}

TEST(StudyRealisation, ADepthBelowTheBaseIsNoFailure) {
  const vantorik::StudyRow row = vantorik::study_realisation(column(), {}, {}, 1, 0, {});
  ASSERT_EQ(row.status, 0) << row.message;
  EXPECT_TRUE(std::isfinite(row.acceleration[2]));
  EXPECT_TRUE(std::isnan(row.acceleration[3]));  // 12 m, below the base at 8 m
}

// An option out of range for a step of the method is refused, in the words
// of the call that runs that step alone; one the method has no step for is
// not looked at.
TEST(StudyOptions, CheckedInTheWordsOfIterateAndRvt) {
  const struct {
    const char* method;  // a study's method, as the Python studies spell it
    std::function<void(vantorik::StudyOptions&)> set;
    const char* words;  // nullptr: accepted
  } cases[] = {
      {"iterate", [](auto& o) { o.eql.ratio = 2; }, "vantorik: the effective-strain ratio must lie in (0, 1]"},
      {"iterate", [](auto& o) { o.eql.max_passes = 0; }, "vantorik: the pass limit must be 1 or more"},
      {"iterate+rvt", [](auto& o) { o.eql.tol = NAN; }, "vantorik: the tolerance must lie in (0, 1)"},
      {"rvt", [](auto& o) { o.rvt.duration = -1; }, "rvt: the duration must be a number above 0"},
      {"eql-rvt", [](auto& o) { o.rvt.duration = NAN; }, "rvt: the duration must be a number above 0"},
      {"iterate+rvt", [](auto& o) { o.rvt.magnitude = 11, o.rvt.distance = 10; },
       "rvt: the magnitude must lie from 1 to 10, not 11"},
      {"analyse", [](auto& o) { o.eql.ratio = 2, o.rvt.duration = -1; }, nullptr},
      {"rvt", [](auto& o) { o.eql.max_passes = 0; }, nullptr},
      {"iterate", [](auto& o) { o.rvt.duration = 0; }, nullptr},
  };
  const vantorik::Site site = column();
  for (const auto& c : cases) {
    vantorik::StudyOptions o = vantorik::study_method(c.method);
    c.set(o);
    if (!c.words) {
      EXPECT_NO_THROW(vantorik::check_study_options(o));
      continue;
    }
    std::string study, alone;
    try {
      vantorik::check_study_options(o);
    } catch (const vantorik::UsageError& e) {
      study = e.what();
    }
    try {
      if (c.words[0] == 'r')
        vantorik::rvt(site, o.rvt);
      else
        vantorik::iterate(site, {}, o.eql);
    } catch (const vantorik::UsageError& e) {
      alone = e.what();
    }
    EXPECT_EQ(study, c.words);
    EXPECT_EQ(alone, c.words);
  }
}

}  // namespace
