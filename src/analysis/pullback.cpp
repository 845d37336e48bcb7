#include "analysis/pullback.h"

#include <cmath>
#include <complex>
#include <new>
#include <vector>

#include "analysis/frequency.h"
#include "input/spectrum.h"
#include "stop.h"

namespace vantorik {

namespace {

// Complex numbers of the transfer amplitude, with every operation spelled out
// so that the order of the double operations is fixed.
struct Cx {
  double re = 0;
  double im = 0;
};

Cx mul(Cx x, Cx y) { return {x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re}; }
Cx add(Cx x, Cx y) { return {x.re + y.re, x.im + y.im}; }

// Smith's scaled quotient.
Cx div(Cx x, Cx y) {
  if (std::fabs(y.im) > std::fabs(y.re)) {
    const double r = y.re / y.im;
    const double d = y.re * r + y.im;
    return {(x.re * r + x.im) / d, (x.im * r - x.re) / d};
  }
  const double r = y.im / y.re;
  const double d = y.re + y.im * r;
  return {(x.re + x.im * r) / d, (x.im - x.re * r) / d};
}

Cx cexp(Cx x) {
  const double m = std::exp(x.re);
  return {m * std::cos(x.im), m * std::sin(x.im)};
}

}  // namespace

double xfer2(const AnalysisState& s, double t, std::int64_t q) {
  const std::int64_t n = s.nlayer + 1;
  std::vector<Cx> vstar, e, f;
  try {
    vstar.resize(static_cast<std::size_t>(n) + 1);
    e.resize(static_cast<std::size_t>(n) + 1);
    f.resize(static_cast<std::size_t>(n) + 1);
  } catch (const std::bad_alloc&) {
    stoprun(exit_memory, "layer.csv: out of memory in the transfer amplitude of its rows");
  }
  // Complex velocity of each row, the base included.
  for (std::int64_t i = 1; i <= n; ++i) {
    const std::complex<double> root = std::sqrt(std::complex<double>(1.0, 2 * s.he(i)));
    vstar[i] = {s.vsd(i) * root.real(), s.vsd(i) * root.imag()};
  }
  const double w = twopi / t;
  e[1] = {1, 0};
  f[1] = {1, 0};
  for (std::int64_t i = 1; i <= s.nlayer; ++i) {
    const Cx scaled{(s.rho(i) * vstar[i].re) / s.rho(i + 1), (s.rho(i) * vstar[i].im) / s.rho(i + 1)};
    const Cx alpha = div(scaled, vstar[i + 1]);
    const Cx ikh = div({0, w * s.th(i)}, vstar[i]);
    const Cx cplus{(1 + alpha.re) / 2, alpha.im / 2};
    const Cx cminus{(1 - alpha.re) / 2, -alpha.im / 2};
    const Cx xplus = cexp(ikh);
    const Cx xminus = cexp({-ikh.re, -ikh.im});
    e[i + 1] = add(mul(mul(cplus, e[i]), xplus), mul(mul(cminus, f[i]), xminus));
    f[i + 1] = add(mul(mul(cminus, e[i]), xplus), mul(mul(cplus, f[i]), xminus));
  }
  // Outcrop motion of row q over the total motion at the top of the base.
  const Cx h = div({2 * e[q].re, 2 * e[q].im}, add(e[n], f[n]));
  return std::hypot(h.re, h.im);
}

void calcsdb(AnalysisState& s) {
  for (std::int64_t k = 1; k <= s.nmode; ++k) {
    const double t = 1 / s.fn(k);
    s.absh(k) = s.inputlayer != 0 ? xfer2(s, t, s.inputlayer) : 1.0;
    s.s_ag(k) = s_agint(s, t);
    const double w = s.fn(k) * twopi;
    s.s_db(k) = ((s.s_ag(k) * s.cd(k)) / s.absh(k)) / (w * w);
  }
}

}  // namespace vantorik
