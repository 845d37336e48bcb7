#include "methods/pullback/pullback.h"

#include <new>

#include "core/column.h"
#include "methods/pullback/frequency.h"
#include "methods/pullback/site.h"
#include "core/stop.h"

namespace vantorik::detail {

double xfer2(const AnalysisState& s, double t, std::int64_t q) {
  try {
    // The rows do not change within a run: one column serves every mode.
    if (!s.column) s.column = detail::column(s.zt.v, s.rho.v, s.vsd.v, s.he.v, Modulus::seed, s.th.v);
    return detail::basetooutcrop(*s.column, static_cast<int>(q), twopi / t);
  } catch (const std::bad_alloc&) {
    stoprun(exit_memory, "layer.csv: out of memory in the transfer amplitude of its rows");
  }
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

}  // namespace vantorik::detail