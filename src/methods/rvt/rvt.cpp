#include "methods/rvt/rvt.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>
#include <stdexcept>

#include "core/accuracy.h"
#include "core/lanes.h"
#include "methods/rvt/peak.h"
#include "input/plausible.h"

namespace vantorik {

using namespace detail;

namespace detail {

namespace {

constexpr int spectrum_points = 100;  // logarithmic periods over the design range, beside its own

// Adds grid point i of a motion of squared Fourier amplitude a2 to its
// moments, as moments() adds it.
inline void addmoments(const Grid& g, std::size_t i, double a2, Moments& m) {
  m.m0 += g.w0[i] * a2;
  m.m1 += g.w1[i] * a2;
  m.m2 += g.w2[i] * a2;
  m.m4 += g.w4[i] * a2;
}

// Step in ln f: a resonance of the column is about 2 zeta f wide, so a quarter
// of the least damping keeps some eight points across it; never coarser than
// 0.005 (the oscillator's own peak), never finer than 0.0005 (an undamped
// layer still radiates into the base).
double gridstep(const Site& site) {
  double least = 1;
  for (std::size_t m = 0; m + 1 < site.layers.size(); ++m) least = std::min(least, site.layers[m].damping);
  return std::clamp(least / 4, 0.0005, 0.005) / accuracy.finer;
}

void checkinputrow(const Site& site, const Column& c) {
  if (site.input_row < 0 || site.input_row > c.n + 1) throw UsageError("rvt: input row outside the site");
}

// The strains of w depths side by side, depth l in lane l: each lane sums
// its moments over the grid in the order of the one-depth loop, with its
// operations, so the same bits. At frequency i a depth's waves are at
// a[l] + i * rows, its exponentials at plus[l] + i * layers (its layer's
// halves for a middle, its own else). Scaled: some power of two is not 0.
struct StrainLanes {
  const Grid* g;
  std::size_t nf, rows, layers;
  const int* inexp;
  const double *omegas, *disps;
  const complex *a[4], *b[4], *plus[4], *minus[4];
  const int *e[4], *exponent[4];
  complex slope[4];
  Moments* out[4];
};

// The waves going up and down at w depths at one frequency, lane l's those
// of depth l: its row's waves (a, b at r) times its exponentials (plus,
// minus at h), with the one-depth loop's operations; and the strain of
// their difference, i k (up - down) times the displacement's factor.
template <class V>
struct WaveLanes {
  V upre, upim, dnre, dnim;
};
template <class V>
[[gnu::always_inline]] inline WaveLanes<V> wavelanes(const complex* const a[], const complex* const b[],
                                                     const complex* const p[], const complex* const n[],
                                                     std::size_t r, std::size_t h) {
  constexpr std::size_t w = sizeof(V) / sizeof(double);
  V are, aim, bre, bim, pre, pim, qre, qim;
  for (std::size_t l = 0; l < w; ++l) {
    are[l] = a[l][r].real(), aim[l] = a[l][r].imag(), bre[l] = b[l][r].real(), bim[l] = b[l][r].imag();
    pre[l] = p[l][h].real(), pim[l] = p[l][h].imag(), qre[l] = n[l][h].real(), qim[l] = n[l][h].imag();
  }
  return {are * pre - aim * pim, are * pim + aim * pre, bre * qre - bim * qim, bre * qim + bim * qre};
}
template <class V>
[[gnu::always_inline]] inline void strainofwaves(const WaveLanes<V>& x, const V& sre, const V& sim, double omega,
                                                 double disp, V& gre, V& gim) {
  const V dre = x.upre - x.dnre, dim = x.upim - x.dnim;
  const V ikre = sre * omega, ikim = sim * omega;
  gre = (ikre * dre - ikim * dim) * disp, gim = (ikre * dim + ikim * dre) * disp;
}

template <class V, bool scaled>
[[gnu::always_inline]] inline void strainlanes(const StrainLanes& in) {
  constexpr std::size_t w = sizeof(V) / sizeof(double);
  V sre{}, sim{};
  const complex *a[w], *b[w], *p[w], *n[w];
  for (std::size_t l = 0; l < w; ++l) {
    sre[l] = in.slope[l].real(), sim[l] = in.slope[l].imag();
    a[l] = in.a[l], b[l] = in.b[l], p[l] = in.plus[l], n[l] = in.minus[l];
  }
  V m0{}, m1{}, m2{}, m4{};
  const Grid& g = *in.g;
  for (std::size_t i = 0; i < in.nf; ++i) {
    const std::size_t r = i * in.rows, h = i * in.layers;
    V gre, gim;
    strainofwaves(wavelanes<V>(a, b, p, n, r, h), sre, sim, in.omegas[i], in.disps[i], gre, gim);
    V a2 = gre * gre + gim * gim;
    if constexpr (scaled) {
      for (std::size_t l = 0; l < w; ++l) {
        const int power = in.e[l][r] + in.exponent[l][h] - in.inexp[i];
        if (power == 0) continue;
        const double re = std::ldexp(gre[l], power), im = std::ldexp(gim[l], power);
        a2[l] = re * re + im * im;
      }
    }
    m0 += g.w0[i] * a2;
    m1 += g.w1[i] * a2;
    m2 += g.w2[i] * a2;
    m4 += g.w4[i] * a2;
  }
  for (std::size_t l = 0; l < w; ++l) *in.out[l] = {m0[l], m1[l], m2[l], m4[l]};
}

// The three responses of w depths side by side, as StrainLanes takes the
// strains, for a column without powers of two (every exponent 0): the
// acceleration, the displacement relative to the top of the base (none at
// the base itself) and the strain, each lane in the one-depth loop's order.
struct PeakLanes {
  StrainLanes at;
  const double* amp;
  const Scaled* base;
  bool atbase[4];
  Moments* acc[4];
  Moments* rel[4];
};

template <class V>
[[gnu::always_inline]] inline void peaklanes(const PeakLanes& in) {
  constexpr std::size_t w = sizeof(V) / sizeof(double);
  const StrainLanes& s = in.at;
  V sre{}, sim{}, moving{};
  const complex *a[w], *b[w], *p[w], *n[w];
  for (std::size_t l = 0; l < w; ++l) {
    sre[l] = s.slope[l].real(), sim[l] = s.slope[l].imag();
    moving[l] = in.atbase[l] ? 0.0 : 1.0;
    a[l] = s.a[l], b[l] = s.b[l], p[l] = s.plus[l], n[l] = s.minus[l];
  }
  // +0 in a lane at the base, as the difference Scaled{} is there.
  const auto keep = moving > 0.0;
  typedef decltype(keep) Bits;
  V c0{}, c1{}, c2{}, c4{}, r0{}, r1{}, r2{}, r4{}, m0{}, m1{}, m2{}, m4{};
  const Grid& g = *s.g;
  for (std::size_t i = 0; i < s.nf; ++i) {
    const std::size_t r = i * s.rows, h = i * s.layers;
    const double disp = s.disps[i], amp = in.amp[i];
    const double basere = in.base[i].u.real(), baseim = in.base[i].u.imag();
    const WaveLanes<V> x = wavelanes<V>(a, b, p, n, r, h);
    const V ure = x.upre + x.dnre, uim = x.upim + x.dnim;
    V gre, gim;
    strainofwaves(x, sre, sim, s.omegas[i], disp, gre, gim);
    const V xre = ure * amp, xim = uim * amp;
    // The base's own depth moves with itself: 0, as Scaled{} gives it.
    const V vre = reinterpret_cast<V>(reinterpret_cast<Bits>(ure - basere) & keep) * disp;
    const V vim = reinterpret_cast<V>(reinterpret_cast<Bits>(uim - baseim) & keep) * disp;
    const V acc = xre * xre + xim * xim, rel = vre * vre + vim * vim, strain = gre * gre + gim * gim;
    c0 += g.w0[i] * acc, c1 += g.w1[i] * acc, c2 += g.w2[i] * acc, c4 += g.w4[i] * acc;
    r0 += g.w0[i] * rel, r1 += g.w1[i] * rel, r2 += g.w2[i] * rel, r4 += g.w4[i] * rel;
    m0 += g.w0[i] * strain, m1 += g.w1[i] * strain, m2 += g.w2[i] * strain, m4 += g.w4[i] * strain;
  }
  for (std::size_t l = 0; l < w; ++l) {
    *in.acc[l] = {c0[l], c1[l], c2[l], c4[l]};
    *in.rel[l] = {r0[l], r1[l], r2[l], r4[l]};
    *s.out[l] = {m0[l], m1[l], m2[l], m4[l]};
  }
}

void peaknarrow(const PeakLanes& in) { peaklanes<twolanes>(in); }
void strainnarrow(const StrainLanes& in, bool scaled) {
  if (scaled)
    strainlanes<twolanes, true>(in);
  else
    strainlanes<twolanes, false>(in);
}
#ifdef VANTORIK_FOUR_LANES
__attribute__((target("avx"))) void peakwide(const PeakLanes& in) { peaklanes<fourlanes>(in); }
__attribute__((target("avx"))) void strainwide(const StrainLanes& in, bool scaled) {
  if (scaled)
    strainlanes<fourlanes, true>(in);
  else
    strainlanes<fourlanes, false>(in);
}
#else
void peakwide(const PeakLanes& in) { peaknarrow(in); }
void strainwide(const StrainLanes& in, bool scaled) { strainnarrow(in, scaled); }
#endif
std::size_t strainwidth() { return fourlanes_here() ? 4 : 2; }

}  // namespace

// The duration the options ask for. Throws UsageError when it is
// not a number above 0, for a magnitude without a distance, or one outside
// magnitude_min to magnitude_max, or a distance beyond distance_max.
double rvtduration(const RvtOptions& o) {
  if (o.magnitude.has_value() != o.distance.has_value())
    throw UsageError("rvt: a magnitude needs a distance and a distance a magnitude");
  if (o.magnitude && !(*o.magnitude >= magnitude_min && *o.magnitude <= magnitude_max))
    throw UsageError("rvt: the magnitude must lie from 1 to 10, not " + shortest(*o.magnitude));
  if (o.distance && !(*o.distance <= distance_max))
    throw UsageError("rvt: the distance must lie from 0 to 20000 km, not " + shortest(*o.distance));
  const double d = o.magnitude ? point_source_duration(*o.magnitude, *o.distance) : o.duration;
  if (!std::isfinite(d) || !(d > 0)) throw UsageError("rvt: the duration must be a number above 0");
  return d;
}

FittedMotion fitmotion(const Site& site, const RvtOptions& options) {
  FittedMotion m;
  m.duration = rvtduration(options);
  m.kind = options.peak_factor;
  checkinputrow(site, column(site, options.modulus));
  m.motion = compatible(fitteddesign(site), m.duration, m.kind, gridstep(site));
  return m;
}

std::shared_ptr<const FittedMotion> sharedfit(const Site& site, const RvtOptions& options) {
  struct Kept {
    Design design;
    double duration, step;
    PeakFactor kind;
    std::shared_ptr<const FittedMotion> fit;
  };
  static std::mutex guard;
  static std::vector<Kept> kept;  // the newest last
  constexpr std::size_t keep = 8;
  const double duration = rvtduration(options);
  checkinputrow(site, column(site, options.modulus));
  Design d = fitteddesign(site);
  const double step = gridstep(site);
  const auto same = [&](const Kept& k) {
    return k.duration == duration && k.step == step && k.kind == options.peak_factor &&
           k.design.period == d.period && k.design.accel == d.accel;
  };
  {
    const std::lock_guard<std::mutex> lock(guard);
    for (const Kept& k : kept)
      if (same(k)) return k.fit;
  }
  // Fitted outside the lock: two threads asking at once each fit, to the
  // same bits.
  auto fit = std::make_shared<const FittedMotion>(fitmotion(site, options));
  const std::lock_guard<std::mutex> lock(guard);
  for (const Kept& k : kept)
    if (same(k)) return k.fit;
  if (kept.size() == keep) kept.erase(kept.begin());
  kept.push_back({std::move(d), duration, step, options.peak_factor, fit});
  return fit;
}

RvtResult rvt(const Site& site, const RvtOptions& options, const FittedMotion& fitted, bool spectra,
              const DepthSink& each, RvtWork* work, bool strainsonly) {
  RvtWork own_work;
  RvtWork& buf = work ? *work : own_work;
  RvtResult r;
  r.duration = fitted.duration;
  const PeakFactor kind = fitted.kind;
  r.peak_factor = peakfactorname(kind);
  const Column c = column(site, options.modulus);
  const Design d = fitteddesign(site);
  checkinputrow(site, c);
  const Motion& motion = fitted.motion;
  r.misfit = motion.misfit;
  r.misfit_max = motion.misfit_max;
  r.misfit_period = motion.misfit_period;
  r.corrections = motion.corrections;
  const Grid& g = motion.grid;
  const std::size_t nf = g.f.size();
  const std::size_t rows = static_cast<std::size_t>(c.n) + 1;

  // The waves of every frequency, kept side by side: a depth's response is
  // then read from them one depth at a time, and the memory the analysis
  // needs does not grow with the number of depths.
  std::vector<complex>& a = buf.a;
  std::vector<complex>& b = buf.b;
  std::vector<int>& e = buf.e;
  a.resize(nf * rows);
  b.resize(nf * rows);
  e.resize(nf * rows);
  // And each layer's exponentials over half its thickness: the waves square
  // them, and the middle of a layer (where the iteration reads its strains)
  // takes them as they are.
  const std::size_t layers = static_cast<std::size_t>(c.n);
  std::vector<complex>& hplus = buf.hplus;
  std::vector<complex>& hminus = buf.hminus;
  std::vector<int>& hexp = buf.hexp;
  std::vector<double>& omegas = buf.omegas;
  hplus.resize(nf * layers);
  hminus.resize(nf * layers);
  hexp.resize(nf * layers);
  omegas.resize(nf);
  for (std::size_t i = 0; i < nf; ++i) omegas[i] = 2 * std::numbers::pi * g.f[i];
  double ratio = 1;
  bool geometric = true;
  {
    // The grid is logarithmic: its frequencies grow by one ratio, to a few
    // units in the last place, and the exponentials are stepped along it.
    // Were it not, each frequency's would be taken afresh.
    ratio = nf > 1 ? std::exp(std::log(g.f.back() / g.f.front()) / static_cast<double>(nf - 1)) : 1.0;
    for (std::size_t i = 0; i + 1 < nf && geometric; ++i) geometric = std::fabs(g.f[i + 1] / g.f[i] / ratio - 1) < 1e-13;
    if (geometric) {
      // Taken layer by layer, as halfexponentials takes them; a layer of the
      // same slowness and thickness on the same grid as the analysis before
      // on these buffers keeps its own.
      if (buf.halves_grid != omegas || buf.halves_of.size() != layers) {
        buf.halves_grid = omegas;
        buf.halves_of.assign(layers, {});
      }
      for (std::size_t m = 0; m < layers; ++m) {
        const Slowness& s = c.slowness[m];
        const std::array<std::uint64_t, 4> of{std::bit_cast<std::uint64_t>(s.r), std::bit_cast<std::uint64_t>(s.d),
                                              s.swapped ? 1u : 2u, std::bit_cast<std::uint64_t>(c.h[m])};
        if (buf.halves_of[m] == of) continue;
        buf.halves_of[m] = {};
        steppedexponentialslanes(c, static_cast<int>(m), 0.5 * c.h[m], omegas, ratio,
                                 {hplus.data() + m, hminus.data() + m, hexp.data() + m}, layers);
        buf.halves_of[m] = of;
      }
    } else {
      buf.halves_of.clear();
      for (std::size_t i = 0; i < nf; ++i)
        halfexponentials(c, std::span<const double>(&omegas[i], 1), ratio,
                         {&hplus[i * layers], &hminus[i * layers], &hexp[i * layers]});
    }
  }
  // Per frequency: the input amplitude over the input displacement (every
  // response is the input motion times the ratio of the response to the
  // input displacement), its power of two, and the base-top motion.
  std::vector<double>& amp = buf.amp;
  std::vector<int>& inexp = buf.inexp;
  std::vector<Scaled>& base = buf.base;
  std::vector<double>& surface = buf.surface;
  std::vector<double>& basetop = buf.basetop;
  amp.resize(nf);
  inexp.resize(nf);
  base.resize(nf);
  surface.resize(nf);
  basetop.resize(nf);
  // The waves some frequencies at once, in the lanes of a vector.
  for (std::size_t i = 0; i < nf; i += 256) {
    interruption_point();
    halvedwaveslanes(c, &a[i * rows], &b[i * rows], &e[i * rows],
                     {&hplus[i * layers], &hminus[i * layers], &hexp[i * layers]}, rows, layers,
                     std::min<std::size_t>(256, nf - i));
  }
  for (std::size_t i = 0; i < nf; ++i) {
    const WaveRows one{&a[i * rows], &b[i * rows], &e[i * rows]};
    const Scaled uin = inputmotion(c, site.input_row, one);
    base[i] = within(one, c.n);
    amp[i] = motion.amp[i] / std::abs(uin.u);
    inexp[i] = uin.exponent;
    // A power of two of 0 (every column but thick damped ones) scales by 1.
    const int up = base[i].exponent - inexp[i];
    surface[i] = inexp[i] == 0 ? 2 * amp[i] : std::ldexp(2 * amp[i], -inexp[i]);
    basetop[i] = up == 0 ? std::abs(base[i].u) * amp[i] : std::ldexp(std::abs(base[i].u) * amp[i], up);
  }

  auto peak = [&](const double* x) { return expectedpeak(moments(g, x), r.duration, kind); };
  r.surface_acceleration = peak(surface.data());
  // Per frequency, what every depth shares: the circular frequency and the
  // displacement amplitude of the input motion.
  std::vector<double>& disps = buf.disps;
  disps.resize(nf);
  for (std::size_t i = 0; i < nf; ++i) disps[i] = amp[i] / (omegas[i] * omegas[i]);
  // (|x| times 2^e)^2; the power of two is 0 but for thick damped columns.
  // The parts are scaled before they are squared, so that the square is
  // within the doubles wherever the magnitude's is.
  auto scaledsquare = [](complex x, double times, int power) {
    double re = x.real() * times, im = x.imag() * times;
    if (power != 0) {
      re = std::ldexp(re, power);
      im = std::ldexp(im, power);
    }
    return re * re + im * im;
  };
  // A pass that reads the strains alone: the strains of some depths side by
  // side, each as the loop below takes it. Where two depths share a layer
  // below its top, the loop below chains them; those are left to it.
  if (strainsonly && !each && geometric && layers >= strainwidth()) {
    std::vector<Point> pts = points(c, site.depths);
    bool plain = true;
    for (std::size_t k = 0; k + 1 < pts.size(); ++k)
      plain = plain && !(pts[k].local != 0 && pts[k + 1].layer == pts[k].layer);
    if (plain) {
      const std::size_t w = strainwidth();
      std::vector<Moments> mg(pts.size());
      std::vector<std::size_t> lanes;  // the depths below the top of their layer
      for (std::size_t k = 0; k < pts.size(); ++k) {
        if (pts[k].local != 0) {
          lanes.push_back(k);
          continue;
        }
        // At the top of its layer (the surface) the exponentials are 1.
        const complex slope = iphase(c, pts[k].layer, 1.0);
        for (std::size_t i = 0; i < nf; ++i) {
          const WaveRows rows_i{&a[i * rows], &b[i * rows], &e[i * rows]};
          const complex ik{slope.real() * omegas[i], slope.imag() * omegas[i]};
          const Wave wv = wave(pts[k], rows_i, ik, {1, 0}, {1, -0.0}, 0);
          addmoments(g, i, scaledsquare(wv.strain, disps[i], wv.u.exponent - inexp[i]), mg[k]);
        }
      }
      // Own exponentials of the lanes laid out as the halves are, w of them
      // a frequency.
      buf.fplus.resize(layers * nf);
      buf.fminus.resize(layers * nf);
      buf.fexp.resize(layers * nf);
      // Whether any power of two is not 0 (thick damped columns only).
      const auto nonzero = [](const std::vector<int>& v, std::size_t count) {
        return std::any_of(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(count), [](int x) { return x != 0; });
      };
      const bool scaled = nonzero(e, nf * rows) || nonzero(hexp, nf * layers) || nonzero(inexp, nf);
      Moments spare[4];
      for (std::size_t k = 0; k < lanes.size(); k += w) {
        interruption_point();
        StrainLanes in{&g, nf, rows, layers, inexp.data(), omegas.data(), disps.data(), {}, {}, {}, {}, {}, {}, {}, {}};
        bool ownscaled = false;
        for (std::size_t l = 0; l < w; ++l) {
          // A lane past the last depth repeats the first, its sums dropped.
          const bool spared = k + l >= lanes.size();
          const Point& q = pts[lanes[spared ? k : k + l]];
          const std::size_t layer = static_cast<std::size_t>(q.layer);
          const double half = 0.5 * c.h[layer];
          in.a[l] = a.data() + layer;
          in.b[l] = b.data() + layer;
          in.e[l] = e.data() + layer;
          in.slope[l] = iphase(c, q.layer, 1.0);
          in.out[l] = spared ? &spare[l] : &mg[lanes[k + l]];
          if (std::fabs(q.local - half) <= 0x1p-50 * half) {
            in.plus[l] = hplus.data() + layer;
            in.minus[l] = hminus.data() + layer;
            in.exponent[l] = hexp.data() + layer;
          } else {
            const std::size_t own = spared ? 0 : l;
            complex* const p = buf.fplus.data() + own;
            complex* const n = buf.fminus.data() + own;
            int* const x = buf.fexp.data() + own;
            if (!spared) {
              steppedexponentialslanes(c, q.layer, q.local, omegas, ratio, {p, n, x}, layers);
              for (std::size_t i = 0; i < nf && !ownscaled; ++i) ownscaled = x[i * layers] != 0;
            }
            in.plus[l] = p;
            in.minus[l] = n;
            in.exponent[l] = x;
          }
        }
        if (w == 4)
          strainwide(in, scaled || ownscaled);
        else
          strainnarrow(in, scaled || ownscaled);
      }
      // Only the strains are read: the other peaks are left out.
      const double none = std::numeric_limits<double>::quiet_NaN();
      for (std::size_t k = 0; k < pts.size(); ++k) {
        const double strain = expectedpeak(mg[k], r.duration, kind);
        const std::size_t m = static_cast<std::size_t>(pts[k].layer);
        r.z.push_back(pts[k].z);
        r.aabs.push_back(none);
        r.drel.push_back(none);
        r.strain.push_back(strain);
        r.stress.push_back((c.rho[m] * (c.v[m] * c.v[m])) * strain);
        if (!std::isnan(r.max_strain) && !(strain <= r.max_strain)) r.max_strain = strain;
      }
      return r;
    }
  }
  // Each depth is taken from the list as it comes (points() keeps the same
  // ones), its peaks handed on or kept, nothing else of it kept.
  if (!each)
    for (auto* v : {&r.z, &r.aabs, &r.drel, &r.strain, &r.stress}) v->reserve(site.depths.size());
  Point pt;
  double max_strain_depth = 0;
  // A depth's own exponentials, at every frequency; a depth at the top or the
  // middle of its layer needs none of its own.
  std::vector<complex>& dplus = buf.dplus;
  std::vector<complex>& dminus = buf.dminus;
  std::vector<int>& dexp = buf.dexp;
  dplus.resize(nf);
  dminus.resize(nf);
  dexp.resize(nf);
  // The first own depth of the layer of the chain, and how far the chain has come.
  std::vector<complex>& fplus = buf.fplus;
  std::vector<complex>& fminus = buf.fminus;
  std::vector<int>& fexp = buf.fexp;
  int chain_layer = -1;
  double chain_first = 0, chain_last = 0;
  // The product spelled out, as the column's arithmetic spells it.
  const auto mul = [](complex x, complex y) -> complex {
    return {x.real() * y.real() - x.imag() * y.imag(), x.real() * y.imag() + x.imag() * y.real()};
  };
  // A depth's peaks handed on or kept, in the order of the list.
  const auto emit = [&](const Point& q, const Moments& macc, const Moments& mrel, const Moments& mgam) {
    DepthPeaks p;
    p.z = q.z;
    p.aabs = expectedpeak(macc, r.duration, kind);
    p.drel = expectedpeak(mrel, r.duration, kind);
    p.strain = expectedpeak(mgam, r.duration, kind);
    const std::size_t m = static_cast<std::size_t>(q.layer);
    p.stress = (c.rho[m] * (c.v[m] * c.v[m])) * p.strain;
    // A strain that is not a number stays the largest: it is a failure, not a small strain.
    if (!std::isnan(r.max_strain) && !(p.strain <= r.max_strain)) {
      r.max_strain = p.strain;
      max_strain_depth = p.z;
    }
    if (each) {
      each(p);
    } else {
      r.z.push_back(p.z);
      r.aabs.push_back(p.aabs);
      r.drel.push_back(p.drel);
      r.strain.push_back(p.strain);
      r.stress.push_back(p.stress);
    }
  };
  // Depths below the top of their layer go some at a time in the lanes of a
  // vector where no power of two is taken out anywhere in the column (every
  // column but thick damped ones): each lane's moments are those the loop
  // below sums. A depth's own exponentials are copied to its lane's, laid
  // out as the halves are.
  const std::size_t width = strainwidth();
  const auto nonzero = [](const std::vector<int>& v, std::size_t count) {
    return std::any_of(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(count), [](int x) { return x != 0; });
  };
  bool lanes = geometric && layers >= width && !nonzero(e, nf * rows) && !nonzero(hexp, nf * layers) &&
               !nonzero(inexp, nf) && std::none_of(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(nf),
                                                   [](const Scaled& x) { return x.exponent != 0; });
  std::vector<complex>& lplus = buf.lplus;
  std::vector<complex>& lminus = buf.lminus;
  if (lanes) {
    lplus.resize(layers * nf);
    lminus.resize(layers * nf);
  }
  struct Waiting {
    Point point;
    bool middle, atbase;
  };
  Waiting waiting[4];
  std::size_t queued = 0;
  const auto flush = [&] {
    if (queued == 0) return;
    Moments acc[4], rel[4], gam[4];
    PeakLanes in{{&g, nf, rows, layers, inexp.data(), omegas.data(), disps.data(), {}, {}, {}, {}, {}, {}, {}, {}},
                 amp.data(), base.data(), {}, {}, {}};
    for (std::size_t l = 0; l < width; ++l) {
      // A lane past the last depth repeats the first, its sums dropped.
      const std::size_t k = l < queued ? l : 0;
      const Waiting& q = waiting[k];
      const std::size_t layer = static_cast<std::size_t>(q.point.layer);
      in.at.a[l] = a.data() + layer;
      in.at.b[l] = b.data() + layer;
      in.at.e[l] = e.data() + layer;
      in.at.slope[l] = iphase(c, q.point.layer, 1.0);
      in.at.plus[l] = q.middle ? hplus.data() + layer : lplus.data() + k;
      in.at.minus[l] = q.middle ? hminus.data() + layer : lminus.data() + k;
      in.at.exponent[l] = hexp.data();  // all 0, unread
      in.atbase[l] = q.atbase;
      in.acc[l] = &acc[l];
      in.rel[l] = &rel[l];
      in.at.out[l] = &gam[l];
    }
    if (width == 4)
      peakwide(in);
    else
      peaknarrow(in);
    for (std::size_t l = 0; l < queued; ++l) emit(waiting[l].point, acc[l], rel[l], gam[l]);
    queued = 0;
  };
  for (double z : site.depths) {
    if (!pointat(c, z, pt)) continue;
    // The three moments of each response, summed over the grid as moments() sums them.
    Moments macc, mrel, mgam;
    interruption_point();
    const bool atbase = pt.z == c.top.back();
    const std::size_t layer = static_cast<std::size_t>(pt.layer);
    // The middle of its layer to a few units in the last place.
    const double half = 0.5 * c.h[layer];
    const bool middle = std::fabs(pt.local - half) <= 0x1p-50 * half;
    const bool own = !middle && pt.local != 0;
    const complex slope = iphase(c, pt.layer, 1.0);
    // A depth as far below the layer's last own depth as its first own depth
    // is below the layer's top (depths every metre, say) takes the product of
    // their exponentials: one product where a stepped exponential is some 130
    // instructions. Each product adds a rounding, a few units in the last
    // place over a layer's depths, far below the grid's error. Where either
    // is scaled by a power of two, or the product would near the range a
    // power of two is taken out of, the depth's are taken afresh.
    bool chained = false;
    if (own && static_cast<int>(layer) == chain_layer &&
        std::fabs(pt.local - (chain_last + chain_first)) <= 1e-12 * c.h[layer]) {
      chained = true;
      for (std::size_t i = 0; i < nf && chained; ++i) {
        if (dexp[i] != 0 || fexp[i] != 0) {
          chained = false;
          break;
        }
        const complex p = mul(dplus[i], fplus[i]);
        const double square = p.real() * p.real() + p.imag() * p.imag();
        if (!(square < 1e200 && square > 1e-200)) chained = false;
        dplus[i] = p;
        dminus[i] = mul(dminus[i], fminus[i]);
      }
      if (chained) chain_last = pt.local;
    }
    if (own && !chained) {
      if (geometric) {
        steppedexponentialslanes(c, pt.layer, pt.local, omegas, ratio, {dplus.data(), dminus.data(), dexp.data()},
                                 1);
      } else {
        for (std::size_t i = 0; i < nf; ++i)
          steppedexponentials(c, pt.layer, pt.local, std::span<const double>(&omegas[i], 1), ratio,
                              {&dplus[i], &dminus[i], &dexp[i]}, 1);
      }
    }
    if (middle && static_cast<int>(layer) == chain_layer &&
        std::fabs(pt.local - (chain_last + chain_first)) <= 1e-12 * c.h[layer]) {
      // The middle of the chain's layer carries the chain on with the
      // layer's half exponentials.
      for (std::size_t i = 0; i < nf; ++i) {
        dplus[i] = hplus[i * layers + layer];
        dminus[i] = hminus[i * layers + layer];
        dexp[i] = hexp[i * layers + layer];
      }
      chain_last = pt.local;
    }
    if (own && !chained) {
      // This depth starts its layer's chain.
      chain_layer = static_cast<int>(layer);
      chain_first = chain_last = pt.local;
      fplus.assign(dplus.begin(), dplus.end());
      fminus.assign(dminus.begin(), dminus.end());
      fexp.assign(dexp.begin(), dexp.end());
    }
    if (lanes && own) lanes = !nonzero(dexp, nf);
    if (lanes && (middle || own)) {
      if (own)
        for (std::size_t i = 0; i < nf; ++i) {
          lplus[i * layers + queued] = dplus[i];
          lminus[i * layers + queued] = dminus[i];
        }
      waiting[queued++] = {pt, middle, atbase};
      if (queued == width) flush();
      continue;
    }
    flush();
    for (std::size_t i = 0; i < nf; ++i) {
      const double omega = omegas[i];
      const double disp = disps[i];
      const WaveRows rows_i{&a[i * rows], &b[i * rows], &e[i * rows]};
      const std::size_t h = i * layers + layer;
      // i k* of the layer grows with the frequency: its slope times omega.
      const complex ik{slope.real() * omega, slope.imag() * omega};
      // At the top of its layer (the surface among them) the phase is 0 and
      // the exponentials are 1.
      const Wave w = middle ? wave(pt, rows_i, ik, hplus[h], hminus[h], hexp[h])
                     : own  ? wave(pt, rows_i, ik, dplus[i], dminus[i], dexp[i])
                            : wave(pt, rows_i, ik, {1, 0}, {1, -0.0}, 0);
      // The top of the base moves with itself: no rounding of two paths to it.
      const Scaled moved = atbase ? Scaled{} : difference(w.u, base[i]);
      addmoments(g, i, scaledsquare(w.u.u, amp[i], w.u.exponent - inexp[i]), macc);
      addmoments(g, i, scaledsquare(moved.u, disp, moved.exponent - inexp[i]), mrel);
      addmoments(g, i, scaledsquare(w.strain, disp, w.u.exponent - inexp[i]), mgam);
    }
    emit(pt, macc, mrel, mgam);
  }
  flush();

  if (!spectra) return r;
  interruption_point();
  r.period = spectrumperiods(d.period, d.period.front(), d.period.back(), spectrum_points);
  const std::size_t np = r.period.size();
  std::vector<double> f0(np), sa(2 * np);
  for (std::size_t k = 0; k < np; ++k) {
    r.design.push_back(designat(d, r.period[k]));
    f0[k] = 1 / r.period[k];
  }
  // One pass over the grid for the two motions of the column and two
  // periods: the oscillator's transfer function is the same for each. Each
  // motion's sums are its own, so the input motion's spectrum, the same on
  // every site, is taken alone once and kept with the motion.
  {
    FittedMotion::InputSpectrum& in = *fitted.input;
    const std::lock_guard<std::mutex> lock(in.lock);
    if (in.period != r.period) {
      in.sa.assign(np, 0.0);
      const double* const amps[1] = {motion.amp.data()};
      oscillators(g, amps, 1, f0.data(), np, design_damping, r.duration, kind, in.sa.data());
      in.period = r.period;
    }
    r.input = in.sa;
  }
  const double* const amps[2] = {basetop.data(), surface.data()};
  oscillators(g, amps, 2, f0.data(), np, design_damping, r.duration, kind, sa.data());
  for (std::size_t k = 0; k < np; ++k) {
    r.basetop.push_back(sa[2 * k]);
    r.surface.push_back(sa[2 * k + 1]);
  }
  r.warnings = rvtnotes(site, r, max_strain_depth);
  return r;
}

}  // namespace detail

RvtResult rvt(const Site& site, const RvtOptions& options) {
  return detail::rvt(site, options, *detail::sharedfit(site, options));
}

}  // namespace vantorik
