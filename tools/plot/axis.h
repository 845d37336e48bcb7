// Axes and their ticks. Every axis has a finite, increasing range and a
// bounded number of ticks, whatever the values: none, all zero, a lone
// subnormal, or spanning the whole double range.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace plot {

struct Axis {
  double lo = 0, hi = 1;  // the range drawn; lo < hi, both finite
  bool log = false;       // lo and hi are then positive, ticks at powers of ten
  std::vector<double> ticks;        // labelled ticks, inside [lo, hi]
  std::vector<std::string> labels;  // one per tick
  std::vector<double> minor;        // unlabelled ticks (log axes)
  int power = 0;                    // linear labels show value / 10^power

  // Where v falls from 0 (lo) to 1 (hi); outside for values beyond the range.
  double fraction(double v) const;
};

// A linear axis that holds 0 and every finite value, widened to round steps,
// with about `count` steps.
Axis linear(std::span<const double> values, int count);

// A linear axis from lo to exactly hi (a depth from the surface to the top of
// the base, a frequency band), ticks at round values inside it.
Axis range(double lo, double hi, int count);

// The least value a logarithmic axis shows: below it lie only subnormals and
// the last normal decades, which would stretch the axis over 600 decades.
inline constexpr double least_log = 1e-300;

// A logarithmic axis over whole decades holding every finite value from
// least_log up.
Axis logarithmic(std::span<const double> values);

// " (×10⁻⁴)" for an axis whose labels are scaled, "" otherwise.
std::string scaletitle(const Axis& a);

}  // namespace plot
