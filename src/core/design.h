// The design spectrum as every method reads it, in one type: the pull-back
// at the natural period, the fit of the random-vibration motion, and the
// spectra the programs write and draw.
#pragma once

#include <string>
#include <vector>

#include "vantorik/vantorik.h"

namespace vantorik::detail {

// The damping of the design spectrum's oscillator: the random-vibration
// motion is fitted at it, and every method's spectra are given at it.
inline constexpr double design_damping = 0.05;

// Periods increasing, accelerations scaled by the site's factor.
struct Design {
  std::vector<double> period, accel;
};

// The rows of a site as given, scaled; no check (the pull-back's checks and
// warnings are the reader's).
Design design(const Site& site);

// Why the random-vibration analysis cannot fit a motion to the site's design
// spectrum (the file, row and value named); empty when it can.
std::string designfault(const Site& site);

// The same as design(), refusing what no motion can be fitted to: no row, a
// period or a scaled acceleration that is not a positive number, periods not
// increasing. Throws UsageError with designfault's words.
Design fitteddesign(const Site& site);

// The scaled acceleration at period t: log-log interpolation between the
// rows, the first row's value at or below its period, the last row's above
// its period. NaN for a period that is not a number or a spectrum without
// rows.
double designat(const Design& d, double t);

// The periods of every method's spectra: the design periods and `points`
// periods evenly spaced on a log scale from `from` to `to`, increasing; a
// grid period within a hair of a design period gives way to it. The random-
// vibration analysis spans the design periods' range, a recorded motion a
// fixed range of its own.
std::vector<double> spectrumperiods(const std::vector<double>& design, double from, double to, int points);

// The periods of a recorded motion's spectra, whichever method analyses it,
// for a site of these design periods: 40 a decade from 0.01 to 10 s, with
// the design periods (ts_spectra.csv's; a suite fits its records at them).
std::vector<double> recordperiods(const std::vector<double>& design);

}  // namespace vantorik::detail
