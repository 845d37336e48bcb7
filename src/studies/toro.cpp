// Randomised sites: Toro's (1995) model of the shear-wave velocity profile
// (log-normal velocities correlated from layer to layer, the correlation
// depending on depth and on the distance between the layers), his layering
// as a non-homogeneous Poisson process, the depth of the base varied, and
// each layer's curves varied by Darendeli's (2001) standard deviations.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "input/plausible.h"
#include "studies/random.h"
#include "vantorik/vantorik.h"

namespace vantorik {

using namespace detail;

namespace detail {

namespace {

// The factor on a standard normal variate so that, clipped at +-2, it keeps
// a standard deviation of 1: the truncation at two standard deviations then
// leaves the model's standard deviation as published. Solves
// k^2 (2 Phi(a) - 1 - 2 a phi(a)) + 8 (1 - Phi(a)) = 1, a = 2/k.
double inflation(double limit) {
  auto variance = [limit](double k) {
    const double a = limit / k;
    const double tail = 0.5 * std::erfc(a / std::numbers::sqrt2);
    const double density = std::exp(-a * a / 2) / std::sqrt(2 * std::numbers::pi);
    return k * k * (1 - 2 * tail - 2 * a * density) + 2 * limit * limit * tail;
  };
  double lo = 1, hi = 3;
  for (int i = 0; i < 100; ++i) {
    const double mid = (lo + hi) / 2;
    (variance(mid) < 1 ? lo : hi) = mid;
  }
  return lo;
}

double limited(Rng& rng, double k, double limit) { return std::clamp(k * rng.normal(), -limit, limit); }

// The layer of the median site a depth falls in (the last soil layer below
// its bottom, as the base moves down).
std::size_t layerat(const Site& site, double z) {
  std::size_t i = 0;
  while (i + 2 < site.layers.size() && site.layers[i + 1].top <= z) ++i;
  return i;
}

// The depth at which Toro's layering rate, integrated from the surface,
// reaches lambda: the inverse of c3 / (c2 + 1) ((z + c1)^(c2+1) - c1^(c2+1)).
double depthof(const ToroLayering& m, double lambda) {
  const double p = m.c2 + 1;
  return std::pow(lambda * p / m.c3 + std::pow(m.c1, p), 1 / p) - m.c1;
}

}  // namespace

}  // namespace detail

ToroVelocity toro_velocity(std::string_view site_class) {
  // Toro (1995), Table 5: ln standard deviation, rho_0, delta (m),
  // rho_200, h_0 (m), b, for the GeoMatrix classes A&B and C&D and the
  // classes of the average velocity of the upper 30 m (USGS: A > 750 m/s,
  // B 360-750, C 180-360, D < 180).
  struct Row {
    const char* name;
    ToroVelocity v;
  };
  static const Row table[] = {
      {"GeoMatrix AB", {0.46, 0.96, 13.1, 0.96, 0.0, 0.095}}, {"GeoMatrix CD", {0.38, 0.99, 8.0, 1.00, 0.0, 0.160}},
      {"USGS AB", {0.35, 0.95, 4.2, 1.00, 0.0, 0.138}},       {"USGS CD", {0.36, 0.99, 3.9, 1.00, 0.0, 0.293}},
      {"USGS A", {0.36, 0.95, 3.4, 0.42, 0.0, 0.063}},        {"USGS B", {0.27, 0.97, 3.8, 1.00, 0.0, 0.293}},
      {"USGS C", {0.31, 0.99, 3.9, 0.98, 0.0, 0.344}},        {"USGS D", {0.37, 0.00, 5.0, 0.50, 0.0, 0.744}},
  };
  for (const Row& r : table)
    if (site_class == r.name) return r.v;
  throw std::invalid_argument("vantorik: site class '" + std::string(site_class) +
                              "' is not one of Toro's (GeoMatrix AB, GeoMatrix CD, USGS AB, USGS CD, USGS A, "
                              "USGS B, USGS C, USGS D)");
}

namespace {

// Parameters outside these make a correlation outside [0, 1] or none.
void checkvelocity(const ToroVelocity& v) {
  const bool finite = std::isfinite(v.ln_std) && std::isfinite(v.delta) && std::isfinite(v.h0) && std::isfinite(v.b);
  if (!(finite && v.ln_std >= 0 && v.delta > 0 && v.rho0 >= 0 && v.rho0 <= 1 && v.rho200 >= 0 && v.rho200 <= 1 &&
        v.h0 >= 0 && v.b >= 0))
    throw std::invalid_argument("vantorik: Toro velocity parameters out of range (ln_std >= 0, rho0 and rho200 "
                                "from 0 to 1, delta > 0, h0 >= 0, b >= 0, all finite)");
}

// A depth or a distance of Toro's model: a finite number of 0 m or more.
void checkmetres(double v, const char* name) {
  if (!(v >= 0 && std::isfinite(v)))
    throw std::invalid_argument(std::string("vantorik: Toro's correlation needs a ") + name +
                                " of 0 m or more, not " + detail::shortest(v));
}

}  // namespace

double toro_correlation(const ToroVelocity& v, double depth, double distance) {
  checkvelocity(v);
  checkmetres(depth, "depth");
  checkmetres(distance, "distance");
  const double rd = depth <= 200 ? v.rho200 * std::pow((depth + v.h0) / (200 + v.h0), v.b) : v.rho200;
  const double rt = v.rho0 * std::exp(-distance / v.delta);
  return (1 - rd) * rt + rd;
}

double truncation_inflation() {
  static const double k = detail::inflation(2);
  return k;
}

Realisation realise(const Site& site, const Curves& curves, const Variation& variation, std::uint64_t seed,
                    std::uint64_t index) {
  if (site.layers.size() < 2) throw std::invalid_argument("vantorik: a randomised site needs a layer over the base");
  const double k = truncation_inflation();
  detail::Rng rng(seed, index);
  const std::size_t nbase = site.layers.size() - 1;
  const double base0 = site.layers.back().top;

  // The depth of the base.
  double base = base0;
  const BaseDepth& bd = variation.base;
  if (bd.kind == BaseVariation::uniform) {
    if (!(bd.a > 0 && bd.b >= bd.a)) throw std::invalid_argument("vantorik: a uniform base depth needs 0 < low <= high");
    base = bd.a + (bd.b - bd.a) * rng.uniform();
  } else if (bd.kind == BaseVariation::normal) {
    if (!(bd.a > 0 && bd.b >= 0 && bd.a - 2 * bd.b > 0))
      throw std::invalid_argument("vantorik: a normal base depth needs mean - 2 sd > 0");
    base = bd.a + bd.b * detail::limited(rng, k, 2);
  }
  const bool moved = base != base0 || variation.layering.has_value() || variation.max_thickness > 0;
  if (moved && site.input_row != 0 && site.input_row != static_cast<int>(nbase) + 1)
    throw std::invalid_argument("vantorik: an input at an inner row has no place in a varied layering");

  // The tops of the soil layers.
  std::vector<double> tops;
  if (variation.layering) {
    const ToroLayering& m = *variation.layering;
    if (!(m.c1 > 0 && m.c3 > 0 && m.c2 != -1)) throw std::invalid_argument("vantorik: Toro layering parameters out of range");
    tops.push_back(0);
    double lambda = 0;
    for (;;) {
      lambda += -std::log(rng.uniform());
      const double z = detail::depthof(m, lambda);
      if (!(z < base)) break;
      tops.push_back(z);
    }
  } else {
    for (std::size_t i = 0; i < nbase && site.layers[i].top < base; ++i) tops.push_back(site.layers[i].top);
  }

  // Each layer of the realisation: the given site's soil at its middle, its
  // velocity factor and its curves' two variates; a sublayer shares its
  // layer's draws but keeps the soil and the curve the given site has at
  // its own middle, so that without any variation the sublayers are the
  // given site itself, only split.
  Realisation r;
  r.site.scale = site.scale;
  r.site.spectrum = site.spectrum;
  r.site.depths = site.depths;
  std::vector<double> mid(tops.size()), factor(tops.size(), 1.0), eg(tops.size(), 0.0), ed(tops.size(), 0.0);
  for (std::size_t i = 0; i < tops.size(); ++i) {
    const double bottom = i + 1 < tops.size() ? tops[i + 1] : base;
    mid[i] = (tops[i] + bottom) / 2;
  }

  // Velocities: Toro's first-order chain of standard normals down the
  // column, each clipped at two standard deviations.
  if (variation.velocity) {
    const ToroVelocity& v = *variation.velocity;
    checkvelocity(v);
    double z = 0;
    for (std::size_t i = 0; i < tops.size(); ++i) {
      const double e = rng.normal();
      if (i == 0) {
        z = e;
      } else {
        const double rho = toro_correlation(v, (mid[i - 1] + mid[i]) / 2, mid[i] - mid[i - 1]);
        z = rho * z + std::sqrt(std::max(0.0, 1 - rho * rho)) * e;
      }
      factor[i] = std::exp(v.ln_std * std::clamp(k * z, -2.0, 2.0));
    }
  }

  // Curves: one pair of correlated variates per layer moves the whole of its
  // G/G0 and damping curves by their standard deviations, within bounds.
  const CurveVariation* cv = variation.curves ? &*variation.curves : nullptr;
  if (cv) {
    const CurveVariation& c = *cv;
    if (!(c.correlation >= -1 && c.correlation <= 1 && c.modulus_min > 0 && c.modulus_max <= 1 &&
          c.modulus_min <= c.modulus_max && c.damping_min >= 0 && c.damping_max < 1 && c.damping_min <= c.damping_max))
      throw std::invalid_argument("vantorik: curve variation bounds or correlation out of range");
    for (std::size_t i = 0; i < tops.size(); ++i) {
      const double e1 = rng.normal(), e2 = rng.normal();
      eg[i] = std::clamp(k * e1, -2.0, 2.0);
      ed[i] = std::clamp(k * (c.correlation * e1 + std::sqrt(1 - c.correlation * c.correlation) * e2), -2.0, 2.0);
    }
  }

  // Sublayers: the iteration reads one strain per layer, at its middle; a
  // thick layer of a new layering is split so that the strain can vary
  // down it.
  for (std::size_t i = 0; i < tops.size(); ++i) {
    const double bottom = i + 1 < tops.size() ? tops[i + 1] : base, h = bottom - tops[i];
    const int n = variation.max_thickness > 0
                      ? std::max(1, static_cast<int>(std::ceil(h / variation.max_thickness - 1e-9)))
                      : 1;
    for (int j = 0; j < n; ++j) {
      const double top = tops[i] + h * j / n, middle = n == 1 ? mid[i] : top + h / (2 * n);
      const std::size_t from = detail::layerat(site, middle);
      Layer l = site.layers[from];
      l.top = top;
      l.velocity *= factor[i];
      r.site.layers.push_back(l);
      std::vector<CurvePoint> curve = from < curves.layer.size() ? curves.layer[from] : std::vector<CurvePoint>{};
      if (cv && !curve.empty()) {
        const CurveSpread s = darendeli_spread(curve);
        for (std::size_t q = 0; q < curve.size(); ++q) {
          curve[q].modulus = std::clamp(curve[q].modulus + eg[i] * s.modulus[q], cv->modulus_min, cv->modulus_max);
          // Half the given damping at least: two deviations down would leave
          // the small-strain damping at nothing, a column without damping.
          const double floor = std::max(cv->damping_min, curve[q].damping / 2);
          curve[q].damping =
              std::clamp(curve[q].damping + ed[i] * s.damping[q], std::min(floor, cv->damping_max), cv->damping_max);
        }
      }
      r.curves.layer.push_back(std::move(curve));
    }
  }
  Layer b = site.layers.back();
  b.top = base;
  r.site.layers.push_back(b);
  r.site.input_row = site.input_row == 0 ? 0 : site.input_row == static_cast<int>(nbase) + 1
                                                     ? static_cast<int>(r.site.layers.size())
                                                     : site.input_row;
  return r;
}

}  // namespace vantorik
