#include "core/column.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <optional>
#include <string>
#include <string_view>

#include "core/lanes.h"
#include "core/shortest.h"

namespace vantorik::detail {

namespace {

// Complex arithmetic with every operation spelled out, so that the order of
// the double operations is fixed: the pull-back's transfer amplitude is
// printed in "mode.csv" and must not move with a library's choice.
complex mul(complex x, complex y) {
  return {x.real() * y.real() - x.imag() * y.imag(), x.real() * y.imag() + x.imag() * y.real()};
}
complex add(complex x, complex y) { return {x.real() + y.real(), x.imag() + y.imag()}; }
complex sub(complex x, complex y) { return {x.real() - y.real(), x.imag() - y.imag()}; }

// Smith's scaled quotient.
complex div(complex x, complex y) {
  if (std::fabs(y.imag()) > std::fabs(y.real())) {
    const double r = y.real() / y.imag();
    const double d = y.real() * r + y.imag();
    return {(x.real() * r + x.imag()) / d, (x.imag() * r - x.real()) / d};
  }
  const double r = y.imag() / y.real();
  const double d = y.real() + y.imag() * r;
  return {(x.real() + x.imag() * r) / d, (x.imag() - x.real() * r) / d};
}

Slowness slownessof(complex v) {
  // As div() takes {0, y} / v apart.
  if (std::fabs(v.imag()) > std::fabs(v.real())) {
    const double r = v.real() / v.imag();
    return {r, v.real() * r + v.imag(), true};
  }
  const double r = v.imag() / v.real();
  return {r, v.real() + v.imag() * r, false};
}

// div({0, y}, v) from v's slowness, the same operations on the same numbers.
complex quotient(const Slowness& s, double y) {
  if (s.swapped) return {(0.0 * s.r + y) / s.d, (y * s.r - 0.0) / s.d};
  return {(0.0 + y * s.r) / s.d, (y - 0.0 * s.r) / s.d};
}

complex scale2(complex x, int e) { return {std::ldexp(x.real(), e), std::ldexp(x.imag(), e)}; }

bool positive(double x) { return std::isfinite(x) && x > 0; }

// A phase beyond split_above (column.h): the decaying exponential then goes
// to 0 with the power of two taken out, as it should beside the growing one.
// Past this the row's amplitudes are brought back to about 1 by a power of two.
const double renormalise_above = std::ldexp(1.0, 256);
// No column of the earth reaches this; a phase beyond it is left to overflow.
constexpr double split_limit = 1e7;
// A stepped e^{x} whose square magnitude passes this (|x| near split_above)
// is taken afresh instead.
const double step_growth_limit = std::exp(2 * 290.0);

// e^{x} and e^{-x} of a phase x with the power of two k taken out of both:
// e^{x} = plus 2^k, e^{-x} = minus 2^k. The two share the cosine and the
// sine of Im x (the sine is odd and the cosine even to the last bit), so the
// one sincos serves both.
void exponentials(complex x, complex& plus, complex& minus, int& k) {
  k = 0;
  double up = x.real(), down = -x.real();
  if (x.real() > split_above && x.real() < split_limit) {
    k = static_cast<int>(x.real() / std::numbers::ln2);
    const double off = k * std::numbers::ln2;
    up = x.real() - off;
    down = -x.real() - off;
  }
  const double cosine = std::cos(x.imag()), sine = std::sin(x.imag());
  const double grow = std::exp(up), decay = std::exp(down);
  plus = {grow * cosine, grow * sine};
  minus = {decay * cosine, -(decay * sine)};
}

// exponentials() with e^{-x} the reciprocal of e^{x} where no power of two
// is taken out: one exponential fewer, a rounding or two apart. For the
// random-vibration analysis only; the pull-back keeps exponentials().
void quickexponentials(complex x, complex& plus, complex& minus, int& k) {
  if (x.real() > split_above && x.real() < split_limit) {
    exponentials(x, plus, minus, k);
    return;
  }
  k = 0;
  const double cosine = std::cos(x.imag()), sine = std::sin(x.imag());
  const double grow = std::exp(x.real());
  const double decay = 1 / grow;
  plus = {grow * cosine, grow * sine};
  minus = {decay * cosine, -(decay * sine)};
}

// e^{x} for |x| below 1e-3, to the last bit: 1 + x + x^2/2 + ... by
// Horner's rule, to x^5/120, or to x^3/6 for |x| below 1e-5.
complex smallexponential(complex x, int terms) {
  constexpr double inverse[6] = {0, 1, 1 / 2.0, 1 / 3.0, 1 / 4.0, 1 / 5.0};
  complex e{1, 0};
  for (int j = terms; j >= 1; --j) {
    const complex t = mul(x, e);
    e = {1 + t.real() * inverse[j], t.imag() * inverse[j]};
  }
  return e;
}

double largest(complex x, complex y) {
  return std::max({std::fabs(x.real()), std::fabs(x.imag()), std::fabs(y.real()), std::fabs(y.imag())});
}

// A row's two amplitudes brought back to about 1 by a power of two, taken
// into its exponent, once the larger part passes the doubles' comfortable
// range (a part that is not a number is left to show itself).
void keepinrange(complex& a, complex& b, int& exponent) {
  const double big = largest(a, b);
  if (big > renormalise_above && std::isfinite(big)) {
    const int down = std::ilogb(big);
    a = scale2(a, -down);
    b = scale2(b, -down);
    exponent += down;
  }
}

}  // namespace

std::string refusal(Modulus convention, double damping) {
  if (convention != Modulus::dormieux || damping <= 0.5) return {};
  return "is above 0.5, the most the dormieux complex modulus takes (seed, kramer and udaka take it)";
}

complex modulusfactor(Modulus convention, double damping) {
  if (const std::string why = refusal(convention, damping); !why.empty())
    throw UsageError("the damping ratio " + shortest(damping) + " " + why);
  const double x = damping;
  switch (convention) {
    case Modulus::seed:
      return {1, 2 * x};
    case Modulus::kramer:
      return {1 - x * x, 2 * x};
    case Modulus::udaka:
      return {1 - 2 * (x * x), 2 * x * std::sqrt(1 - x * x)};
    case Modulus::dormieux:
      return {std::sqrt(1 - 4 * (x * x)), 2 * x};
  }
  throw UsageError("unknown complex-modulus convention");
}

std::size_t layerof(std::span<const double> bottoms, double z, bool increasing) {
  if (std::isnan(z)) return bottoms.size();
  if (increasing) return static_cast<std::size_t>(std::lower_bound(bottoms.begin(), bottoms.end(), z) - bottoms.begin());
  for (std::size_t i = 0; i < bottoms.size(); ++i)
    if (z <= bottoms[i]) return i;
  return bottoms.size();
}

bool increasing(std::span<const double> bottoms) {
  for (std::size_t i = 0; i < bottoms.size(); ++i) {
    if (std::isnan(bottoms[i])) return false;
    if (i > 0 && !(bottoms[i - 1] < bottoms[i])) return false;
  }
  return true;
}

Derived derive(std::span<const double> top, std::span<const double> density, std::span<const double> velocity,
               std::span<const double> coefficient, std::span<double> designvelocity, std::span<double> thickness,
               std::span<double> impedance) {
  for (std::size_t i = 0; i < top.size(); ++i) designvelocity[i] = coefficient[i] * velocity[i];
  Derived d;
  for (std::size_t i = 0; i + 1 < top.size(); ++i) {
    thickness[i] = top[i + 1] - top[i];
    d.mass = d.mass + density[i] * thickness[i];
    impedance[i] = ((density[i] * designvelocity[i]) / density[i + 1]) / designvelocity[i + 1];
    d.traveltime = d.traveltime + (thickness[i] * 4) / designvelocity[i];
  }
  return d;
}

Column column(std::span<const double> top, std::span<const double> density, std::span<const double> velocity,
              std::span<const double> damping, Modulus convention, std::span<const double> thickness) {
  Column c;
  c.n = static_cast<int>(top.size()) - 1;
  c.top.assign(top.begin(), top.end());
  c.rho.assign(density.begin(), density.end());
  c.v.assign(velocity.begin(), velocity.end());
  for (std::size_t m = 0; m < top.size(); ++m) {
    const complex root = std::sqrt(modulusfactor(convention, damping[m]));
    c.vstar.push_back({velocity[m] * root.real(), velocity[m] * root.imag()});
    c.slowness.push_back(slownessof(c.vstar.back()));
  }
  for (int m = 0; m < c.n; ++m) {
    const std::size_t i = static_cast<std::size_t>(m);
    c.h.push_back(thickness.empty() ? top[i + 1] - top[i] : thickness[i]);
    const complex scaled{(density[i] * c.vstar[i].real()) / density[i + 1],
                         (density[i] * c.vstar[i].imag()) / density[i + 1]};
    const complex alpha = div(scaled, c.vstar[i + 1]);
    c.alpha.push_back(alpha);
    c.cplus.push_back({(1 + alpha.real()) / 2, alpha.imag() / 2});
    c.cminus.push_back({(1 - alpha.real()) / 2, -alpha.imag() / 2});
  }
  c.increasing = c.n < 1 || increasing(top.subspan(1));
  return c;
}

Column column(const Site& site, Modulus convention) {
  const auto& rows = site.layers;
  const std::string file = files::layer;
  if (rows.size() < 2) throw UsageError(file + ": the waves need a layer above the base, and the site has none");
  std::vector<double> top, rho, vs, cv, damping;
  for (std::size_t m = 0; m < rows.size(); ++m) {
    const Layer& l = rows[m];
    top.push_back(l.top);
    rho.push_back(l.density);
    vs.push_back(l.velocity);
    cv.push_back(l.coefficient);
    damping.push_back(l.damping);
  }
  std::vector<double> v(rows.size()), h(rows.size() - 1), impedance(rows.size() - 1);
  derive(top, rho, vs, cv, v, h, impedance);
  for (std::size_t m = 0; m < rows.size(); ++m) {
    const Layer& l = rows[m];
    const std::string row = file + ", row " + std::to_string(m + 1);
    if (!positive(l.density))
      throw UsageError(row + ", density: " + shortest(l.density) + " is not a positive number, and the waves cannot cross it");
    if (!positive(v[m]))
      throw UsageError(row + ": the design velocity " + shortest(v[m]) +
                       " (velocity times coefficient) is not a positive number, and the waves cannot cross it");
    if (!std::isfinite(l.damping) || l.damping < 0)
      throw UsageError(row + ", damping ratio: " + shortest(l.damping) + " is not a number of 0 or more");
    if (!std::isfinite(l.top)) throw UsageError(row + ", top depth: " + shortest(l.top) + " is not a number");
    if (const std::string why = refusal(convention, l.damping); !why.empty())
      throw UsageError(row + ", damping ratio: " + shortest(l.damping) + " " + why);
    if (m > 0 && !positive(h[m - 1]))
      throw UsageError(row + ", top depth: " + shortest(l.top) + " leaves layer " + std::to_string(m) +
                       " without thickness (its top is " + shortest(rows[m - 1].top) + ")");
  }
  return column(top, rho, v, damping, convention, h);
}

complex iphase(const Column& c, int row, double y) {
  return quotient(c.slowness[static_cast<std::size_t>(row)], y);
}

void waves(const Column& c, double omega, complex* a, complex* b, int* exponent) {
  a[0] = b[0] = 1;
  exponent[0] = 0;
  for (int m = 0; m < c.n; ++m) {
    const std::size_t i = static_cast<std::size_t>(m);
    complex xplus, xminus;
    int k;
    exponentials(iphase(c, m, omega * c.h[i]), xplus, xminus, k);
    const complex cp = c.cplus[i], cm = c.cminus[i];
    complex an = add(mul(mul(cp, a[i]), xplus), mul(mul(cm, b[i]), xminus));
    complex bn = add(mul(mul(cm, a[i]), xplus), mul(mul(cp, b[i]), xminus));
    int e = exponent[i] + k;
    keepinrange(an, bn, e);
    a[i + 1] = an;
    b[i + 1] = bn;
    exponent[i + 1] = e;
  }
}

void waves(const Column& c, double omega, Waves& w) {
  const std::size_t rows = static_cast<std::size_t>(c.n) + 1;
  w.a.resize(rows);
  w.b.resize(rows);
  w.exponent.resize(rows);
  waves(c, omega, w.a.data(), w.b.data(), w.exponent.data());
}

void steppedexponentials(const Column& c, int row, double y, std::span<const double> omega, double ratio,
                         Halves out, std::size_t stride) {
  const double q = ratio - 1;
  // e^{q^l x} for l = 0, 1, 2 at the frequency reached, and q^3 x.
  complex level0, level1, level2, third;
  bool stepping = false;
  int terms = 5;
  for (std::size_t j = 0; j < omega.size(); ++j) {
    const std::size_t at = j * stride;
    complex& plus = out.plus[at];
    complex& minus = out.minus[at];
    int& k = out.exponent[at];
    if (stepping && j % sweep_fresh != 0) {
      // x grows by the ratio from one frequency to the next, so e^{q^l x}
      // becomes e^{q^l x} e^{q^(l+1) x}.
      level0 = mul(level0, level1);
      level1 = mul(level1, level2);
      level2 = mul(level2, smallexponential(third, terms));
      third = {third.real() * ratio, third.imag() * ratio};
      const double square = level0.real() * level0.real() + level0.imag() * level0.imag();
      if (square < step_growth_limit) {
        plus = level0;
        const double inverse = 1 / square;
        minus = {level0.real() * inverse, -(level0.imag() * inverse)};
        k = 0;
        continue;
      }
    }
    // Afresh: at the first frequency, every sweep_fresh, and wherever the
    // phase is too large to step (a power of two is taken out of it).
    const complex x = iphase(c, row, omega[j] * y);
    quickexponentials(x, plus, minus, k);
    const complex x1{x.real() * q, x.imag() * q};
    const complex x3{x1.real() * (q * q), x1.imag() * (q * q)};
    const double size = std::fabs(x3.real()) + std::fabs(x3.imag());
    stepping = k == 0 && size < 1e-3 && x.real() < split_above;
    if (!stepping) continue;
    // Over sweep_fresh steps q^3 x grows by the ratio^32, a few tens of per
    // cent at most.
    terms = size < 5e-6 ? 3 : 5;
    level0 = plus;
    int k1 = 0;
    complex unused;
    quickexponentials(x1, level1, unused, k1);
    quickexponentials({x1.real() * q, x1.imag() * q}, level2, unused, k1);
    third = x3;
  }
}

void halfexponentials(const Column& c, std::span<const double> omega, double ratio, Halves halves) {
  const std::size_t layers = static_cast<std::size_t>(c.n);
  for (std::size_t m = 0; m < layers; ++m)
    steppedexponentials(c, static_cast<int>(m), 0.5 * c.h[m], omega, ratio,
                        {halves.plus + m, halves.minus + m, halves.exponent + m}, layers);
}

void halvedwaves(const Column& c, complex* a, complex* b, int* exponent, ConstHalves halves) {
  a[0] = b[0] = 1;
  exponent[0] = 0;
  for (int m = 0; m < c.n; ++m) {
    const std::size_t i = static_cast<std::size_t>(m);
    const complex hplus = halves.plus[i], hminus = halves.minus[i];
    const int hk = halves.exponent[i];
    // The up- and down-going waves carried to the bottom of the layer, then
    // split at the interface: four products where waves() takes eight.
    const complex rising = mul(a[i], mul(hplus, hplus)), falling = mul(b[i], mul(hminus, hminus));
    const complex cp = c.cplus[i], cm = c.cminus[i];
    complex an = add(mul(cp, rising), mul(cm, falling));
    complex bn = add(mul(cm, rising), mul(cp, falling));
    int e = exponent[i] + 2 * hk;
    keepinrange(an, bn, e);
    a[i + 1] = an;
    b[i + 1] = bn;
    exponent[i + 1] = e;
  }
}

namespace {

// The stepped exponentials and the halved waves in the lanes of a vector:
// each lane makes the operations of the one-at-a-time function in their
// order, with no fused multiply-add, so that every result keeps its bits;
// whatever a lane cannot take in step with the others (a phase taken afresh,
// a row brought back into range) it takes alone, by the same code.

// Whether every lane of a comparison holds.
template <class B>
[[gnu::always_inline]] inline bool everylane(const B& b) {
  if constexpr (sizeof(B) == 16) {
    return (b[0] & b[1]) != 0;
  } else {
    const B half = b & __builtin_shufflevector(b, b, 2, 3, 0, 1);
    return (half[0] & half[1]) != 0;
  }
}

// One frequency of steppedexponentials taken afresh, and the stepping state
// it leaves: as the one-at-a-time loop takes it at the first frequency of a
// run, every sweep_fresh, and wherever the phase is too large to step.
struct StepState {
  complex level0, level1, level2, third;
  bool stepping = false;
  int terms = 5;
};

void afresh(const Column& c, int row, double y, double omega, double q, complex& plus, complex& minus, int& k,
            StepState& s) {
  const complex x = iphase(c, row, omega * y);
  quickexponentials(x, plus, minus, k);
  const complex x1{x.real() * q, x.imag() * q};
  const complex x3{x1.real() * (q * q), x1.imag() * (q * q)};
  const double size = std::fabs(x3.real()) + std::fabs(x3.imag());
  s.stepping = k == 0 && size < 1e-3 && x.real() < split_above;
  if (!s.stepping) return;
  s.terms = size < 5e-6 ? 3 : 5;
  s.level0 = plus;
  int k1 = 0;
  complex unused;
  quickexponentials(x1, s.level1, unused, k1);
  quickexponentials({x1.real() * q, x1.imag() * q}, s.level2, unused, k1);
  s.third = x3;
}

// The lanes are runs of sweep_fresh frequencies: each run starts afresh, so
// the runs are independent, and lane l of a group takes run g + l.
template <class V, class B>
[[gnu::always_inline]] inline void steppedlanes(const Column& c, int row, double y, std::span<const double> omega,
                                                double ratio, Halves out, std::size_t stride) {
  constexpr std::size_t w = sizeof(V) / sizeof(double);
  const double q = ratio - 1;
  const std::size_t nf = omega.size();
  const std::size_t runs = (nf + sweep_fresh - 1) / sweep_fresh;
  constexpr double inverse[6] = {0, 1, 1 / 2.0, 1 / 3.0, 1 / 4.0, 1 / 5.0};
  V one{}, vratio{}, limit{};
  for (std::size_t l = 0; l < w; ++l) one[l] = 1, vratio[l] = ratio, limit[l] = step_growth_limit;
  for (std::size_t g = 0; g < runs; g += w) {
    StepState st[w];
    std::size_t first[w], count[w];
    for (std::size_t l = 0; l < w; ++l) {
      first[l] = (g + l) * sweep_fresh;
      count[l] = first[l] < nf ? std::min(sweep_fresh, nf - first[l]) : 0;
    }
    unsigned stepping = 0, five = 0;
    // The lanes' states as plain doubles, where a lane taken afresh puts its
    // own; the vectors are loaded from them after.
    alignas(sizeof(V)) double state[8][w] = {};
    const auto fresh = [&](std::size_t l, std::size_t t) {
      const std::size_t at = (first[l] + t) * stride;
      StepState& s = st[l];
      afresh(c, row, y, omega[first[l] + t], q, out.plus[at], out.minus[at], out.exponent[at], s);
      const unsigned bit = 1u << l;
      stepping = s.stepping ? stepping | bit : stepping & ~bit;
      five = s.terms == 5 ? five | bit : five & ~bit;
      if (!s.stepping) return;
      state[0][l] = s.level0.real(), state[1][l] = s.level0.imag();
      state[2][l] = s.level1.real(), state[3][l] = s.level1.imag();
      state[4][l] = s.level2.real(), state[5][l] = s.level2.imag();
      state[6][l] = s.third.real(), state[7][l] = s.third.imag();
    };
    V l0r, l0i, l1r, l1i, l2r, l2i, tr, ti;
    const auto load = [&] {
      std::memcpy(&l0r, state[0], sizeof(V)), std::memcpy(&l0i, state[1], sizeof(V));
      std::memcpy(&l1r, state[2], sizeof(V)), std::memcpy(&l1i, state[3], sizeof(V));
      std::memcpy(&l2r, state[4], sizeof(V)), std::memcpy(&l2i, state[5], sizeof(V));
      std::memcpy(&tr, state[6], sizeof(V)), std::memcpy(&ti, state[7], sizeof(V));
    };
    const auto keep = [&] {
      std::memcpy(state[0], &l0r, sizeof(V)), std::memcpy(state[1], &l0i, sizeof(V));
      std::memcpy(state[2], &l1r, sizeof(V)), std::memcpy(state[3], &l1i, sizeof(V));
      std::memcpy(state[4], &l2r, sizeof(V)), std::memcpy(state[5], &l2i, sizeof(V));
      std::memcpy(state[6], &tr, sizeof(V)), std::memcpy(state[7], &ti, sizeof(V));
    };
    for (std::size_t l = 0; l < w; ++l)
      if (count[l] > 0) fresh(l, 0);
    load();
    const bool whole = count[w - 1] == sweep_fresh;
    constexpr unsigned every = (1u << w) - 1;
    for (std::size_t t = 1; t < sweep_fresh; ++t) {
      unsigned active = every;
      if (!whole) {
        active = 0;
        for (std::size_t l = 0; l < w; ++l) active |= t < count[l] ? 1u << l : 0u;
        if (active == 0) break;
      }
      const unsigned on = stepping & active;
      unsigned outside = 0;
      if (on != 0) {
        // level0 *= level1, level1 *= level2, level2 *= e^{third}, as
        // the one-at-a-time loop.
        const V n0r = l0r * l1r - l0i * l1i, n0i = l0r * l1i + l0i * l1r;
        const V n1r = l1r * l2r - l1i * l2i, n1i = l1r * l2i + l1i * l2r;
        // smallexponential(third, terms): the lanes of three terms keep 1
        // through the first two.
        V er = one, ei{};
        const unsigned five_on = five & on;
        if (five_on != 0) {
          B pick{};
          for (std::size_t l = 0; l < w; ++l) pick[l] = five_on >> l & 1u ? -1 : 0;
          for (int j = 5; j >= 4; --j) {
            const V mr = tr * er - ti * ei, mi = tr * ei + ti * er;
            const V nr = one + mr * inverse[j], ni = mi * inverse[j];
            er = reinterpret_cast<V>((reinterpret_cast<B>(nr) & pick) | (reinterpret_cast<B>(er) & ~pick));
            ei = reinterpret_cast<V>((reinterpret_cast<B>(ni) & pick) | (reinterpret_cast<B>(ei) & ~pick));
          }
        }
        for (int j = 3; j >= 1; --j) {
          const V mr = tr * er - ti * ei, mi = tr * ei + ti * er;
          er = one + mr * inverse[j], ei = mi * inverse[j];
        }
        const V n2r = l2r * er - l2i * ei, n2i = l2r * ei + l2i * er;
        l2r = n2r, l2i = n2i;
        l0r = n0r, l0i = n0i, l1r = n1r, l1i = n1i;
        tr = tr * vratio, ti = ti * vratio;
        const V square = l0r * l0r + l0i * l0i;
        const V inv = one / square;
        const V mr = l0r * inv, mi = -(l0i * inv);
        const B inrange = square < limit;
        const bool allin = on == every && everylane(inrange);
        if (allin) {
          // Every lane stepped and in range, as nearly always: lane l's
          // frequency is sweep_fresh on from lane l - 1's.
          for (std::size_t l = 0; l < w; ++l) out.exponent[(first[l] + t) * stride] = 0;
          const std::size_t at = (first[0] + t) * stride;
          putlanes(parts(out.plus + at), sweep_fresh * stride, Lanes<V>{l0r, l0i});
          putlanes(parts(out.minus + at), sweep_fresh * stride, Lanes<V>{mr, mi});
        }
        for (std::size_t l = 0; l < w && !allin; ++l) {
          if (!(on >> l & 1u)) continue;
          const std::size_t at = (first[l] + t) * stride;
          if (inrange[l]) {
            out.plus[at] = {l0r[l], l0i[l]};
            out.minus[at] = {mr[l], mi[l]};
            out.exponent[at] = 0;
          } else {
            outside |= 1u << l;
          }
        }
      }
      // Lanes out of range, and lanes not stepping, take the frequency afresh.
      if (const unsigned again = outside | (active & ~on); again != 0) {
        keep();
        for (std::size_t l = 0; l < w; ++l)
          if (again >> l & 1u) fresh(l, t);
        load();
      }
    }
  }
}

// halvedwaves at w frequencies side by side, frequency i0 + l in lane l,
// their rows `rows` apart and their halves `layers` apart.
template <class V, class B>
[[gnu::always_inline]] inline void halvedlanes(const Column& c, complex* a, complex* b, int* exponent,
                                               ConstHalves halves, std::size_t rows, std::size_t layers) {
  constexpr std::size_t w = sizeof(V) / sizeof(double);
  B magnitude{};
  for (std::size_t l = 0; l < w; ++l) magnitude[l] = 0x7fffffffffffffffLL;
  // The halves' powers of two of the w frequencies lie side by side: where
  // all are 0 (every column but thick damped ones) the rows' stay as they are.
  int anyhalf = 0;
  for (std::size_t k = 0; k < w * layers; ++k) anyhalf |= halves.exponent[k];
  V arr{}, ari{}, brr{}, bri{};
  int ex[w];
  for (std::size_t l = 0; l < w; ++l) {
    a[l * rows] = b[l * rows] = 1;
    exponent[l * rows] = 0;
    arr[l] = brr[l] = 1;
    ex[l] = 0;
  }
  const double range = renormalise_above;
  for (std::size_t i = 0; i < static_cast<std::size_t>(c.n); ++i) {
    const Lanes<V> plushalf = getlanes<V>(parts(halves.plus + i), layers);
    const Lanes<V> minushalf = getlanes<V>(parts(halves.minus + i), layers);
    const V pr = plushalf.re, pi = plushalf.im, mr = minushalf.re, mi = minushalf.im;
    // mul(a, mul(h, h)) and mul(b, mul(h-, h-)).
    const V p2r = pr * pr - pi * pi, p2i = pr * pi + pi * pr;
    const V m2r = mr * mr - mi * mi, m2i = mr * mi + mi * mr;
    const V rr = arr * p2r - ari * p2i, ri = arr * p2i + ari * p2r;
    const V fr = brr * m2r - bri * m2i, fi = brr * m2i + bri * m2r;
    const double cpr = c.cplus[i].real(), cpi = c.cplus[i].imag();
    const double cmr = c.cminus[i].real(), cmi = c.cminus[i].imag();
    arr = (cpr * rr - cpi * ri) + (cmr * fr - cmi * fi);
    ari = (cpr * ri + cpi * rr) + (cmr * fi + cmi * fr);
    brr = (cmr * rr - cmi * ri) + (cpr * fr - cpi * fi);
    bri = (cmr * ri + cmi * rr) + (cpr * fi + cpi * fr);
    if (anyhalf != 0)
      for (std::size_t l = 0; l < w; ++l) ex[l] += 2 * halves.exponent[l * layers + i];
    putlanes(parts(a + i + 1), rows, Lanes<V>{arr, ari});
    putlanes(parts(b + i + 1), rows, Lanes<V>{brr, bri});
    // A part past the range, or not a number, in some lane: the sum of the
    // four parts' sizes of every lane is then past it or not a number, and
    // those rows are brought back as keepinrange brings them.
    const V size = reinterpret_cast<V>(reinterpret_cast<B>(arr) & magnitude) +
                   reinterpret_cast<V>(reinterpret_cast<B>(ari) & magnitude) +
                   reinterpret_cast<V>(reinterpret_cast<B>(brr) & magnitude) +
                   reinterpret_cast<V>(reinterpret_cast<B>(bri) & magnitude);
    double total = size[0];
    for (std::size_t l = 1; l < w; ++l) total += size[l];
    if (!(total <= range)) {
      for (std::size_t l = 0; l < w; ++l) keepinrange(a[l * rows + i + 1], b[l * rows + i + 1], ex[l]);
      const Lanes<V> ka = getlanes<V>(parts(a + i + 1), rows), kb = getlanes<V>(parts(b + i + 1), rows);
      arr = ka.re, ari = ka.im, brr = kb.re, bri = kb.im;
    }
    for (std::size_t l = 0; l < w; ++l) exponent[l * rows + i + 1] = ex[l];
  }
}

void steppednarrow(const Column& c, int row, double y, std::span<const double> omega, double ratio, Halves out,
                   std::size_t stride) {
  steppedlanes<twolanes, twolanebits>(c, row, y, omega, ratio, out, stride);
}
void halvednarrow(const Column& c, complex* a, complex* b, int* exponent, ConstHalves halves, std::size_t rows,
                  std::size_t layers) {
  halvedlanes<twolanes, twolanebits>(c, a, b, exponent, halves, rows, layers);
}

#ifdef VANTORIK_FOUR_LANES
__attribute__((target("avx"))) void steppedwide(const Column& c, int row, double y, std::span<const double> omega,
                                                double ratio, Halves out, std::size_t stride) {
  steppedlanes<fourlanes, fourlanebits>(c, row, y, omega, ratio, out, stride);
}
__attribute__((target("avx"))) void halvedwide(const Column& c, complex* a, complex* b, int* exponent,
                                               ConstHalves halves, std::size_t rows, std::size_t layers) {
  halvedlanes<fourlanes, fourlanebits>(c, a, b, exponent, halves, rows, layers);
}
#else
void steppedwide(const Column& c, int row, double y, std::span<const double> omega, double ratio, Halves out,
                 std::size_t stride) {
  steppednarrow(c, row, y, omega, ratio, out, stride);
}
void halvedwide(const Column& c, complex* a, complex* b, int* exponent, ConstHalves halves, std::size_t rows,
                std::size_t layers) {
  halvednarrow(c, a, b, exponent, halves, rows, layers);
}
#endif

}  // namespace

void steppedexponentialslanes(const Column& c, int row, double y, std::span<const double> omega, double ratio,
                              Halves out, std::size_t stride) {
  if (fourlanes_here())
    steppedwide(c, row, y, omega, ratio, out, stride);
  else
    steppednarrow(c, row, y, omega, ratio, out, stride);
}

std::size_t halvedwaveslanes(const Column& c, complex* a, complex* b, int* exponent, ConstHalves halves,
                             std::size_t rows, std::size_t layers, std::size_t count) {
  const bool wide = fourlanes_here();
  const std::size_t w = wide ? 4 : 2;
  std::size_t i = 0;
  for (; i + w <= count; i += w) {
    const ConstHalves at{halves.plus + i * layers, halves.minus + i * layers, halves.exponent + i * layers};
    if (wide)
      halvedwide(c, a + i * rows, b + i * rows, exponent + i * rows, at, rows, layers);
    else
      halvednarrow(c, a + i * rows, b + i * rows, exponent + i * rows, at, rows, layers);
  }
  for (; i < count; ++i)
    halvedwaves(c, a + i * rows, b + i * rows, exponent + i * rows,
                {halves.plus + i * layers, halves.minus + i * layers, halves.exponent + i * layers});
  return i;
}

Scaled within(WaveRows w, int row) {
  const std::size_t m = static_cast<std::size_t>(row);
  return {add(w.a[m], w.b[m]), w.exponent[m]};
}

Scaled outcrop(WaveRows w, int row) {
  const std::size_t m = static_cast<std::size_t>(row);
  return {{2 * w.a[m].real(), 2 * w.a[m].imag()}, w.exponent[m]};
}

Scaled inputmotion(const Column& c, int q, WaveRows w) { return q == 0 ? within(w, c.n) : outcrop(w, q - 1); }

complex ratio(const Scaled& x, const Scaled& y) {
  const complex r = div(x.u, y.u);
  return x.exponent == y.exponent ? r : scale2(r, x.exponent - y.exponent);
}

double ratioabs(const Scaled& x, const Scaled& y) {
  const complex r = div(x.u, y.u);
  const double m = std::hypot(r.real(), r.imag());
  return x.exponent == y.exponent ? m : std::ldexp(m, x.exponent - y.exponent);
}

Scaled difference(const Scaled& x, const Scaled& y) {
  if (x.exponent == y.exponent) return {sub(x.u, y.u), x.exponent};
  if (x.exponent > y.exponent) return {sub(x.u, scale2(y.u, y.exponent - x.exponent)), x.exponent};
  return {sub(scale2(x.u, x.exponent - y.exponent), y.u), y.exponent};
}

bool pointat(const Column& c, double z, Point& p) {
  if (c.n < 1 || std::isnan(z) || z < 0 || z > c.top.back()) return false;
  const std::span<const double> bottoms(c.top.data() + 1, static_cast<std::size_t>(c.n));
  const std::size_t m = std::min(layerof(bottoms, z, c.increasing), bottoms.size() - 1);
  p = {z, static_cast<int>(m), z - c.top[m]};
  return true;
}

std::vector<Point> points(const Column& c, const std::vector<double>& depths) {
  std::vector<Point> out;
  Point p;
  for (double z : depths)
    if (pointat(c, z, p)) out.push_back(p);
  return out;
}

Wave wave(const Column& c, const Point& p, double omega, WaveRows w) {
  complex eplus{1, 0}, eminus{1, -0.0};
  int k = 0;
  // At the top of its layer (the surface among them) the phase is 0, and the
  // exponentials are 1 to the bit: no need to take them.
  if (p.local != 0) quickexponentials(iphase(c, p.layer, omega * p.local), eplus, eminus, k);
  return wave(p, w, iphase(c, p.layer, omega), eplus, eminus, k);
}

Wave wave(const Point& p, WaveRows w, complex ik, complex eplus, complex eminus, int k) {
  const std::size_t m = static_cast<std::size_t>(p.layer);
  const complex up = mul(w.a[m], eplus);
  const complex down = mul(w.b[m], eminus);
  return {{add(up, down), w.exponent[m] + k}, mul(ik, sub(up, down))};
}

double basetooutcrop(const Column& c, int q, double omega) {
  Waves w;
  waves(c, omega, w);
  return ratioabs(outcrop(rowsof(w), q - 1), within(rowsof(w), c.n));
}

}  // namespace vantorik::detail

