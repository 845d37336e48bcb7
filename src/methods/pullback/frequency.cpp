#include "methods/pullback/frequency.h"

#include <cmath>

#include "core/stop.h"

namespace vantorik::detail {

namespace {

constexpr double tolerance = 1e-12;   // on the base-top amplitude of a shape of surface amplitude 1
constexpr long max_steps = 100000;    // samples per mode before giving up on a sign change
constexpr int max_halvings = 2000;

[[noreturn]] void nofrequency() { failcheck(failure(Check::no_frequency, files::layer)); }

}  // namespace

void calcab0(AnalysisState& s, double f) {
  const double w = twopi * f;
  s.a0(1) = 1;
  s.b0(1) = 0;
  for (std::int64_t i = 1; i <= s.nlayer; ++i) {
    const double theta = (w * s.th(i)) / s.vsd(i);
    const double c = std::cos(theta);
    const double sn = std::sin(theta);
    const double a = s.a0(i);
    const double b = s.b0(i);
    const double r = s.r(i);
    s.a0(i + 1) = c * a + sn * b;
    // Shear stress continuous across the interface, through the impedance ratio.
    s.b0(i + 1) = (b * r) * c - sn * (r * a);
  }
}

double ub(AnalysisState& s, double f) {
  calcab0(s, f);
  return s.a0(s.nlayer + 1);
}

void searchfn(AnalysisState& s) {
  s.df = (1 / s.tg) / 50;
  if (s.nlayer < 1 || !std::isfinite(s.df) || !(s.df > 0)) nofrequency();

  for (std::int64_t k = 1; k <= s.nmode; ++k) {
    double fl = s.fn(k - 1) + s.df;
    double ul = ub(s, fl);
    if (std::isnan(ul)) nofrequency();
    double fu = fl + s.df;
    double uu = ub(s, fu);
    long steps = 1;
    while (ul * uu > 0) {
      if (++steps > max_steps) nofrequency();
      fl = fu;
      ul = uu;
      fu = fl + s.df;
      uu = ub(s, fu);
    }
    if (std::isnan(uu)) nofrequency();

    double found;
    for (int pass = 1;; ++pass) {
      const double fm = (fl + fu) * 0.5;
      const double um = ub(s, fm);
      if (std::fabs(ul) <= tolerance) {
        found = fl;
        break;
      }
      if (std::fabs(uu) <= tolerance) {
        found = fu;
        break;
      }
      if (std::fabs(um) <= tolerance) {
        found = fm;
        break;
      }
      // The bracket can no longer be halved in double precision.
      if (fm == fl || fm == fu || pass >= max_halvings) {
        found = fm;
        break;
      }
      if (ul * um < 0) {
        fu = fm;
        uu = um;
      } else {
        fl = fm;
        ul = um;
      }
    }
    s.fn(k) = found;
  }

  for (std::int64_t k = 1; k <= s.nmode; ++k) {
    calcab0(s, s.fn(k));
    for (std::int64_t i = 1; i <= s.nlayer + 1; ++i) {
      s.a(i, k) = s.a0(i);
      s.b(i, k) = s.b0(i);
    }
  }
}

}  // namespace vantorik::detail