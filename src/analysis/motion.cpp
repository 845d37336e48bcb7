#include "analysis/motion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantorik {

namespace {

constexpr double initial_peak_factor = 2.5;
constexpr double target_misfit = 0.02;
constexpr int max_corrections = 30;

double lerp(double x0, double x1, double y0, double y1, double x) {
  return y0 + ((x - x0) * (y1 - y0)) / (x1 - x0);
}

// Amplitudes outside the design range [lo, hi) of grid indices continue the
// log-log slope of the two amplitudes at each end of it.
void extend(const Grid& g, std::vector<double>& amp, std::size_t lo, std::size_t hi) {
  const std::size_t n = g.f.size();
  auto slope = [&](std::size_t i, std::size_t j) {
    return std::log(amp[j] / amp[i]) / std::log(g.f[j] / g.f[i]);
  };
  if (hi - lo < 2) {
    for (std::size_t i = 0; i < n; ++i)
      if (i < lo || i >= hi) amp[i] = amp[std::min(std::max(i, lo), hi - 1)];
    return;
  }
  const double low = slope(lo, lo + 1);
  const double high = slope(hi - 2, hi - 1);
  for (std::size_t i = 0; i < lo; ++i) amp[i] = amp[lo] * std::pow(g.f[i] / g.f[lo], low);
  for (std::size_t i = hi; i < n; ++i) amp[i] = amp[hi - 1] * std::pow(g.f[i] / g.f[hi - 1], high);
}

double rmsmisfit(const std::vector<double>& computed, const std::vector<double>& target) {
  double sum = 0;
  for (std::size_t j = 0; j < target.size(); ++j) {
    const double e = computed[j] / target[j] - 1;
    sum += e * e;
  }
  return std::sqrt(sum / static_cast<double>(target.size()));
}

}  // namespace

Grid loggrid(double f1, double f2, double step) {
  const double span = std::log(f2 / f1);
  const std::size_t n = static_cast<std::size_t>(std::ceil(span / step)) + 1;
  Grid g;
  g.f.resize(n);
  for (std::size_t i = 0; i < n; ++i) g.f[i] = f1 * std::exp(span * (static_cast<double>(i) / static_cast<double>(n - 1)));
  g.f[n - 1] = f2;
  g.w0.resize(n);
  g.w1.resize(n);
  g.w2.resize(n);
  g.w4.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double left = i > 0 ? g.f[i] - g.f[i - 1] : 0.0;
    const double right = i + 1 < n ? g.f[i + 1] - g.f[i] : 0.0;
    const double w = left + right;  // twice the trapezoid weight
    const double omega = 2 * std::numbers::pi * g.f[i];
    g.w0[i] = w;
    g.w1[i] = w * omega;
    g.w2[i] = w * omega * omega;
    g.w4[i] = g.w2[i] * omega * omega;
  }
  return g;
}

Moments moments(const Grid& g, const double* amp) {
  Moments m;
  for (std::size_t i = 0; i < g.f.size(); ++i) {
    const double a2 = amp[i] * amp[i];
    m.m0 += g.w0[i] * a2;
    m.m1 += g.w1[i] * a2;
    m.m2 += g.w2[i] * a2;
    m.m4 += g.w4[i] * a2;
  }
  return m;
}

double oscillator(const Grid& g, const std::vector<double>& amp, double f0, double damping, double duration,
                  PeakFactor kind) {
  Moments m;
  const double f02 = f0 * f0;
  const double c = 2 * damping * f0;
  for (std::size_t i = 0; i < g.f.size(); ++i) {
    const double f = g.f[i];
    const double d = f * f - f02;
    const double h2 = (f02 * f02) / (d * d + (c * f) * (c * f));
    const double a2 = (amp[i] * amp[i]) * h2;
    m.m0 += g.w0[i] * a2;
    m.m1 += g.w1[i] * a2;
    m.m2 += g.w2[i] * a2;
    m.m4 += g.w4[i] * a2;
  }
  return expectedpeak(m, duration, kind);
}

Motion compatible(const Design& d, double duration, PeakFactor kind, double step) {
  const std::size_t nt = d.period.size();
  // Target frequencies, increasing.
  std::vector<double> ft(nt), st(nt);
  for (std::size_t j = 0; j < nt; ++j) {
    ft[j] = 1 / d.period[nt - 1 - j];
    st[j] = d.accel[nt - 1 - j];
  }
  const double flo = ft.front();
  const double fhi = ft.back();
  Motion m;
  m.grid = loggrid(flo / 2, fhi * 2, step);
  const Grid& g = m.grid;
  const std::size_t n = g.f.size();
  // The grid points inside the design range: [lo, hi).
  std::size_t lo = 0, hi = n;
  const double slack = 1e-12;
  while (lo < n && g.f[lo] < flo * (1 - slack)) ++lo;
  while (hi > lo && g.f[hi - 1] > fhi * (1 + slack)) --hi;
  if (hi == lo) {  // one design period: the nearest grid point carries it
    lo = static_cast<std::size_t>(std::lower_bound(g.f.begin(), g.f.end(), flo) - g.f.begin());
    hi = lo + 1;
  }
  m.amp.assign(n, 0.0);

  // Initial estimate from the low frequencies up: the oscillator at f takes
  // all the energy below f, and the amplitude at f over its resonance band,
  // f (pi / 4 zeta - 1) wide.
  const double band = std::numbers::pi / (4 * design_damping) - 1;
  // The energy below f: each amplitude so far over its share of the grid,
  // half the step on either side of it.
  double below = 0;
  for (std::size_t i = lo; i < hi; ++i) {
    const double sa = designat(d, 1 / g.f[i]) / initial_peak_factor;
    const double energy = (sa * sa) * duration / 2;
    const double a2 = std::max(energy - below, 1e-3 * energy) / (g.f[i] * band);
    m.amp[i] = std::sqrt(a2);
    if (i + 1 < hi) below += 0.5 * (g.f[i + 1] - g.f[i]) * a2;
    if (i > lo) below += 0.5 * (g.f[i] - g.f[i - 1]) * a2;
  }
  extend(g, m.amp, lo, hi);

  std::vector<double> computed(nt), ratio(nt);
  for (int pass = 0;; ++pass) {
    for (std::size_t j = 0; j < nt; ++j) computed[j] = oscillator(g, m.amp, ft[j], design_damping, duration, kind);
    m.misfit = rmsmisfit(computed, st);
    m.corrections = pass;
    if (m.misfit < target_misfit || pass == max_corrections || !std::isfinite(m.misfit)) break;
    for (std::size_t j = 0; j < nt; ++j) ratio[j] = st[j] / computed[j];
    std::size_t j = 0;
    for (std::size_t i = lo; i < hi; ++i) {
      const double f = g.f[i];
      while (j + 2 < nt && f > ft[j + 1]) ++j;
      double r;
      if (nt == 1 || f <= ft[0]) {
        r = ratio[0];
      } else if (f >= ft[nt - 1]) {
        r = ratio[nt - 1];
      } else {
        r = lerp(std::log(ft[j]), std::log(ft[j + 1]), ratio[j], ratio[j + 1], std::log(f));
      }
      m.amp[i] *= r;
    }
    extend(g, m.amp, lo, hi);
  }
  return m;
}

}  // namespace vantorik
