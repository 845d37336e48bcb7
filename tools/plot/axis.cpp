#include "axis.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "svg.h"

namespace plot {

namespace {

constexpr double biggest = std::numeric_limits<double>::max();

// 1, 2 or 5 times a power of ten, about (hi - lo) / count. A span too small
// for a normal double (a lone subnormal value) gets the least step of 1e-300,
// so the tick arithmetic below never meets zero or a subnormal.
double roundstep(double lo, double hi, int count) {
  const double raw = std::max(hi / count - lo / count, 1e-300);
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  const double norm = raw / mag;
  const double unit = norm <= 1 ? 1 : norm <= 2 ? 2 : norm <= 5 ? 5 : 10;
  return std::min(unit * mag, biggest);
}

std::string fixed(double v, int decimals) {
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  std::string s(buf, res.ptr);
  if (s.find_first_not_of("-0.") == std::string::npos) return "0";
  if (s[0] == '-') s = "−" + s.substr(1);
  return s;
}

// Ticks at k * step inside [lo, hi], labelled with the digits the step needs.
void ticks(Axis& a, double step) {
  const int e = static_cast<int>(std::floor(std::log10(step) + 1e-9));
  a.power = (e <= -3 || e >= 5) ? e : 0;
  const int decimals = std::max(0, -e + a.power);
  const double scale = std::pow(10.0, a.power);
  const double first = std::ceil(a.lo / step - 1e-9);
  for (double k = first; a.ticks.size() < 40; k += 1) {
    const double v = k * step;
    if (!(v <= a.hi + step * 1e-9)) break;
    a.ticks.push_back(std::clamp(v, a.lo, a.hi));
    a.labels.push_back(fixed(k * (step / scale), decimals));
  }
}

}  // namespace

double Axis::fraction(double v) const {
  if (log) return (std::log10(v) - std::log10(lo)) / (std::log10(hi) - std::log10(lo));
  return (v / 2 - lo / 2) / (hi / 2 - lo / 2);
}

Axis linear(std::span<const double> values, int count) {
  double lo = 0, hi = 0;
  for (double v : values) {
    if (!std::isfinite(v)) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // Rounding noise on the far side of zero (a mode shape of -1e-14 at the top
  // of the base) must not add a whole step to the axis.
  const double span = hi / 2 - lo / 2;
  if (lo < 0 && -lo / 2 < span * 1e-9) lo = 0;
  if (hi > 0 && hi / 2 < span * 1e-9) hi = 0;
  if (lo == hi) return range(0, 1, count);
  const double step = roundstep(lo, hi, count);
  Axis a;
  a.lo = std::max(std::floor(lo / step + 1e-9) * step, -biggest);
  a.hi = std::min(std::ceil(hi / step - 1e-9) * step, biggest);
  if (!(a.lo < a.hi)) a.hi = a.lo + step;
  ticks(a, step);
  return a;
}

Axis range(double lo, double hi, int count) {
  Axis a;
  if (!(std::isfinite(lo) && std::isfinite(hi) && lo < hi)) lo = 0, hi = 1;
  // A range too narrow for its ends to be told apart (a subnormal width) is
  // widened about its middle.
  const double least = std::max({1e-300, std::fabs(lo) * 1e-9, std::fabs(hi) * 1e-9});
  if (!(hi / 2 - lo / 2 >= least / 2)) {
    const double middle = lo / 2 + hi / 2;
    lo = middle - least;
    hi = middle + least;
  }
  a.lo = lo;
  a.hi = hi;
  ticks(a, roundstep(lo, hi, count));
  return a;
}

Axis logarithmic(std::span<const double> values) {
  double lo = biggest, hi = 0;
  for (double v : values) {
    if (!(v >= least_log && v <= biggest)) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  if (hi == 0) lo = 1, hi = 10;
  int dlo = static_cast<int>(std::floor(std::log10(lo) + 1e-12));
  int dhi = static_cast<int>(std::ceil(std::log10(hi) - 1e-12));
  // The decades run from 1e-307 (normal) to the largest double, 1.8e308.
  dlo = std::clamp(dlo, -307, 308);
  dhi = std::clamp(dhi, dlo + 1, 309);
  Axis a;
  a.log = true;
  a.lo = std::pow(10.0, dlo);
  a.hi = dhi > 308 ? biggest : std::pow(10.0, dhi);
  // At most about eight labelled decades; minor ticks while decades are few.
  const int every = (dhi - dlo + 7) / 8;
  for (int d = dlo; d <= std::min(dhi, 308); ++d) {
    if ((d - dlo) % every == 0) {
      a.ticks.push_back(std::pow(10.0, d));
      a.labels.push_back(d >= -3 && d <= 4 ? fixed(std::pow(10.0, d), std::max(0, -d)) : "10" + superscript(d));
    }
    if (dhi - dlo > 6 || d == dhi) continue;
    for (int m = 2; m <= 9; ++m) {
      // Over one or two decades, 2 and 5 are labelled too.
      if (dhi - dlo <= 2 && (m == 2 || m == 5) && d >= -3 && d <= 4) {
        a.ticks.push_back(m * std::pow(10.0, d));
        a.labels.push_back(fixed(m * std::pow(10.0, d), std::max(0, -d)));
      } else {
        a.minor.push_back(m * std::pow(10.0, d));
      }
    }
  }
  return a;
}

std::string scaletitle(const Axis& a) { return a.power == 0 ? "" : " (×10" + superscript(a.power) + ")"; }

}  // namespace plot
