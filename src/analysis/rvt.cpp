#include "analysis/rvt.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "analysis/peak.h"
#include "input/plausible.h"

namespace vantorik {

namespace {

constexpr int spectrum_points = 100;  // logarithmic periods over the design range, beside its own

// Step in ln f: a resonance of the column is about 2 zeta f wide, so a quarter
// of the least damping keeps some eight points across it; never coarser than
// 0.005 (the oscillator's own peak), never finer than 0.0005 (an undamped
// layer still radiates into the base).
double gridstep(const Column& c, const Site& site) {
  double least = 1;
  for (int m = 0; m < c.n; ++m) least = std::min(least, site.layers[m].damping);
  return std::clamp(least / 4, 0.0005, 0.005);
}

Design design(const Site& site) {
  Design d;
  if (site.spectrum.empty()) throw UsageError("rvt: the site has no design spectrum");
  for (const SpectrumPoint& p : site.spectrum) {
    const double a = p.acceleration * site.scale;
    if (!(p.period > 0) || !std::isfinite(p.period) || !(a > 0) || !std::isfinite(a))
      throw UsageError("rvt: the design spectrum needs positive periods and accelerations");
    if (!d.period.empty() && !(p.period > d.period.back()))
      throw UsageError("rvt: the design periods must increase");
    d.period.push_back(p.period);
    d.accel.push_back(a);
  }
  return d;
}

// The design periods and a logarithmic grid over their range, increasing. A
// grid period within a hair of a design period gives way to it.
std::vector<double> spectrumperiods(const Design& d) {
  std::vector<double> t = d.period;
  const double t1 = d.period.front();
  const double t2 = d.period.back();
  for (int i = 1; i + 1 < spectrum_points && t2 > t1; ++i) {
    const double x = t1 * std::pow(t2 / t1, i / double(spectrum_points - 1));
    const bool near = std::any_of(d.period.begin(), d.period.end(),
                                  [&](double p) { return std::fabs(x / p - 1) < 1e-9; });
    if (!near) t.push_back(x);
  }
  std::sort(t.begin(), t.end());
  return t;
}

// The duration the options ask for. Throws UsageError when it is
// not a number above 0, or for a magnitude without a distance.
double rvtduration(const RvtOptions& o) {
  if (o.magnitude.has_value() != o.distance.has_value())
    throw UsageError("rvt: a magnitude needs a distance and a distance a magnitude");
  const double d = o.magnitude ? point_source_duration(*o.magnitude, *o.distance) : o.duration;
  if (!std::isfinite(d) || !(d > 0)) throw UsageError("rvt: the duration must be a number above 0");
  return d;
}

}  // namespace

Motion sitemotion(const Site& site, const Column& c, double duration, PeakFactor kind) {
  return compatible(design(site), duration, kind, gridstep(c, site));
}

RvtResult rvt(const Site& site, const RvtOptions& options) {
  RvtResult r;
  r.duration = rvtduration(options);
  const PeakFactor kind = options.peak_factor;
  r.peak_factor = peakfactorname(kind);
  const Column c = column(site);
  const Design d = design(site);
  if (site.input_row < 0 || site.input_row > c.n + 1) throw UsageError("rvt: input row outside the site");

  const Motion motion = compatible(d, r.duration, kind, gridstep(c, site));
  r.misfit = motion.misfit;
  r.corrections = motion.corrections;
  const Grid& g = motion.grid;
  const std::size_t nf = g.f.size();

  // Fourier amplitudes of every response, frequency by frequency: the input
  // motion times the ratio of the response to the input displacement.
  const std::vector<Point> pts = points(c, site.depths);
  const std::size_t np = pts.size();
  std::vector<double> surface(nf), basetop(nf);
  std::vector<double> acc(np * nf), rel(np * nf), gam(np * nf);
  std::vector<complex> a, b;
  for (std::size_t i = 0; i < nf; ++i) {
    const double omega = 2 * std::numbers::pi * g.f[i];
    waves(c, g.f[i], a, b);
    const complex uin = inputmotion(c, site.input_row, a, b);
    const complex ubase = a[c.n] + b[c.n];
    // Every response is a ratio to the input motion: its magnitude times the
    // input amplitude, once per frequency.
    const double amp = motion.amp[i] / std::abs(uin);
    const double disp = amp / (omega * omega);
    surface[i] = 2 * amp;
    basetop[i] = std::abs(ubase) * amp;
    for (std::size_t p = 0; p < np; ++p) {
      const Wave w = wave(c, pts[p], omega, a, b);
      acc[p * nf + i] = std::abs(w.u) * amp;
      rel[p * nf + i] = std::abs(w.u - ubase) * disp;
      gam[p * nf + i] = std::abs(w.strain) * disp;
    }
  }

  auto peak = [&](const double* amp) {
    return expectedpeak(moments(g, amp), r.duration, kind);
  };
  r.surface_acceleration = peak(surface.data());
  for (std::size_t p = 0; p < np; ++p) {
    const Point& pt = pts[p];
    r.z.push_back(pt.z);
    r.aabs.push_back(peak(&acc[p * nf]));
    r.drel.push_back(peak(&rel[p * nf]));
    r.strain.push_back(peak(&gam[p * nf]));
    r.stress.push_back((c.rho[pt.layer] * (c.v[pt.layer] * c.v[pt.layer])) * r.strain.back());
    r.max_strain = std::max(r.max_strain, r.strain.back());
  }

  for (double t : spectrumperiods(d)) {
    r.period.push_back(t);
    r.design.push_back(designat(d, t));
    r.input.push_back(oscillator(g, motion.amp, 1 / t, design_damping, r.duration, kind));
    r.basetop.push_back(oscillator(g, basetop, 1 / t, design_damping, r.duration, kind));
    r.surface.push_back(oscillator(g, surface, 1 / t, design_damping, r.duration, kind));
  }
  r.warnings = rvtnotes(site, r);
  return r;
}

}  // namespace vantorik
