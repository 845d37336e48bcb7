#include "methods/timeseries/timeseries.h"

#include "core/accuracy.h"

#include <fftw3.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <numbers>
#include <stdexcept>

#include "core/design.h"
#include "core/lanes.h"
#include "core/memory.h"
#include "input/plausible.h"

namespace vantorik {

using namespace detail;

namespace detail {

namespace {

constexpr double decay_to = 1e-3;        // the response left when the window wraps around
constexpr double least_decay_damping = 0.01;
constexpr double longest_tail = 60;      // seconds
// The longest window: a record of the most values the reader takes, with
// its tail at any step a record has, fits in it; a longer one is a step
// given in other units.
constexpr std::size_t longest_window = std::size_t(1) << 28;  // samples

// The memory an analysis holds at once, in bytes. A sample of the window: the
// real transform's input and output and the record's (24), its acceleration,
// velocity and displacement spectra (24), the spectra of the three motions of
// a depth (24), the input's reciprocal and the two transfer functions and the
// base's motion (40), the three histories and the input padded (24), the
// surface-over-input ratio's rows and their text (24), and FFTW's own
// buffers (8). A row of the column at every frequency: its two
// amplitudes and their exponent, at half a frequency a sample (18). A sample
// of the record: its times, the histories kept and their text in the result
// files (150).
constexpr double bytes_per_window_sample = 168;
constexpr double bytes_per_row = 18;
constexpr double bytes_per_record_sample = 150;

// Arrays FFTW can work on at full speed: aligned as its planner assumes.
template <class T>
struct FftwArray {
  T* p = nullptr;
  std::size_t size = 0;
  FftwArray() = default;
  explicit FftwArray(std::size_t n) { resize(n); }
  ~FftwArray() { fftw_free(p); }
  FftwArray(const FftwArray&) = delete;
  FftwArray& operator=(const FftwArray&) = delete;
  T& operator[](std::size_t i) { return p[i]; }
  // Storage for n, the values lost when it changes.
  void resize(std::size_t n) {
    if (p && n == size) return;
    fftw_free(p);
    p = nullptr;
    size = 0;
    p = static_cast<T*>(fftw_malloc(sizeof(T) * std::max<std::size_t>(n, 1)));
    if (!p) throw std::bad_alloc();
    size = n;
  }
};

// The plans of one window length, made once and kept: FFTW's planner is not
// safe to call from two threads at once, its plans are (on new arrays of the
// same alignment).
struct Plans {
  fftw_plan forward = nullptr, inverse = nullptr;
  Plans() = default;
  Plans(const Plans&) = delete;
  Plans& operator=(const Plans&) = delete;
  ~Plans() {
    if (forward) fftw_destroy_plan(forward);
    if (inverse) fftw_destroy_plan(inverse);
  }
};

const Plans& plans(std::size_t n) {
  static std::mutex lock;
  static std::map<std::size_t, Plans> made;
  std::lock_guard<std::mutex> hold(lock);
  auto it = made.find(n);
  if (it != made.end()) return it->second;
  FftwArray<double> x(n);
  FftwArray<fftw_complex> y(n / 2 + 1);
  // Kept until the program ends, when the map's destruction gives the plans
  // back to FFTW.
  Plans& p = made[n];
  const int len = static_cast<int>(n);
  p.forward = fftw_plan_dft_r2c_1d(len, x.p, y.p, FFTW_ESTIMATE);
  p.inverse = fftw_plan_dft_c2r_1d(len, y.p, x.p, FFTW_ESTIMATE);
  if (!p.forward || !p.inverse) {
    made.erase(n);
    throw std::bad_alloc();
  }
  return p;
}

complex get(const fftw_complex& z) { return {z[0], z[1]}; }

// The input motion's reciprocal, once a frequency: every transfer function
// of that frequency is then a product, not a quotient.
struct Reciprocal {
  complex r;
  int exponent = 0;
};
Reciprocal reciprocal(const Scaled& x) { return {complex(1) / x.u, -x.exponent}; }
using detail::times;
[[gnu::always_inline]] inline complex times(const Scaled& x, const Reciprocal& y) {
  const complex r = times(x.u, y.r);
  const int e = x.exponent + y.exponent;
  return e == 0 ? r : complex(std::ldexp(r.real(), e), std::ldexp(r.imag(), e));
}

void put(fftw_complex& z, complex v) {
  z[0] = v.real();
  z[1] = v.imag();
}

// The fundamental frequency of the column on a rigid base, from the travel
// time through its layers.
double fundamental(const Column& c) {
  double travel = 0;
  for (int m = 0; m < c.n; ++m) travel += c.h[static_cast<std::size_t>(m)] / c.v[static_cast<std::size_t>(m)];
  return 1 / (4 * travel);
}

// The largest absolute value of a history; not a number when a value is not
// one (a maximum would pass over it, and a failed history would show as a
// small peak). Four vectors of running maxima side by side, so that the
// scan of every transform's output costs a fraction of a comparison a
// sample; the largest of the same values whatever the lanes.
template <class V, class B>
[[gnu::always_inline]] inline double largestlanes(const double* x, std::size_t n) {
  constexpr std::size_t w = sizeof(V) / sizeof(double);
  constexpr std::size_t block = 4 * w;
  B magnitude{};
  for (std::size_t j = 0; j < w; ++j) magnitude[j] = 0x7fffffffffffffffLL;
  V m[4] = {}, poison[4] = {};  // poison stays 0 unless a value is NaN or infinite
  std::size_t i = 0;
  for (; i + block <= n; i += block)
    for (std::size_t g = 0; g < 4; ++g) {
      V v;
      std::memcpy(&v, x + i + g * w, sizeof v);
      const V size = reinterpret_cast<V>(reinterpret_cast<B>(v) & magnitude);
      m[g] = m[g] < size ? size : m[g];
      poison[g] += v * 0;
    }
  double largest = 0, poisoned = 0;
  for (std::size_t g = 0; g < 4; ++g)
    for (std::size_t j = 0; j < w; ++j) {
      largest = std::max(largest, m[g][j]);
      poisoned += poison[g][j];
    }
  for (; i < n; ++i) {
    largest = std::max(largest, std::fabs(x[i]));
    poisoned += x[i] * 0;
  }
  return std::isnan(poisoned) ? poisoned : largest;
}
double largestnarrow(const double* x, std::size_t n) { return largestlanes<twolanes, twolanebits>(x, n); }
#ifdef VANTORIK_FOUR_LANES
__attribute__((target("avx"))) double largestwide(const double* x, std::size_t n) {
  return largestlanes<fourlanes, fourlanebits>(x, n);
}
#else
double largestwide(const double* x, std::size_t n) { return largestnarrow(x, n); }
#endif
double largestabs(const double* x, std::size_t n) { return fourlanes_here() ? largestwide(x, n) : largestnarrow(x, n); }

// Frequencies of a point's sweep side by side, k in the first lane and
// k + part, k + 2 part ... in the others: each lane makes the operations of
// nextwave() and of the products after it in the same order, so the same
// bits, with a fraction of the instructions. It holds where no amplitude of
// the column carries a power of two (a thick, damped column takes the
// one-at-a-time loop). Four lanes where the processor has AVX (the same
// operations, no fused multiply-add), two otherwise.

// The frequencies a lane takes for a sweep of w lanes, or 0 where it cannot
// serve: each lane starts where the one below takes its exponentials afresh
// (a multiple of sweep_fresh on), so every lane steps as the one-at-a-time
// sweep does; and every row's power of two is 0, so that the scaled products
// are plain ones.
std::size_t lanepart(const WaveTable& t, std::size_t nf, std::size_t w) {
  const std::size_t part = (nf - 1) / w;
  if (part < sweep_fresh || part % sweep_fresh != 0 || w * part != nf - 1) return 0;
  return t.scaled ? 0 : part;
}

struct LaneInputs {
  const Column* c;
  const WaveTable* table;
  double step;
  const PointSweep* start;
  const complex *acceleration, *velocity, *displacement;
  const Reciprocal* inv;
  const Scaled* ubase;
  // The inputs at k0 = 1 .. part in the lanes' order (see packlanes).
  const double* packed;
  std::size_t part;
  bool motions, relative;
  fftw_complex *ya, *yv, *yd, *y;
};

// The inputs of the sweeps at k0 = 1 .. part, each frequency's w lanes
// (k0 + j part in lane j) side by side: the real parts of the acceleration's
// lanes, their imaginary parts, then the velocity, the displacement, the
// input's reciprocal, the base's motion, and the lanes' omega; taken once a
// call, for every depth's sweep.
constexpr std::size_t packed_values = 11;
void packlanes(const LaneInputs& in, std::size_t w, std::vector<double>& packed) {
  const std::size_t part = in.part;
  packed.resize(part * packed_values * w);
  for (std::size_t k0 = 1; k0 <= part; ++k0) {
    double* const at = packed.data() + (k0 - 1) * packed_values * w;
    for (std::size_t j = 0; j < w; ++j) {
      const std::size_t k = k0 + j * part;
      const complex values[5] = {in.acceleration[k], in.velocity[k], in.displacement[k], in.inv[k].r,
                                 in.ubase[k].u};
      for (std::size_t v = 0; v < 5; ++v) {
        at[2 * v * w + j] = values[v].real();
        at[(2 * v + 1) * w + j] = values[v].imag();
      }
      at[10 * w + j] = static_cast<double>(k) * in.step;
    }
  }
}

// The spectra of a point's histories at k = 1 .. w part (ya, yv, yd only
// with motions). The point's phase must stay in the plain range to the last
// frequency, so that its exponentials are taken afresh exactly every
// sweep_fresh steps and carry no power of two.
template <class V>
[[gnu::always_inline]] inline void sweeplanes(const LaneInputs& in) {
  constexpr std::size_t w = sizeof(V) / sizeof(double);
  const Column& c = *in.c;
  const WaveTable& t = *in.table;
  const std::size_t part = in.part;
  Stepper phase[w];
  for (std::size_t j = 0; j < w; ++j) phase[j] = in.start->phase;
  const std::size_t m = static_cast<std::size_t>(in.start->point.layer);
  const complex plusstep = in.start->phase.plusstep, minusstep = in.start->phase.minusstep;
  const auto all = [](complex x) { return samelanes<V>(x); };
  // The real parts of w lanes at from, their imaginary parts after them.
  const auto load = [](const double* from) {
    Lanes<V> v;
    std::memcpy(&v.re, from, sizeof v.re);
    std::memcpy(&v.im, from + w, sizeof v.im);
    return v;
  };
  const Lanes<V> slope = all(in.start->slope), stepplus = all(plusstep), stepminus = all(minusstep);
  const Lanes<V> zero = all(0);
  Lanes<V> eplus = zero, eminus = zero, a = zero, b = zero, inv = zero, ubase = zero;
  for (std::size_t k0 = 1; k0 <= part; ++k0) {
    if (k0 % 4096 == 0) interruption_point();
    if (k0 % sweep_fresh == 1) {
      // Only here do the steppers step, and only here need their count.
      for (std::size_t j = 0; j < w; ++j) {
        phase[j].k = k0 + j * part - 1;
        advance(c, phase[j], in.step);
        eplus.re[j] = phase[j].plus.real();
        eplus.im[j] = phase[j].plus.imag();
        eminus.re[j] = phase[j].minus.real();
        eminus.im[j] = phase[j].minus.imag();
      }
    } else {
      eplus = times(eplus, stepplus);
      eminus = times(eminus, stepminus);
    }
    // Lane j's row at (k0 + j part) rows + m.
    a = getlanes<V>(parts(t.a.data() + k0 * t.rows + m), part * t.rows);
    b = getlanes<V>(parts(t.b.data() + k0 * t.rows + m), part * t.rows);
    const double* const at = in.packed + (k0 - 1) * packed_values * w;
    const Lanes<V> acceleration = load(at), velocity = load(at + 2 * w), displacement = load(at + 4 * w);
    inv = load(at + 6 * w);
    ubase = load(at + 8 * w);
    V omega;
    std::memcpy(&omega, at + 10 * w, sizeof omega);
    const Lanes<V> up = times(a, eplus);
    const Lanes<V> down = times(b, eminus);
    const Lanes<V> u = plus(up, down);
    const Lanes<V> strain = times(Lanes<V>{slope.re * omega, slope.im * omega}, minus(up, down));
    if (in.motions) {
      putlanes(in.ya[k0], part, times(acceleration, times(u, inv)));
      Lanes<V> rel = zero;
      if (in.relative) rel = times(minus(u, ubase), inv);
      putlanes(in.yv[k0], part, times(velocity, rel));
      putlanes(in.yd[k0], part, times(displacement, rel));
    }
    putlanes(in.y[k0], part, times(displacement, times(strain, inv)));
  }
}

void sweepnarrow(const LaneInputs& in) { sweeplanes<twolanes>(in); }
#ifdef VANTORIK_FOUR_LANES
__attribute__((target("avx"))) void sweepwide(const LaneInputs& in) { sweeplanes<fourlanes>(in); }
#else
void sweepwide(const LaneInputs& in) { sweepnarrow(in); }
#endif

}  // namespace

std::size_t windowsamples(const Column& c, std::size_t samples, double dt) {
  double least = 1;
  for (int m = 0; m < c.n; ++m) least = std::min(least, std::imag(c.vstar[static_cast<std::size_t>(m)] *
                                                                  c.vstar[static_cast<std::size_t>(m)]) /
                                                            (2 * c.v[static_cast<std::size_t>(m)] *
                                                             c.v[static_cast<std::size_t>(m)]));
  const double damping = std::max(least, least_decay_damping);
  const double tail =
      std::min(std::log(1 / decay_to) / (2 * std::numbers::pi * fundamental(c) * damping), longest_tail);
  const double need = static_cast<double>(samples) + tail / dt;
  // FFTW takes a transform's length as an int: the window stays well within it.
  if (!(need <= static_cast<double>(longest_window))) {
    char why[256];
    std::snprintf(why, sizeof why,
                  "timeseries: %zu values at a step of %g s, and %.3g s more for the column's response to die out, "
                  "need more than the %zu samples an analysis may take; likely cause: a step in other units than s",
                  samples, dt, tail, longest_window);
    throw std::invalid_argument(why);
  }
  std::size_t n = 2;
  while (static_cast<double>(n) < need) n <<= 1;
  n *= static_cast<std::size_t>(accuracy.finer);
  // A window the machine cannot hold is refused now, before its arrays are
  // asked for one by one, with what it needs and what there is: out of
  // memory (status 1), foreseen.
  const double bytes = static_cast<double>(n) * (bytes_per_window_sample + bytes_per_row * (c.n + 1)) +
                       static_cast<double>(samples) * bytes_per_record_sample;
  const MemoryRoom room = memoryroom();
  if (bytes > room.bytes) {
    char why[512];
    std::snprintf(why, sizeof why,
                  "out of memory for the analysis: %zu values at a step of %g s, and %.3g s more for the column's "
                  "response to die out, take a window of %zu samples, about %.3g GB, more than the %.3g GB of %s; "
                  "likely cause: a step in other units than s",
                  samples, dt, tail, n, bytes / 1e9, room.bytes / 1e9, room.what);
    throw Error(exit_memory, why);
  }
  return n;
}

}  // namespace detail

namespace {

// Vectors of oscillators stepped together: enough independent recursions to
// keep the processor's multipliers busy, few enough that their states stay
// in registers.
constexpr std::size_t oscillator_lanes = 4;

// The oscillators of a response spectrum and the record they step through.
struct OscillatorBlocks {
  const double *a11, *a12, *a21, *a22, *b11, *b12, *b21, *b22, *zw, *inversewd, *a, *rest;
  std::size_t np, end;
  double *u, *v, *peak;
};

// Oscillators side by side in the lanes of a vector V, each lane the
// operations of one oscillator alone in the same order, so the same bits
// whatever the vector's width; a block of them steps through the record
// together, its states held in registers, and the blocks' independent
// recursions overlap one another's latency. A last block short of
// oscillators repeats its last one. A block stops once no later sample can
// raise a peak of its own (the bound of response_spectrum), so a wider
// block gives the same peaks.
template <class V, class Bits>
[[gnu::always_inline]] inline void stepblocks(const OscillatorBlocks& s) {
  constexpr std::size_t w = sizeof(V) / sizeof(double);
  // The bound is taken every stop_check samples, with a margin far beyond
  // the rounding of the recursion.
  constexpr std::size_t stop_check = 64;
  constexpr double stop_margin = 1 + 1e-6;
  constexpr std::size_t width = w * oscillator_lanes;
  Bits magnitude;
  for (std::size_t lane = 0; lane < w; ++lane) magnitude[lane] = 0x7fffffffffffffffLL;
  const std::size_t np = s.np;
  for (std::size_t j0 = 0; j0 < np; j0 += width) {
    V c11[oscillator_lanes], c12[oscillator_lanes], c21[oscillator_lanes], c22[oscillator_lanes];
    V d11[oscillator_lanes], d12[oscillator_lanes], d21[oscillator_lanes], d22[oscillator_lanes];
    V uu[oscillator_lanes], vv[oscillator_lanes], pk[oscillator_lanes];
    for (std::size_t g = 0; g < oscillator_lanes; ++g)
      for (std::size_t lane = 0; lane < w; ++lane) {
        const std::size_t j = std::min(j0 + w * g + lane, np - 1);
        c11[g][lane] = s.a11[j];
        c12[g][lane] = s.a12[j];
        c21[g][lane] = s.a21[j];
        c22[g][lane] = s.a22[j];
        d11[g][lane] = s.b11[j];
        d12[g][lane] = s.b12[j];
        d21[g][lane] = s.b21[j];
        d22[g][lane] = s.b22[j];
        uu[g][lane] = vv[g][lane] = pk[g][lane] = 0;
      }
    // The record's values at the two ends of a step in every lane; the end
    // of one step is the start of the next.
    V x1;
    for (std::size_t lane = 0; lane < w; ++lane) x1[lane] = s.end > 0 ? s.a[0] : 0;
    // Runs of stop_check steps, the bound taken after each whole one.
    for (std::size_t i0 = 0; i0 + 1 < s.end; i0 += stop_check) {
      if (i0 % 4096 == 0) interruption_point();
      const std::size_t last = std::min(i0 + stop_check, s.end - 1);
      for (std::size_t i = i0; i < last; ++i) {
        const V x0 = x1;
        for (std::size_t lane = 0; lane < w; ++lane) x1[lane] = s.a[i + 1];
#pragma GCC unroll 8
        for (std::size_t g = 0; g < oscillator_lanes; ++g) {
          const V un = c11[g] * uu[g] + c12[g] * vv[g] + d11[g] * x0 + d12[g] * x1;
          const V vn = c21[g] * uu[g] + c22[g] * vv[g] + d21[g] * x0 + d22[g] * x1;
          uu[g] = un;
          vv[g] = vn;
          // |un| by its sign bit, and the larger as std::max takes it: a
          // value that is not a number leaves the peak as it was.
          const V size = reinterpret_cast<V>(reinterpret_cast<Bits>(un) & magnitude);
          pk[g] = pk[g] < size ? size : pk[g];
        }
      }
      if (last == i0 + stop_check) {
        // The states are those of sample last; what excites them is yet to come from there.
        bool done = true;
        for (std::size_t g = 0; g < oscillator_lanes && done; ++g)
          for (std::size_t lane = 0; lane < w && done; ++lane) {
            const std::size_t j = std::min(j0 + w * g + lane, np - 1);
            const double uj = uu[g][lane], vj = vv[g][lane];
            const double q = (vj + s.zw[j] * uj) * s.inversewd[j];
            const double bound = std::sqrt(uj * uj + q * q) + s.rest[last] * s.inversewd[j];
            done = bound * stop_margin < pk[g][lane];
          }
        if (done) break;
      }
    }
    for (std::size_t g = 0; g < oscillator_lanes; ++g)
      for (std::size_t lane = 0; lane < w; ++lane) {
        const std::size_t j = j0 + w * g + lane;
        if (j >= np) continue;
        s.u[j] = uu[g][lane];
        s.v[j] = vv[g][lane];
        s.peak[j] = pk[g][lane];
      }
  }
}

// Two oscillators of a response spectrum a vector on every processor.
void stepnarrow(const OscillatorBlocks& s) { stepblocks<twolanes, twolanebits>(s); }

// Four oscillators a vector where the processor has AVX: the same operations
// lane by lane (no fused multiply-add), half the instructions.
#ifdef VANTORIK_FOUR_LANES
__attribute__((target("avx"))) void stepwide(const OscillatorBlocks& s) {
  stepblocks<fourlanes, fourlanebits>(s);
}
#else
void stepwide(const OscillatorBlocks& s) { stepnarrow(s); }
#endif

}  // namespace

std::vector<double> response_spectrum(const std::vector<double>& a, double dt, const std::vector<double>& periods,
                                      double damping) {
  if (!(dt > 0) || !std::isfinite(dt)) throw std::invalid_argument("response spectrum: the step must be above 0");
  if (!(damping >= 0 && damping < 1)) throw std::invalid_argument("response spectrum: damping from 0 to below 1");
  const std::size_t np = periods.size();
  // The oscillator u'' + 2 z w u' + w^2 u = -a(t), a linear over each step:
  // its state after a step is a fixed linear map of the state and the two
  // accelerations at the ends of the step. All the oscillators step together,
  // sample by sample, so that the compiler can step several at once.
  std::vector<double> a11(np), a12(np), a21(np), a22(np), b11(np), b12(np), b21(np), b22(np);
  const double z = damping;
  const double root = std::sqrt(1 - z * z);
  for (std::size_t j = 0; j < np; ++j) {
    const double period = periods[j];
    if (!(period > 0) || !std::isfinite(period))
      throw std::invalid_argument("response spectrum: the periods must be above 0");
    const double w = 2 * std::numbers::pi / period;
    const double wd = w * root;
    const double e = std::exp(-z * w * dt);
    const double s = std::sin(wd * dt);
    const double co = std::cos(wd * dt);
    const double w2 = w * w, w3 = w2 * w;
    a11[j] = e * (z / root * s + co);
    a12[j] = e * s / wd;
    a21[j] = -w / root * e * s;
    a22[j] = e * (co - z / root * s);
    const double p = (2 * z * z - 1) / (w2 * dt);
    const double r = 2 * z / (w3 * dt);
    b11[j] = e * ((p + z / w) * s / wd + (r + 1 / w2) * co) - r;
    b12[j] = -e * (p * s / wd + r * co) - 1 / w2 + r;
    const double cd = co - z / root * s;
    const double sd = wd * s + z * w * co;
    b21[j] = e * ((p + z / w) * cd - (r + 1 / w2) * sd) + 1 / (w2 * dt);
    b22[j] = -e * (p * cd - r * sd) - 1 / (w2 * dt);
  }
  // Past the last sample that moves the oscillators they only ring down:
  // stepping through the zeros would take them into subnormal numbers, and
  // the free vibration's peak is known from its state.
  double largest = 0;
  for (double x : a) largest = std::max(largest, std::fabs(x));
  std::size_t end = a.size();
  while (end > 0 && !(std::fabs(a[end - 1]) > 1e-13 * largest)) --end;
  end = std::min(a.size(), end + 1);
  std::vector<double> u(np, 0.0), v(np, 0.0), peak(np, 0.0);
  // An oscillator's displacement from a moment on is at most its free
  // vibration's amplitude, sqrt(u^2 + ((v + z w u) / wd)^2), plus the
  // excitation still to come, integral |a| / wd (the impulse response is at
  // most 1 / wd). rest[i] is dt times the sum of |a| from sample i to the
  // end, which bounds that integral for the linear segments. Once the bound
  // lies clearly below the peak of every oscillator of a block, none of its
  // later samples can raise a peak, and the block stops: the long tail of a
  // ringing column is stepped only by the oscillators it can still move.
  std::vector<double> rest(end + 1, 0.0);
  for (std::size_t i = end; i-- > 0;) rest[i] = rest[i + 1] + std::fabs(a[i]) * dt;
  std::vector<double> zw(np), inversewd(np);
  for (std::size_t j = 0; j < np; ++j) {
    const double w = 2 * std::numbers::pi / periods[j];
    zw[j] = z * w;
    inversewd[j] = 1 / (w * root);
  }
  const OscillatorBlocks blocks{a11.data(), a12.data(), a21.data(), a22.data(), b11.data(), b12.data(),
                                b21.data(), b22.data(), zw.data(), inversewd.data(), a.data(), rest.data(),
                                np, end, u.data(), v.data(), peak.data()};
  if (fourlanes_here()) stepwide(blocks);
  else stepnarrow(blocks);
  for (std::size_t j = 0; j < np; ++j) {
    const double w = 2 * std::numbers::pi / periods[j];
    // The free vibration from (u, v), of amplitude at most
    // sqrt(u^2 + ((v + z w u) / wd)^2): stepped on while that could still
    // exceed the peak, a period at the most when undamped.
    const double wd = w * root;
    const std::size_t limit = z == 0 ? static_cast<std::size_t>(std::ceil(periods[j] / dt)) + 1 : 10'000'000;
    for (std::size_t i = 0; i < limit && std::hypot(u[j], (v[j] + z * w * u[j]) / wd) > peak[j]; ++i) {
      if (i % 4096 == 4095) interruption_point();
      const double un = a11[j] * u[j] + a12[j] * v[j];
      v[j] = a21[j] * u[j] + a22[j] * v[j];
      u[j] = un;
      peak[j] = std::max(peak[j], std::fabs(un));
    }
    peak[j] *= w * w;
  }
  return peak;
}

namespace {

// The input history's spectrum: the same for every site the record is
// applied to, so the last one is kept (with the history, the step and the
// periods it is of, compared to the bit) and a later analysis of the same
// record takes it.
std::vector<double> inputspectrum(const std::vector<double>& input, double dt, const std::vector<double>& periods) {
  struct Kept {
    std::vector<double> input, periods, sa;
    double dt = 0;
  };
  static std::mutex guard;
  static Kept kept;
  const auto same = [](const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
  };
  {
    const std::lock_guard<std::mutex> lock(guard);
    if (std::bit_cast<std::uint64_t>(kept.dt) == std::bit_cast<std::uint64_t>(dt) && same(kept.input, input) &&
        same(kept.periods, periods))
      return kept.sa;
  }
  std::vector<double> sa = response_spectrum(input, dt, periods, design_damping);
  const std::lock_guard<std::mutex> lock(guard);
  kept = {input, periods, sa, dt};
  return sa;
}

}  // namespace

namespace detail {

struct TimeseriesWork::Kept {
  // The record's transform for a window of n samples, times the factors of
  // frequency that make it velocity and displacement.
  const Record* record = nullptr;
  std::size_t n = 0;
  FftwArray<fftw_complex> spectrum;
  std::vector<complex> acceleration, velocity, displacement;
  // The record's Fourier amplitudes above zero frequency and their largest,
  // for the surface's ratio to them.
  std::vector<double> amplitude;
  double largest = 0;
  // The buffers of one analysis, kept for the next one.
  FftwArray<double> x;
  FftwArray<fftw_complex> y, ya, yv, yd, ys;
  WaveTable table;
  std::vector<Reciprocal> inv;
  std::vector<complex> hsurface, hbase;
  std::vector<Scaled> ubase;
  std::vector<double> packed;
};

TimeseriesWork::TimeseriesWork() : kept(std::make_unique<Kept>()) {}
TimeseriesWork::~TimeseriesWork() = default;

TimeseriesResult timeseries(const Site& site, const Record& record, const TimeseriesOptions& options,
                            TimeseriesWork& work) {
  const std::size_t samples = record.acceleration.size();
  const double dt = record.dt;
  if (samples == 0) throw std::invalid_argument("timeseries: the record has no values");
  if (!(dt > 0) || !std::isfinite(dt)) throw std::invalid_argument("timeseries: the record's step must be above 0");
  const Column c = column(site, options.modulus);
  TimeseriesResult r;
  r.base_row = c.n + 1;
  r.input_row = options.input_row.value_or(r.base_row);
  if (r.input_row < 0 || r.input_row > r.base_row)
    throw std::invalid_argument("timeseries: input row " + std::to_string(r.input_row) +
                                " is outside the site: 0 (within the column at the top of the base) to " +
                                std::to_string(r.base_row) + " (the outcrop of the base row)");
  r.dt = dt;
  const std::size_t n = windowsamples(c, samples, dt);
  r.window = n;
  const std::size_t nf = n / 2 + 1;
  const Plans& fft = plans(n);
  const double window = static_cast<double>(n) * dt;

  TimeseriesWork::Kept& w = *work.kept;
  FftwArray<double>& x = w.x;
  FftwArray<fftw_complex>& y = w.y;
  x.resize(n);
  y.resize(nf);
  // The record's spectrum times a factor of frequency: acceleration to
  // velocity and displacement; nothing at zero frequency, where the relative
  // motion is none. The passes of an iteration share one window as a rule,
  // and then the one transform.
  std::vector<complex>& acceleration = w.acceleration;
  std::vector<complex>& velocity = w.velocity;
  std::vector<complex>& displacement = w.displacement;
  if (w.record != &record || w.n != n) {
    w.record = nullptr;
    w.spectrum.resize(nf);
    std::copy(record.acceleration.begin(), record.acceleration.end(), x.p);
    std::fill(x.p + samples, x.p + n, 0.0);
    interruption_point();
    fftw_execute_dft_r2c(fft.forward, x.p, w.spectrum.p);
    acceleration.resize(nf);
    velocity.resize(nf);
    displacement.resize(nf);
    for (std::size_t k = 0; k < nf; ++k) {
      if (k % 4096 == 0) interruption_point();
      acceleration[k] = get(w.spectrum[k]);
      const double omega = 2 * std::numbers::pi * static_cast<double>(k) / window;
      velocity[k] = k == 0 ? complex(0) : times(acceleration[k], complex(0, -window / (2 * std::numbers::pi * static_cast<double>(k))));
      displacement[k] = k == 0 ? complex(0) : times(acceleration[k], complex(-1 / (omega * omega), 0));
    }
    w.amplitude.resize(nf);
    w.largest = 0;
    for (std::size_t k = 1; k < nf; ++k) {
      w.amplitude[k] = std::abs(get(w.spectrum[k]));
      w.largest = std::max(w.largest, w.amplitude[k]);
    }
    w.record = &record;
    w.n = n;
  }

  // The column's waves at every frequency, and the reciprocal of the input
  // motion there: each transfer function is then a product.
  const double step = 2 * std::numbers::pi / window;
  wavetable(c, step, nf, w.table);
  const WaveTable& table = w.table;
  std::vector<Reciprocal>& inv = w.inv;
  std::vector<complex>& hsurface = w.hsurface;
  std::vector<complex>& hbase = w.hbase;
  std::vector<Scaled>& ubase = w.ubase;
  inv.resize(nf);
  hsurface.resize(nf);
  hbase.resize(nf);
  ubase.resize(nf);
  hsurface[0] = hbase[0] = 1;
  for (std::size_t k = 1; k < nf; ++k) {
    if (k % 4096 == 0) interruption_point();
    const WaveRows rows = rowsat(table, k);
    inv[k] = reciprocal(inputmotion(c, r.input_row, rows));
    hsurface[k] = times(within(rows, 0), inv[k]);
    ubase[k] = within(rows, c.n);
    hbase[k] = times(ubase[k], inv[k]);
  }

  // A history from its spectrum in y, into x; its peak. The scale 1/n is a
  // power of two: the peak may take it after. A long record's transforms
  // take a good part of a second each: a call stops between them, and
  // every few thousand frequencies of the loops between.
  const double invn = 1 / static_cast<double>(n);
  auto inverse = [&](FftwArray<fftw_complex>& spectrum_of) {
    interruption_point();
    fftw_execute_dft_c2r(fft.inverse, spectrum_of.p, x.p);
    return largestabs(x.p, n) * invn;
  };
  auto product = [&](FftwArray<fftw_complex>& out, const std::vector<complex>& motion, const std::vector<complex>& h) {
    for (std::size_t k = 0; k < nf; ++k) {
      if (k % 4096 == 0) interruption_point();
      put(out[k], times(motion[k], h[k]));
    }
  };

  // Every depth on its own: its absolute motion, its motion relative to the
  // top of the base, and its strain, from the input displacement; at zero
  // frequency the column moves as one. Two frequencies at once where the
  // column needs no powers of two (see sweeppairs); one at a time otherwise.
  const bool wide = fourlanes_here() && lanepart(table, nf, 4) > 0;
  const std::size_t part = wide ? lanepart(table, nf, 4) : lanepart(table, nf, 2);
  if (part > 0) {
    LaneInputs in{};
    in.acceleration = acceleration.data();
    in.velocity = velocity.data();
    in.displacement = displacement.data();
    in.inv = inv.data();
    in.ubase = ubase.data();
    in.step = step;
    in.part = part;
    packlanes(in, wide ? 4 : 2, w.packed);
  }
  const std::vector<Point> pts = points(c, site.depths);
  const bool motions = options.motions;
  FftwArray<fftw_complex>& ya = w.ya;
  FftwArray<fftw_complex>& yv = w.yv;
  FftwArray<fftw_complex>& yd = w.yd;
  // The surface's spectrum, before the depths: a depth at the surface has
  // the same, whose history is then taken once.
  FftwArray<fftw_complex>& ys = w.ys;
  ys.resize(nf);
  product(ys, acceleration, hsurface);
  std::vector<std::size_t> atsurface;
  if (motions) {
    ya.resize(nf);
    yv.resize(nf);
    yd.resize(nf);
  }
  for (const Point& point : pts) {
    interruption_point();
    const std::size_t l = static_cast<std::size_t>(point.layer);
    // The top of the base moves with itself: no rounding of two paths to it.
    const bool relative = point.z != c.top.back();
    PointSweep sweep = pointsweep(c, point, step);
    if (motions) {
      put(ya[0], acceleration[0]);
      put(yv[0], 0);
      put(yd[0], 0);
    }
    put(y[0], 0);
    if (part > 0 && static_cast<double>(nf - 1) * sweep.phase.growth < split_above - 1) {
      const LaneInputs in{&c,        &table,         step,          &sweep,  acceleration.data(),
                          velocity.data(), displacement.data(), inv.data(), ubase.data(), w.packed.data(), part,
                          motions,   relative,      ya.p,          yv.p,    yd.p,
                          y.p};
      if (wide) sweepwide(in);
      else sweepnarrow(in);
    } else
    for (std::size_t k = 1; k < nf; ++k) {
      if (k % 4096 == 0) interruption_point();
      const Wave at = nextwave(c, sweep, table, step);
      if (motions) {
        put(ya[k], times(acceleration[k], times(at.u, inv[k])));
        const complex rel = relative ? times(difference(at.u, ubase[k]), inv[k]) : complex(0);
        put(yv[k], times(velocity[k], rel));
        put(yd[k], times(displacement[k], rel));
      }
      put(y[k], times(displacement[k], times(Scaled{at.strain, at.u.exponent}, inv[k])));
    }
    r.z.push_back(point.z);
    if (motions) {
      // The surface's own spectrum, to the bit: its transform is made once,
      // for the surface's history below.
      const bool surface = point.z == 0 && std::memcmp(ya.p, ys.p, nf * sizeof(fftw_complex)) == 0;
      if (surface) atsurface.push_back(r.aabs.size());
      r.aabs.push_back(surface ? 0 : inverse(ya));
      // The top of the base moves with itself: its relative motions are
      // zeros, and so are their transforms.
      r.vrel.push_back(relative ? inverse(yv) : 0);
      r.drel.push_back(relative ? inverse(yd) : 0);
    }
    r.strain.push_back(inverse(y));
    r.stress.push_back((c.rho[l] * (c.v[l] * c.v[l])) * r.strain.back());
    // A strain that is not a number stays the largest: it is a failure, not a small strain.
    if (!std::isnan(r.max_strain) && !(r.strain.back() <= r.max_strain)) r.max_strain = r.strain.back();
  }

  std::vector<double> surface(n), basetop(n);
  r.surface_peak = inverse(ys);
  for (std::size_t i : atsurface) r.aabs[i] = r.surface_peak;
  for (std::size_t i = 0; i < n; ++i) surface[i] = x[i] * invn;
  product(y, acceleration, hbase);
  inverse(y);
  for (std::size_t i = 0; i < n; ++i) basetop[i] = x[i] * invn;

  // The surface over the input Fourier amplitude, from the surface history
  // itself; where the record holds no energy, the column's own ratio. An
  // iteration's pass (no motions) does without it.
  if (motions) {
    std::copy(surface.begin(), surface.end(), x.p);
    interruption_point();
    fftw_execute_dft_r2c(fft.forward, x.p, y.p);
    const double largest = w.largest;
    r.frequency.resize(nf - 1);
    r.ratio.resize(nf - 1);
    for (std::size_t k = 1; k < nf; ++k) {
      if (k % 4096 == 0) interruption_point();
      const double in = w.amplitude[k];
      r.frequency[k - 1] = static_cast<double>(k) / window;
      r.ratio[k - 1] = in > 1e-12 * largest ? std::abs(get(y[k])) / in : std::abs(hsurface[k]);
    }
  }

  const Design d = design(site);
  r.period = recordperiods(d.period);
  if (!d.period.empty())
    for (double t : r.period) r.design.push_back(designat(d, t));
  if (options.spectra) {
    std::vector<double> input(record.acceleration);
    input.resize(n, 0.0);
    r.input = inputspectrum(input, dt, r.period);
    r.basetop = response_spectrum(basetop, dt, r.period, design_damping);
    r.surface = response_spectrum(surface, dt, r.period, design_damping);
  } else {
    r.period.clear();
    r.design.clear();
  }

  r.time.resize(samples);
  for (std::size_t i = 0; i < samples; ++i) {
    if (i % 4096 == 0) interruption_point();
    r.time[i] = static_cast<double>(i) * dt;
  }
  r.input_acceleration = record.acceleration;
  r.surface_acceleration.assign(surface.begin(), surface.begin() + static_cast<std::ptrdiff_t>(samples));
  r.basetop_acceleration.assign(basetop.begin(), basetop.begin() + static_cast<std::ptrdiff_t>(samples));
  r.warnings = timeseriesnotes(site, r);
  return r;
}

}  // namespace detail

TimeseriesResult timeseries(const Site& site, const Record& record, const TimeseriesOptions& options) {
  detail::TimeseriesWork work;
  return detail::timeseries(site, record, options, work);
}

}  // namespace vantorik
