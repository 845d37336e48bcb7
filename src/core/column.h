// The column as the waves see it, under every method: the rows of a site with
// their thicknesses, design velocities and complex velocities, the impedance
// ratios, the layer of a depth, and the up- and down-going waves whose ratios
// are the transfer functions between any two places of the column.
#pragma once

#include <complex>
#include <string>
#include <cstddef>
#include <span>
#include <vector>

#include "vantorik/vantorik.h"

namespace vantorik::detail {

using complex = std::complex<double>;

// Why a complex-modulus convention cannot take this damping ratio, as the
// end of a sentence about it ("is above 0.5, ..."); empty when it can. Only
// dormieux refuses: above 0.5 its real part would be the root of a negative
// number.
std::string refusal(Modulus convention, double damping);

// G*/G of a soil of this damping ratio under a complex-modulus convention.
// Throws UsageError where refusal() gives a reason.
complex modulusfactor(Modulus convention, double damping);

// The layer holding depth z, from the layers' bottom depths listed from the
// surface down: the first layer whose bottom is at or below z, so that a depth
// on an interface belongs to the layer above. bottoms.size() when no layer
// holds z (below the last bottom, or not a number). With increasing bottoms
// the layer is found by bisection; the answer is that of the scan from the
// surface, which is taken for bottoms out of order.
std::size_t layerof(std::span<const double> bottoms, double z, bool increasing = true);

// Bottoms all numbers and strictly increasing: layerof may bisect them.
bool increasing(std::span<const double> bottoms);

// The quotient i y / V* of a row by Smith's rule, with the parts that depend
// on the row alone (the ratio of V*'s parts and the denominator) taken once:
// an analysis of many frequencies then divides twice per phase, not three
// times, and gets the same bits.
struct Slowness {
  double r = 0, d = 1;
  bool swapped = false;  // |Im V*| > |Re V*|: the ratio is Re / Im
};

// Rows 0 .. n, row n the base (a half-space); layers 0 .. n-1 above it.
struct Column {
  int n = 0;
  std::vector<double> top;       // top depth of each row
  std::vector<double> h;         // thickness of each layer
  std::vector<double> rho, v;    // density, design velocity cv * vs, per row
  std::vector<complex> vstar;    // complex velocity V sqrt(G*/G), per row
  std::vector<complex> alpha;    // impedance ratio of each layer to the row below it
  std::vector<complex> cplus;    // (1 + alpha) / 2 and (1 - alpha) / 2, per layer
  std::vector<complex> cminus;
  std::vector<Slowness> slowness;  // per row, for iphase
  bool increasing = true;        // the layers' bottoms top[1..n] increase
};

// What every method derives from a site's rows, in one place and one order
// of operations: per row the design velocity cv vs; per layer (rows 0 ..
// n-1) the thickness and the impedance ratio rho vsd / (rho' vsd') to the
// row below; over the layers the travel time, the sum of 4 h / vsd, and the
// mass, the sum of rho h. The spans are the caller's storage: the design
// velocities of n + 1 rows, the thicknesses and ratios of n layers.
struct Derived {
  double traveltime = 0;
  double mass = 0;
};
Derived derive(std::span<const double> top, std::span<const double> density, std::span<const double> velocity,
               std::span<const double> coefficient, std::span<double> designvelocity, std::span<double> thickness,
               std::span<double> impedance);

// The rows as they are, checked by nobody: the pull-back's own checks have
// passed, or the caller refuses what the waves cannot cross. velocity is the
// design velocity; thickness, when given, the layers' as derive() gave them
// (else taken from the tops).
Column column(std::span<const double> top, std::span<const double> density, std::span<const double> velocity,
              std::span<const double> damping, Modulus convention, std::span<const double> thickness = {});

// The column of a site, design velocity = coefficient * velocity. Throws
// UsageError for a row the waves cannot cross (a density or design
// velocity that is not positive, a damping below 0, a layer without
// thickness), and for no layer above the base.
Column column(const Site& site, Modulus convention = Modulus::seed);

// i k* y / omega for a layer's row: the phase i y / V* of a wave over depth
// (or omega times depth) y.
complex iphase(const Column& c, int row, double y);

// A complex number times 2^exponent: the amplitudes of a thick damped column
// grow beyond the doubles going down, so each row carries its own power of
// two. Powers of two scale exactly, and a column that never comes near the
// limits keeps exponent 0 everywhere, its numbers those of plain doubles.
struct Scaled {
  complex u;
  int exponent = 0;
};

// Up- and down-going amplitudes a[m], b[m] at the top of every row, times
// 2^exponent[m], with a[0] = b[0] = 1 at the free surface, for circular
// frequency omega.
struct Waves {
  std::vector<complex> a, b;
  std::vector<int> exponent;
};
void waves(const Column& c, double omega, Waves& w);

// The same into caller storage of n + 1 rows each (the analysis of many
// frequencies keeps them side by side), and a view of either.
void waves(const Column& c, double omega, complex* a, complex* b, int* exponent);
struct WaveRows {
  const complex* a;
  const complex* b;
  const int* exponent;
};
inline WaveRows rowsof(const Waves& w) { return {w.a.data(), w.b.data(), w.exponent.data()}; }

// The random-vibration analysis takes each layer's exponentials over half
// its thickness and squares them for the waves (a rounding or two apart from
// waves(), so for it only); the half ones serve the middle of the layer,
// where the iteration reads its strain. Per frequency j and layer m, at
// j * n + m: e^{x} = plus 2^exponent, e^{-x} = minus 2^exponent, x the phase
// iphase(c, m, omega_j h_m / 2).
struct Halves {
  complex* plus;
  complex* minus;
  int* exponent;
};
struct ConstHalves {
  const complex* plus;
  const complex* minus;
  const int* exponent;
};
// At frequencies omega_j that grow by a constant ratio (a logarithmic grid)
// the phase does too, so e^{x} advances by one multiplication with
// e^{(ratio - 1) x}, which advances with e^{(ratio - 1)^2 x}, which advances
// with e^{(ratio - 1)^3 x}, small enough for five terms of its series. They
// are taken afresh every sweep_fresh frequencies and wherever the phase is
// large: a few units in the last place from the exponentials themselves.
void halfexponentials(const Column& c, std::span<const double> omega, double ratio, Halves halves);
// The same for the phase iphase(c, row, omega_j y) of any depth y below the
// top of a row, frequency j's at out + j * stride.
void steppedexponentials(const Column& c, int row, double y, std::span<const double> omega, double ratio,
                         Halves out, std::size_t stride);
// The waves of one frequency from its half exponentials (its n of them).
void halvedwaves(const Column& c, complex* a, complex* b, int* exponent, ConstHalves halves);
// The same two in the lanes of a vector, every bit as theirs: the
// exponentials a run of sweep_fresh frequencies a lane; the waves of count
// frequencies, frequency i's rows at a + i * rows and halves at
// halves.plus + i * layers, some frequencies a lane.
void steppedexponentialslanes(const Column& c, int row, double y, std::span<const double> omega, double ratio,
                              Halves out, std::size_t stride);
std::size_t halvedwaveslanes(const Column& c, complex* a, complex* b, int* exponent, ConstHalves halves,
                             std::size_t rows, std::size_t layers, std::size_t count);

// The motions of the column that the transfer functions are ratios of.
// Within the column at the top of row m: A_m + B_m. At the outcrop of row m:
// 2 A_m (a free surface of the row's own material there).
Scaled within(WaveRows w, int row);
Scaled outcrop(WaveRows w, int row);
// The motion the design spectrum is given as: the outcrop of row q (from 1),
// or within the column at the top of the base for q = 0.
Scaled inputmotion(const Column& c, int q, WaveRows w);

// x / y, and |x / y|.
complex ratio(const Scaled& x, const Scaled& y);
double ratioabs(const Scaled& x, const Scaled& y);
// x - y in the larger of the two scales.
Scaled difference(const Scaled& x, const Scaled& y);

// A point of the column: the layer holding depth z and the depth below its top.
struct Point {
  double z = 0;
  int layer = 0;
  double local = 0;
};

// The point of depth z; false outside the column (above 0, below the top of
// the base, or not a number).
bool pointat(const Column& c, double z, Point& p);

// The depths of the list kept as "response.csv" keeps them: numbers from 0
// down to the top of the base.
std::vector<Point> points(const Column& c, const std::vector<double>& depths);

// Displacement and shear strain at a point for the waves at circular
// frequency omega, both in the point's scale.
struct Wave {
  Scaled u;
  complex strain;  // times 2^u.exponent
};
Wave wave(const Column& c, const Point& p, double omega, WaveRows w);
// The same with the exponentials of the point's phase given, e^{x} = eplus 2^k
// and e^{-x} = eminus 2^k, and ik = iphase(c, p.layer, omega), i k* of the layer.
Wave wave(const Point& p, WaveRows w, complex ik, complex eplus, complex eminus, int k);

// The transfer amplitude from the motion at the top of the base to the outcrop
// motion of row q (from 1), at circular frequency omega.
double basetooutcrop(const Column& c, int q, double omega);

}  // namespace vantorik::detail

