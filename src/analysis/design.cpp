#include "analysis/design.h"

#include <cmath>
#include <limits>
#include <stdexcept>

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

Design fitteddesign(const Site& site) {
  if (site.spectrum.empty()) throw UsageError("rvt: the site has no design spectrum");
  Design d = design(site);
  for (std::size_t j = 0; j < d.period.size(); ++j) {
    const double t = d.period[j], a = d.accel[j];
    if (!(t > 0) || !std::isfinite(t) || !(a > 0) || !std::isfinite(a))
      throw UsageError("rvt: the design spectrum needs positive periods and accelerations");
    if (j > 0 && !(t > d.period[j - 1])) throw UsageError("rvt: the design periods must increase");
  }
  return d;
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

}  // namespace vantorik::detail
