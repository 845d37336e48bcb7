#include "core/design.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "core/shortest.h"

namespace vantorik::detail {

Design design(const Site& site) {
  Design d;
  d.period.reserve(site.spectrum.size());
  d.accel.reserve(site.spectrum.size());
  for (const SpectrumPoint& p : site.spectrum) {
    d.period.push_back(p.period);
    d.accel.push_back(p.acceleration * site.scale);
  }
  return d;
}

std::string designfault(const Site& site) {
  if (site.spectrum.empty()) return "rvt: the site has no design spectrum";
  // The motion is fitted to the logarithm of the spectrum over the logarithm
  // of the period: a value that is not positive has none.
  const std::string cause = " is not a positive number: the random-vibration analysis fits its motion to a design "
                            "spectrum of positive periods and accelerations";
  auto at = [](std::size_t row, const char* column, double v) {
    return std::string(files::spectrum) + ", row " + std::to_string(row) + ", " + column + ": " + shortest(v);
  };
  const auto good = [](double v) { return v > 0 && std::isfinite(v); };
  if (!good(site.scale)) return at(1, "scale factor", site.scale) + cause;
  const Design d = design(site);
  for (std::size_t j = 0; j < d.period.size(); ++j) {
    // Row 1 holds the scale factor and the input row; the spectrum follows.
    if (!good(d.period[j])) return at(j + 2, "period", d.period[j]) + cause;
    if (!good(site.spectrum[j].acceleration)) return at(j + 2, "acceleration", site.spectrum[j].acceleration) + cause;
    if (!good(d.accel[j]))
      return at(j + 2, "acceleration", site.spectrum[j].acceleration) + " times the scale factor, " +
             shortest(d.accel[j]) + "," + cause;
    if (j > 0 && !(d.period[j] > d.period[j - 1])) return "rvt: the design periods must increase";
  }
  return {};
}

Design fitteddesign(const Site& site) {
  if (const std::string fault = designfault(site); !fault.empty()) throw UsageError(fault);
  return design(site);
}

double designat(const Design& d, double t) {
  const std::size_t n = d.period.size();
  if (std::isnan(t) || n == 0) return std::numeric_limits<double>::quiet_NaN();
  for (std::size_t i = 0; i < n; ++i) {
    if (t <= d.period[i]) {
      if (i == 0) return d.accel[0];
      const double lnt0 = std::log(d.period[i - 1]);
      const double lnt1 = std::log(d.period[i]);
      const double lns0 = std::log(d.accel[i - 1]);
      const double lns1 = std::log(d.accel[i]);
      return std::exp(lns0 + ((std::log(t) - lnt0) * (lns1 - lns0)) / (lnt1 - lnt0));
    }
  }
  return d.accel[n - 1];
}

std::vector<double> spectrumperiods(const std::vector<double>& design, double from, double to, int points) {
  std::vector<double> t = design;
  for (int i = 0; i < points; ++i) {
    const double x = from * std::pow(to / from, i / double(points - 1));
    const bool near = std::any_of(design.begin(), design.end(), [&](double p) { return std::fabs(x / p - 1) < 1e-9; });
    if (!near) t.push_back(x);
  }
  std::sort(t.begin(), t.end());
  return t;
}

std::vector<double> recordperiods(const std::vector<double>& design) {
  constexpr int points = 121;  // 40 a decade from 0.01 to 10 s
  return spectrumperiods(design, 0.01, 10, points);
}

}  // namespace vantorik::detail
