#include "methods/pullback/response.h"

#include <cmath>

#include "methods/pullback/frequency.h"

namespace vantorik::detail {

ResponseRow calcresp(const AnalysisState& s, std::int64_t i) {
  double amax = 0, vmax = 0, dmax = 0, gmamax = 0, taumax = 0;
  for (std::int64_t k = 1; k <= s.nmode; ++k) {
    const double w = twopi * s.fn(k);
    const double d = s.s_db(k) * s.beta(k);
    const double at = (((w * w) * s.s_db(k)) * s.beta(k)) * s.phi(i, k);
    const double vt = ((w * s.s_db(k)) * s.beta(k)) * s.phi(i, k);
    const double dt = s.phi(i, k) * d;
    const double gt = s.dphi(i, k) * d;
    const double tt = d * s.gdphi(i, k);
    amax = amax + at * at;
    vmax = vmax + vt * vt;
    dmax = dmax + dt * dt;
    gmamax = gmamax + gt * gt;
    taumax = taumax + tt * tt;
  }
  return {s.zo(i), std::sqrt(amax), std::sqrt(vmax), std::sqrt(dmax), std::sqrt(gmamax), std::sqrt(taumax)};
}

}  // namespace vantorik::detail