#include "analysis/modeshape.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/frequency.h"

namespace vantorik {

bool localz(const AnalysisState& s, double z, double& zl, std::int64_t& il) {
  for (std::int64_t i = 1; i <= s.nlayer; ++i) {
    if (z <= s.zt(i + 1)) {
      il = i;
      zl = z - s.zt(i);
      return true;
    }
  }
  return false;
}

namespace {

// The layer bottoms zt(2..nlayer+1) strictly increasing and all numbers: then
// the first bottom at or below which z lies can be found by bisection, with
// the same answer as the scan from the surface.
bool bottomsordered(const AnalysisState& s) {
  for (std::int64_t i = 2; i <= s.nlayer + 1; ++i) {
    if (std::isnan(s.zt(i))) return false;
    if (i > 2 && !(s.zt(i - 1) < s.zt(i))) return false;
  }
  return true;
}

bool findlayer(const AnalysisState& s, bool ordered, double z, double& zl, std::int64_t& il) {
  if (!ordered) return localz(s, z, zl, il);
  if (std::isnan(z) || s.nlayer < 1) return false;
  const double* first = &s.zt(2);
  const double* last = first + s.nlayer;
  const double* hit = std::lower_bound(first, last, z);
  if (hit == last) return false;
  il = (hit - first) + 1;
  zl = z - s.zt(il);
  return true;
}

}  // namespace

void calcphi(AnalysisState& s) {
  create(s.phi, s.ndepth, s.nmode, "phi", "depth.csv");
  create(s.dphi, s.ndepth, s.nmode, "dphi", "depth.csv");
  create(s.gdphi, s.ndepth, s.nmode, "gdphi", "depth.csv");
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();

  const bool ordered = bottomsordered(s);
  for (std::int64_t j = 1; j <= s.ndepth; ++j) {
    double zl = 0;
    std::int64_t il = 0;
    if (!findlayer(s, ordered, s.zo(j), zl, il)) {
      for (std::int64_t k = 1; k <= s.nmode; ++k) s.phi(j, k) = s.dphi(j, k) = s.gdphi(j, k) = nan;
      continue;
    }
    const double g = (s.vsd(il) * s.vsd(il)) * s.rho(il);
    for (std::int64_t k = 1; k <= s.nmode; ++k) {
      const double w = twopi * s.fn(k);
      const double theta = (zl * w) / s.vsd(il);
      const double c = std::cos(theta);
      const double sn = std::sin(theta);
      s.phi(j, k) = s.a(il, k) * c + s.b(il, k) * sn;
      s.dphi(j, k) = (s.b(il, k) * c - s.a(il, k) * sn) * (w / s.vsd(il));
      s.gdphi(j, k) = s.dphi(j, k) * g;
    }
  }
}

}  // namespace vantorik
