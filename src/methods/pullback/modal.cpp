#include "methods/pullback/modal.h"

#include <cmath>

#include "methods/pullback/frequency.h"

namespace vantorik::detail {

void calcmodal(AnalysisState& s) {
  for (std::int64_t k = 1; k <= s.nmode; ++k) {
    const double w = s.fn(k) * twopi;
    const double w2 = w * w;
    double eh = 0, e = 0, m1 = 0, m2 = 0;
    for (std::int64_t l = 1; l <= s.nlayer; ++l) {
      const double a = s.a(l, k);
      const double b = s.b(l, k);
      const double th = s.th(l);
      const double rho = s.rho(l);
      const double kappa = s.vsd(l) / w;
      const double theta = (w * th) / s.vsd(l);
      const double sn = std::sin(theta);
      const double c = std::cos(theta);
      const double sn2 = std::sin(theta + theta);
      const double c2 = std::cos(theta + theta);
      // Integrals over the layer of cos^2, sin^2 and sin*cos of the phase.
      const double jcc = ((th + th) + sn2 * kappa) * 0.25;
      const double jss = ((th + th) - sn2 * kappa) * 0.25;
      const double jsc = (1 - c2) * (0.25 * kappa);
      // Integral of the squared slope shape, of the shape, of the squared shape.
      const double sq = ((a * a) * jss - ((a + a) * b) * jsc) + jcc * (b * b);
      eh = ((s.he(l) * rho) * w2) * sq + eh;
      e = sq * (w2 * rho) + e;
      const double p = (sn * kappa) * a + b * (kappa * (1 - c));
      m1 = p * rho + m1;
      const double q = (((a + a) * b) * jsc + jcc * (a * a)) + (b * b) * jss;
      m2 = rho * q + m2;
    }
    s.hm(k) = eh / e;
    s.beta(k) = m1 / m2;
    s.rme(k) = (m1 * m1) / m2;
  }
  for (std::int64_t k = 1; k <= s.nmode; ++k) s.cd(k) = 1.5 / (s.hm(k) * 40 + 1) + 0.5;
  for (std::int64_t k = 1; k <= s.nmode; ++k) s.rme(k) = s.rme(k) / s.msum;
}

}  // namespace vantorik::detail