namespace vantorik::detail {

// A recorded motion's transform needs the waves at thousands of frequencies
// k * step and the motion of every depth at each. The phases of a layer and
// of a point grow in proportion to the frequency, so their exponentials
// advance by one multiplication a step instead of an exponential, sine and
// cosine each; they are taken afresh every sweep_fresh steps (and at every
// step where a phase is beyond the doubles' plain range), so that rounding
// never gathers beyond a few units in the last place of what wave() gives.
inline constexpr std::size_t sweep_fresh = 32;

// e^{x} and e^{-x} (times 2^exponent) of the phase x = iphase(c, row, omega y)
// at omega = k * step, stepped from k to k + 1.
struct Stepper {
  int row = 0;
  double y = 0;
  std::size_t k = 0;
  complex plus{1, 0}, minus{1, 0}, plusstep, minusstep;
  double growth = 0;  // the real part of one step's phase
  int exponent = 0;
};
Stepper stepper(const Column& c, int row, double y, double step);

// A phase whose growing exponential would pass e^split_above is taken apart
// into a power of two and the rest.
inline constexpr double split_above = 300;

// The complex product with its double operations spelled out in a fixed
// order (the library's operator checks every product for infinities, which
// costs more than the product at thousands of frequencies).
[[gnu::always_inline]] inline complex times(complex x, complex y) {
  return {x.real() * y.real() - x.imag() * y.imag(), x.real() * y.imag() + x.imag() * y.real()};
}

// The exponentials of s.k taken afresh, as at the start of every run of
// sweep_fresh steps and wherever a phase leaves the plain range.
void refresh(const Column& c, Stepper& s, double step);

// From k to k + 1: a multiplication, inline, as the sweeps call it at every
// frequency of every layer and point.
[[gnu::always_inline]] inline void advance(const Column& c, Stepper& s, double step) {
  ++s.k;
  const double kd = static_cast<double>(s.k);
  if (s.k % sweep_fresh == 1 || !(kd * s.growth < split_above - 1)) {
    refresh(c, s, step);
  } else {
    s.plus = times(s.plus, s.plusstep);
    s.minus = times(s.minus, s.minusstep);
  }
}

// The waves of every row at the frequencies k * step, k = 0 .. count - 1,
// side by side.
struct WaveTable {
  std::size_t rows = 0;  // n + 1
  std::vector<complex> a, b;
  std::vector<int> exponent;
  bool scaled = false;  // some row carries a power of two (an exponent not 0)
};
// Into t, whose storage is kept from an earlier table of as many rows and
// frequencies.
void wavetable(const Column& c, double step, std::size_t count, WaveTable& t);
inline WaveRows rowsat(const WaveTable& t, std::size_t k) {
  return {t.a.data() + k * t.rows, t.b.data() + k * t.rows, t.exponent.data() + k * t.rows};
}

// A point's displacement and strain at the frequencies of a table, one after
// another from k = 1: wave() without an exponential at every frequency.
struct PointSweep {
  Point point;
  Stepper phase;
  complex slope;  // iphase(c, layer, 1): i k* over omega
};
PointSweep pointsweep(const Column& c, const Point& p, double step);
[[gnu::always_inline]] inline Wave nextwave(const Column& c, PointSweep& s, const WaveTable& t, double step) {
  advance(c, s.phase, step);
  const WaveRows w = rowsat(t, s.phase.k);
  const std::size_t m = static_cast<std::size_t>(s.point.layer);
  const complex up = times(w.a[m], s.phase.plus);
  const complex down = times(w.b[m], s.phase.minus);
  // i k* is omega times the slope: no division at every frequency.
  const double omega = static_cast<double>(s.phase.k) * step;
  return {{{up.real() + down.real(), up.imag() + down.imag()}, w.exponent[m] + s.phase.exponent},
          times({s.slope.real() * omega, s.slope.imag() * omega},
                {up.real() - down.real(), up.imag() - down.imag()})};
}

}  // namespace vantorik::detail