namespace vantorik {

using namespace detail;

namespace {
constexpr const char* modulus_names[] = {"seed", "kramer", "udaka", "dormieux"};
}

const char* modulus_name(Modulus convention) { return modulus_names[static_cast<int>(convention)]; }

std::optional<Modulus> modulus_named(std::string_view name) {
  for (int i = 0; i < 4; ++i)
    if (name == modulus_names[i]) return static_cast<Modulus>(i);
  return std::nullopt;
}

}  // namespace vantorik

namespace vantorik::detail {

Stepper stepper(const Column& c, int row, double y, double step) {
  Stepper s;
  s.row = row;
  s.y = y;
  const complex x = iphase(c, row, step * y);
  s.growth = x.real();
  int k = 0;
  exponentials(x, s.plusstep, s.minusstep, k);
  // A step beyond the plain range: every frequency is then taken afresh.
  if (k != 0) s.growth = HUGE_VAL;
  return s;
}

void refresh(const Column& c, Stepper& s, double step) {
  exponentials(iphase(c, s.row, (static_cast<double>(s.k) * step) * s.y), s.plus, s.minus, s.exponent);
}

namespace {

// One row of the table at frequency k from the row above, as waves() builds
// it, on the layer's stepped exponentials; brought back to about 1 by a
// power of two when it grows past the doubles' comfortable range.
void tablerow(const Column& c, WaveTable& t, std::size_t k, std::size_t i, const Stepper& l) {
  complex* a = t.a.data() + k * t.rows;
  complex* b = t.b.data() + k * t.rows;
  int* exponent = t.exponent.data() + k * t.rows;
  const complex cp = c.cplus[i], cm = c.cminus[i];
  complex an = add(mul(mul(cp, a[i]), l.plus), mul(mul(cm, b[i]), l.minus));
  complex bn = add(mul(mul(cm, a[i]), l.plus), mul(mul(cp, b[i]), l.minus));
  int e = exponent[i] + l.exponent;
  keepinrange(an, bn, e);
  a[i + 1] = an;
  b[i + 1] = bn;
  exponent[i + 1] = e;
  t.scaled = t.scaled || e != 0;
}

// The rows of the table at k = 1 .. w part, w frequencies side by side in
// the lanes of V, k0 + j part in lane j: each lane makes tablerow's
// operations in their order, so the same bits whatever the width. Every
// lane's exponentials are taken afresh at the same steps (part a multiple of
// sweep_fresh) and carry no power of two. A row is built from the one above
// as it stood in the lanes, unless a lane of that one was scaled back.
template <class V, class B>
[[gnu::always_inline]] inline void tablelanes(const Column& c, double step, std::size_t part,
                                              const std::vector<Stepper>& layers, WaveTable& t) {
  constexpr std::size_t w = sizeof(V) / sizeof(double);
  B magnitude{};
  V limit{};
  for (std::size_t j = 0; j < w; ++j) {
    magnitude[j] = 0x7fffffffffffffffLL;
    limit[j] = renormalise_above;
  }
  std::vector<Stepper> lane[w];
  for (std::size_t j = 0; j < w; ++j) lane[j] = layers;
  // Each layer's exponentials of the lanes, kept between frequencies as plain
  // doubles (the allocator need not align them as a vector wants).
  std::vector<double> kept(layers.size() * 4 * w);
  // And their steps, the same in every lane.
  std::vector<double> steps(layers.size() * 4 * w);
  const auto load = [](const double* from) {
    Lanes<V> v;
    std::memcpy(&v.re, from, sizeof v.re);
    std::memcpy(&v.im, from + w, sizeof v.im);
    return v;
  };
  const auto store = [](double* to, const Lanes<V>& v) {
    std::memcpy(to, &v.re, sizeof v.re);
    std::memcpy(to + w, &v.im, sizeof v.im);
  };
  // Lane j's row at (k0 + j part) rows + i.
  const std::size_t stride = part * t.rows;
  for (std::size_t i = 0; i + 1 < t.rows; ++i) {
    store(steps.data() + i * 4 * w, samelanes<V>(layers[i].plusstep));
    store(steps.data() + i * 4 * w + 2 * w, samelanes<V>(layers[i].minusstep));
  }
  // Any lane's mask set.
  const auto any = [](B m) {
    if constexpr (w == 4) {
      m |= __builtin_shufflevector(m, m, 2, 3, 0, 1);
      m |= __builtin_shufflevector(m, m, 1, 0, 3, 2);
    } else {
      m |= __builtin_shufflevector(m, m, 1, 0);
    }
    return m[0] != 0;
  };
  for (std::size_t k0 = 1; k0 <= part; ++k0) {
    if (k0 % 4096 == 0) interruption_point();
    const bool fresh = k0 % sweep_fresh == 1;
    // Row 0, the free surface: 1 in every lane.
    Lanes<V> a = samelanes<V>(1), b = a;
    // Whether a row above, at one of the lanes' frequencies, carries a
    // power of two; until then every exponent is 0, as the table holds them.
    bool scaledabove = false;
    for (std::size_t i = 0; i + 1 < t.rows; ++i) {
      Lanes<V> eplus, eminus;
      double* const at = kept.data() + i * 4 * w;
      if (fresh) {
        eplus = eminus = samelanes<V>(0);
        for (std::size_t j = 0; j < w; ++j) {
          Stepper& l = lane[j][i];
          l.k = k0 + j * part - 1;
          advance(c, l, step);
          eplus.re[j] = l.plus.real();
          eplus.im[j] = l.plus.imag();
          eminus.re[j] = l.minus.real();
          eminus.im[j] = l.minus.imag();
        }
      } else {
        eplus = times(load(at), load(steps.data() + i * 4 * w));
        eminus = times(load(at + 2 * w), load(steps.data() + i * 4 * w + 2 * w));
      }
      store(at, eplus);
      store(at + 2 * w, eminus);
      const Lanes<V> cp = samelanes<V>(c.cplus[i]), cm = samelanes<V>(c.cminus[i]);
      const Lanes<V> up = times(times(cp, a), eplus), down = times(times(cm, b), eminus);
      const Lanes<V> upb = times(times(cm, a), eplus), downb = times(times(cp, b), eminus);
      const Lanes<V> an = plus(up, down), bn = plus(upb, downb);
      // A part past the range: that frequency's row scaled as tablerow
      // scales it (its largest part, not a number, decides).
      const V sizes[4] = {reinterpret_cast<V>(reinterpret_cast<B>(an.re) & magnitude),
                          reinterpret_cast<V>(reinterpret_cast<B>(an.im) & magnitude),
                          reinterpret_cast<V>(reinterpret_cast<B>(bn.re) & magnitude),
                          reinterpret_cast<V>(reinterpret_cast<B>(bn.im) & magnitude)};
      const B big = reinterpret_cast<B>(sizes[0] > limit) | reinterpret_cast<B>(sizes[1] > limit) |
                    reinterpret_cast<B>(sizes[2] > limit) | reinterpret_cast<B>(sizes[3] > limit);
      const std::size_t row = k0 * t.rows + i + 1;
      putlanes(parts(t.a.data() + row), stride, an);
      putlanes(parts(t.b.data() + row), stride, bn);
      const bool scaled = any(big);
      if (scaled || scaledabove)
        for (std::size_t j = 0; j < w; ++j) {
          const std::size_t r = row + j * stride;
          t.exponent[r] = t.exponent[r - 1];
          if (big[j]) {
            keepinrange(t.a[r], t.b[r], t.exponent[r]);
            t.scaled = t.scaled || t.exponent[r] != 0;
          }
          scaledabove = scaledabove || t.exponent[r] != 0;
        }
      a = an;
      b = bn;
      if (scaled) {
        a = getlanes<V>(parts(t.a.data() + row), stride);
        b = getlanes<V>(parts(t.b.data() + row), stride);
      }
    }
  }
}

void tablenarrow(const Column& c, double step, std::size_t part, const std::vector<Stepper>& layers, WaveTable& t) {
  tablelanes<twolanes, twolanebits>(c, step, part, layers, t);
}

// Four lanes where the processor has AVX: the same operations (no fused
// multiply-add), fewer instructions.
#ifdef VANTORIK_FOUR_LANES
__attribute__((target("avx"))) void tablewide(const Column& c, double step, std::size_t part,
                                              const std::vector<Stepper>& layers, WaveTable& t) {
  tablelanes<fourlanes, fourlanebits>(c, step, part, layers, t);
}
#else
void tablewide(const Column& c, double step, std::size_t part, const std::vector<Stepper>& layers, WaveTable& t) {
  tablenarrow(c, step, part, layers, t);
}
#endif

}  // namespace

void wavetable(const Column& c, double step, std::size_t count, WaveTable& t) {
  t.rows = static_cast<std::size_t>(c.n) + 1;
  // The paired rows write an exponent only where one is not 0: the table's
  // storage holds 0s then, kept from a table without powers of two or set.
  const bool zeros = t.exponent.size() == t.rows * count && !t.scaled;
  t.a.resize(t.rows * count);
  t.b.resize(t.rows * count);
  t.exponent.resize(t.rows * count);
  if (!zeros) std::fill(t.exponent.begin(), t.exponent.end(), 0);
  t.scaled = false;
  std::vector<Stepper> layers;
  for (int m = 0; m < c.n; ++m) layers.push_back(stepper(c, m, c.h[static_cast<std::size_t>(m)], step));
  for (std::size_t k = 0; k < count; ++k) {
    t.a[k * t.rows] = t.b[k * t.rows] = 1;
    t.exponent[k * t.rows] = 0;
  }
  // The frequencies in pairs where every layer's phase stays in the plain
  // range to the last one: the exponentials of both halves are then taken
  // afresh at the same steps and carry no power of two.
  const std::size_t half = count > 0 ? (count - 1) / 2 : 0;
  bool paired = half >= sweep_fresh && half % sweep_fresh == 0 && 2 * half == count - 1;
  for (const Stepper& l : layers)
    paired = paired && static_cast<double>(count - 1) * l.growth < split_above - 1;
  // A long record's table takes seconds: a call stops between frequencies.
  if (!paired) {
    for (std::size_t k = 0; k < count; ++k)
      for (std::size_t i = 0; i + 1 < t.rows; ++i) {
        if (i == 0 && k % 4096 == 0) interruption_point();
        if (k > 0) advance(c, layers[i], step);
        tablerow(c, t, k, i, layers[i]);
      }
    return;
  }
  for (std::size_t i = 0; i + 1 < t.rows; ++i) tablerow(c, t, 0, i, layers[i]);
  const std::size_t quarter = (count - 1) / 4;
  if (fourlanes_here() && quarter >= sweep_fresh && quarter % sweep_fresh == 0 && 4 * quarter == count - 1)
    tablewide(c, step, quarter, layers, t);
  else
    tablenarrow(c, step, half, layers, t);
}

PointSweep pointsweep(const Column& c, const Point& p, double step) {
  return {p, stepper(c, p.layer, p.local, step), iphase(c, p.layer, 1)};
}

}  // namespace vantorik::detail
