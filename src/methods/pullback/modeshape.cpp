#include "methods/pullback/modeshape.h"

#include <cmath>
#include <limits>
#include <span>

#include "core/column.h"
#include "methods/pullback/frequency.h"

namespace vantorik::detail {

namespace {

// The layer bottoms zt(2 .. nlayer+1).
std::span<const double> bottoms(const AnalysisState& s) {
  return s.nlayer < 1 ? std::span<const double>() : std::span<const double>(&s.zt(2), static_cast<std::size_t>(s.nlayer));
}

bool findlayer(const AnalysisState& s, bool ordered, double z, double& zl, std::int64_t& il) {
  const std::span<const double> b = bottoms(s);
  const std::size_t m = detail::layerof(b, z, ordered);
  if (m == b.size()) return false;
  il = static_cast<std::int64_t>(m) + 1;
  zl = z - s.zt(il);
  return true;
}

}  // namespace

bool localz(const AnalysisState& s, double z, double& zl, std::int64_t& il) { return findlayer(s, false, z, zl, il); }

void calcphi(AnalysisState& s) {
  create(s.phi, s.ndepth, s.nmode, "phi", "depth.csv");
  create(s.dphi, s.ndepth, s.nmode, "dphi", "depth.csv");
  create(s.gdphi, s.ndepth, s.nmode, "gdphi", "depth.csv");
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();

  const bool ordered = detail::increasing(bottoms(s));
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

}  // namespace vantorik::detail