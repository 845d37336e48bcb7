#include "methods/rvt/motion.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/lanes.h"

namespace vantorik::detail {

namespace {

constexpr double initial_peak_factor = 2.5;
// Knots of the correction: no two closer than this in ln f. An oscillator's
// resonance is about 2 zeta wide there; design periods closer than zeta
// cannot be matched apart, so their knots would only make the fit ill-posed.
constexpr double knot_spacing = design_damping;
// A correction changes an amplitude by at most a factor e.
constexpr double largest_step = 1;
// Levenberg-Marquardt damping, relative to the mean diagonal of the normal
// equations: small first, ten times larger after a correction that made the
// match worse, ten times smaller after one that made it better.
constexpr double initial_damping = 1e-3;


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

// The knots of the correction among the design frequencies (increasing): the
// first and the last, and between them each one far enough from the one kept
// before it.
std::vector<double> knots(const std::vector<double>& ft) {
  std::vector<double> k{ft.front()};
  for (std::size_t j = 1; j < ft.size(); ++j) {
    if (std::log(ft[j] / k.back()) >= knot_spacing) {
      k.push_back(ft[j]);
    } else if (j + 1 == ft.size()) {
      if (k.size() > 1) k.back() = ft[j];
      else k.push_back(ft[j]);
    }
  }
  return k;
}

// The correction is piecewise linear in ln f between the knots and held
// beyond the end knots: grid point i takes weight[i] of knot below[i] and the
// rest of the knot above it (a knot past the last when there is one knot).
struct Hats {
  std::size_t count = 0;
  std::vector<std::size_t> below;
  std::vector<double> weight;
};

Hats hats(const Grid& g, const std::vector<double>& knot) {
  Hats h;
  h.count = knot.size();
  const std::size_t n = g.f.size();
  h.below.assign(n, 0);
  h.weight.assign(n, 1.0);
  std::size_t k = 0;
  for (std::size_t i = 0; i < n && h.count > 1; ++i) {
    const double f = g.f[i];
    while (k + 2 < h.count && f > knot[k + 1]) ++k;
    h.below[i] = k;
    if (f <= knot[k]) {
      h.weight[i] = 1;
    } else if (f >= knot[k + 1]) {
      h.weight[i] = 0;
    } else {
      h.weight[i] = std::log(knot[k + 1] / f) / std::log(knot[k + 1] / knot[k]);
    }
  }
  return h;
}

// The spectral accelerations at the design frequencies and the Jacobian of
// their logs against the knots' log-amplitude corrections (row j, column k):
// the rms through m0 and the peak factor through all four moments.
struct Response {
  std::vector<double> sa;
  std::vector<double> jacobian;
};

// Two design periods side by side, one in each lane of the same operations
// as one period alone (see oscillatorpair).

void respond(const Grid& g, const std::vector<double>& amp, const std::vector<double>& ft, const Hats& h,
             double duration, PeakFactor kind, Response& r) {
  const std::size_t nt = ft.size();
  const std::size_t nk = h.count;
  r.sa.resize(nt);
  r.jacobian.assign(nt * nk, 0.0);
  // Each moment's share per knot (one spare column for a single knot).
  std::vector<twolanes> share(4 * (nk + 1));
  const std::size_t n = g.f.size();
  for (std::size_t j = 0; j < nt; j += 2) {
    // An odd last period takes both lanes.
    const std::size_t j2 = std::min(j + 1, nt - 1);
    std::fill(share.begin(), share.end(), twolanes{0, 0});
    twolanes* s0 = share.data();
    twolanes* s1 = s0 + (nk + 1);
    twolanes* s2 = s1 + (nk + 1);
    twolanes* s4 = s2 + (nk + 1);
    twolanes m0 = {0, 0}, m1 = {0, 0}, m2 = {0, 0}, m4 = {0, 0};
    const twolanes f0 = {ft[j], ft[j2]};
    const twolanes f02 = f0 * f0;
    const twolanes c = 2 * design_damping * f0;
    for (std::size_t i = 0; i < n; ++i) {
      // As oscillator() sums them, so that the fit's misfit is the result's.
      const double f = g.f[i];
      const twolanes fi = {f, f};
      const twolanes d = fi * fi - f02;
      const twolanes cf = c * fi;
      const twolanes h2 = (f02 * f02) / (d * d + cf * cf);
      const twolanes a2 = (amp[i] * amp[i]) * h2;
      const twolanes e0 = g.w0[i] * a2, e1 = g.w1[i] * a2, e2 = g.w2[i] * a2, e4 = g.w4[i] * a2;
      m0 += e0;
      m1 += e1;
      m2 += e2;
      m4 += e4;
      const std::size_t k = h.below[i];
      const double w = h.weight[i];
      s0[k] += w * e0;
      s0[k + 1] += e0 - w * e0;
      s1[k] += w * e1;
      s1[k + 1] += e1 - w * e1;
      s2[k] += w * e2;
      s2[k + 1] += e2 - w * e2;
      s4[k] += w * e4;
      s4[k + 1] += e4 - w * e4;
    }
    for (int l = 0; l < 2 && j + static_cast<std::size_t>(l) < nt; ++l) {
      const std::size_t jj = j + static_cast<std::size_t>(l);
      const Moments m{m0[l], m1[l], m2[l], m4[l]};
      const PeakSlope p = peakslope(m, duration, kind);
      r.sa[jj] = m.m0 > 0 ? p.factor * std::sqrt(m.m0 / duration) : expectedpeak(m, duration, kind);
      // A knot's correction x scales the squared amplitudes it reaches by
      // e^(2x): d ln m_q / dx = 2 share_q / m_q, and ln SA = ln pf + ln m0 / 2.
      const double c0 = (1 + 2 * p.m0) / m.m0;
      const double c1 = m.m1 > 0 ? 2 * p.m1 / m.m1 : 0.0;
      const double c2 = m.m2 > 0 ? 2 * p.m2 / m.m2 : 0.0;
      const double c4 = m.m4 > 0 ? 2 * p.m4 / m.m4 : 0.0;
      double* row = &r.jacobian[jj * nk];
      for (std::size_t k = 0; k < nk; ++k) row[k] = c0 * s0[k][l] + c1 * s1[k][l] + c2 * s2[k][l] + c4 * s4[k][l];
    }
  }
}

// Solves (a + damping * mean diagonal) x = b for a symmetric positive
// semi-definite a by Cholesky; false when that fails.
bool dampedsolve(std::vector<double> a, std::vector<double>& b, std::size_t n, double damping) {
  double trace = 0;
  for (std::size_t i = 0; i < n; ++i) trace += a[i * n + i];
  const double add = damping * trace / static_cast<double>(n);
  for (std::size_t i = 0; i < n; ++i) a[i * n + i] += add;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j <= i; ++j) {
      double sum = a[i * n + j];
      for (std::size_t k = 0; k < j; ++k) sum -= a[i * n + k] * a[j * n + k];
      if (i == j) {
        if (!(sum > 0) || !std::isfinite(sum)) return false;
        a[i * n + i] = std::sqrt(sum);
      } else {
        a[i * n + j] = sum / a[j * n + j];
      }
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    double sum = b[i];
    for (std::size_t k = 0; k < i; ++k) sum -= a[i * n + k] * b[k];
    b[i] = sum / a[i * n + i];
  }
  for (std::size_t i = n; i-- > 0;) {
    double sum = b[i];
    for (std::size_t k = i + 1; k < n; ++k) sum -= a[k * n + i] * b[k];
    b[i] = sum / a[i * n + i];
  }
  return std::all_of(b.begin(), b.end(), [](double x) { return std::isfinite(x); });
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

namespace {

// Two oscillators side by side, one in each lane: each lane does the
// operations of the one-oscillator sum in the same order, so its moments are
// those bits, and a grid point is read once for the two.

template <class V, std::size_t S>
[[gnu::always_inline]] inline void oscillatorlanes(const Grid& g, const double* const* amp, const V& f0, double damping,
                                                   Moments (&out)[4][4]) {
  constexpr std::size_t w = sizeof(V) / sizeof(double);
  const V f02 = f0 * f0;
  const V c = 2 * damping * f0;
  const V top = f02 * f02;
  V m0[S] = {}, m1[S] = {}, m2[S] = {}, m4[S] = {};
  const std::size_t n = g.f.size();
  const double* const f = g.f.data();
  const double* const w0 = g.w0.data();
  const double* const w1 = g.w1.data();
  const double* const w2 = g.w2.data();
  const double* const w4 = g.w4.data();
  for (std::size_t i = 0; i < n; ++i) {
    V fi;
    for (std::size_t l = 0; l < w; ++l) fi[l] = f[i];
    const V d = fi * fi - f02;
    const V cf = c * fi;
    const V h2 = top / (d * d + cf * cf);
    for (std::size_t s = 0; s < S; ++s) {
      const double a = amp[s][i];
      const V a2 = (a * a) * h2;
      m0[s] += w0[i] * a2;
      m1[s] += w1[i] * a2;
      m2[s] += w2[i] * a2;
      m4[s] += w4[i] * a2;
    }
  }
  for (std::size_t s = 0; s < S; ++s)
    for (std::size_t l = 0; l < w; ++l) out[l][s] = {m0[s][l], m1[s][l], m2[s][l], m4[s][l]};
}

// Two lanes on every processor, four where it has AVX (chosen at run time).
template <std::size_t S>
void oscillatornarrow(const Grid& g, const double* const* amp, const double* f0, double damping,
                      Moments (&out)[4][4]) {
  oscillatorlanes<twolanes, S>(g, amp, twolanes{f0[0], f0[1]}, damping, out);
}
#ifdef VANTORIK_FOUR_LANES
template <std::size_t S>
__attribute__((target("avx"))) void oscillatorwide(const Grid& g, const double* const* amp, const double* f0,
                                                   double damping, Moments (&out)[4][4]) {
  oscillatorlanes<fourlanes, S>(g, amp, fourlanes{f0[0], f0[1], f0[2], f0[3]}, damping, out);
}
#else
template <std::size_t S>
void oscillatorwide(const Grid& g, const double* const* amp, const double* f0, double damping, Moments (&out)[4][4]) {
  oscillatornarrow<S>(g, amp, f0, damping, out);
}
#endif
std::size_t oscillatorwidth() { return fourlanes_here() ? 4 : 2; }

template <std::size_t S>
void oscillatorgroup(const Grid& g, const double* const* amp, const double* f0, double damping,
                     Moments (&out)[4][4], bool wide) {
  if (wide)
    oscillatorwide<S>(g, amp, f0, damping, out);
  else
    oscillatornarrow<S>(g, amp, f0, damping, out);
}

}  // namespace

void oscillators(const Grid& g, const double* const* amp, std::size_t motions, const double* f0, std::size_t count,
                 double damping, double duration, PeakFactor kind, double* out) {
  constexpr std::size_t most = 4;
  for (std::size_t first = 0; first < motions; first += most) {
    const std::size_t group = std::min(most, motions - first);
    const double* const* a = amp + first;
    const std::size_t w = oscillatorwidth();
    for (std::size_t k = 0; k < count; k += w) {
      // The lanes past the last oscillator repeat it.
      double lanef0[4];
      for (std::size_t l = 0; l < w; ++l) lanef0[l] = f0[std::min(k + l, count - 1)];
      Moments m[4][most];
      switch (group) {
        case 1: oscillatorgroup<1>(g, a, lanef0, damping, m, w == 4); break;
        case 2: oscillatorgroup<2>(g, a, lanef0, damping, m, w == 4); break;
        case 3: oscillatorgroup<3>(g, a, lanef0, damping, m, w == 4); break;
        default: oscillatorgroup<4>(g, a, lanef0, damping, m, w == 4); break;
      }
      for (std::size_t l = 0; l < w && k + l < count; ++l)
        for (std::size_t s = 0; s < group; ++s) out[(k + l) * motions + first + s] = expectedpeak(m[l][s], duration, kind);
    }
  }
}
void oscillators(const Grid& g, const double* const* amp, std::size_t motions, double f0, double damping,
                 double duration, PeakFactor kind, double* out) {
  oscillators(g, amp, motions, &f0, 1, damping, duration, kind, out);
}

Motion compatible(const Design& d, double duration, PeakFactor kind, double step, int corrections) {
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

  // Corrections of the log amplitudes, piecewise linear between knots at the
  // design frequencies, by damped Gauss-Newton steps on the logs of the
  // spectral accelerations. A plain ratio of target to computed acceleration
  // falls short where an oscillator feels more than the amplitudes near its
  // own frequency: at the shortest period it responds to nearly every lower
  // frequency alike, and its peak factor falls with the energy taken away,
  // so each ratio closed only a fifth of the gap there.
  const Hats h = hats(g, knots(ft));
  const std::size_t nk = h.count;
  Response r;
  std::vector<double> bestamp, normal(nk * nk), gradient(nk), x(nk), lnratio(nt);
  double damping = initial_damping;
  double largest = std::numeric_limits<double>::infinity();
  int stalled = 0;
  for (int made = 0;; ++made) {
    interruption_point();
    respond(g, m.amp, ft, h, duration, kind, r);
    double sum = 0, worst = 0, at = d.period.front();
    for (std::size_t j = 0; j < nt; ++j) {
      const double e = r.sa[j] / st[j] - 1;
      sum += e * e;
      if (!(std::fabs(e) <= worst)) {
        worst = std::fabs(e);
        at = 1 / ft[j];
      }
    }
    const double rms = std::sqrt(sum / static_cast<double>(nt));
    m.trail.push_back(rms);
    if (made == 0 || rms < m.misfit) {
      // The best so far: the next correction starts from it.
      bestamp = m.amp;
      m.misfit = rms;
      m.misfit_max = worst;
      m.misfit_period = at;
      m.corrections = made;
      if (made > 0) damping = std::max(damping / 10, 1e-12);
      for (std::size_t j = 0; j < nt; ++j) lnratio[j] = std::log(st[j] / r.sa[j]);
      std::fill(normal.begin(), normal.end(), 0.0);
      std::fill(gradient.begin(), gradient.end(), 0.0);
      for (std::size_t j = 0; j < nt; ++j) {
        const double* row = &r.jacobian[j * nk];
        for (std::size_t a = 0; a < nk; ++a) {
          gradient[a] += row[a] * lnratio[j];
          for (std::size_t b = 0; b <= a; ++b) normal[a * nk + b] += row[a] * row[b];
        }
      }
      for (std::size_t a = 0; a < nk; ++a)
        for (std::size_t b = a + 1; b < nk; ++b) normal[a * nk + b] = normal[b * nk + a];
    } else {
      damping *= 10;
    }
    if (worst < largest) {
      largest = worst;
      stalled = 0;
    } else {
      ++stalled;
    }
    if (!std::isfinite(m.misfit) || (m.misfit < fit_target && m.misfit_max < fit_target_largest) || made >= corrections || stalled >= fit_patience) break;
    x = gradient;
    if (!dampedsolve(normal, x, nk, damping)) break;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t k = h.below[i];
      const double w = h.weight[i];
      const double up = k + 1 < nk ? x[k + 1] : 0.0;
      const double lnr = w * std::clamp(x[k], -largest_step, largest_step) +
                         (1 - w) * std::clamp(up, -largest_step, largest_step);
      m.amp[i] = bestamp[i] * std::exp(lnr);
    }
  }
  m.amp = std::move(bestamp);
  return m;
}

}  // namespace vantorik::detail