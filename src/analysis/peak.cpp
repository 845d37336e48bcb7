#include "analysis/peak.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace vantorik {

namespace {

// Eight-point Gauss-Legendre nodes and weights on [-1, 1], positive half.
constexpr double gl_x[4] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267, 0.9602898564975363};
constexpr double gl_w[4] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};

// Integral of g over [0, upper] in panels of half a unit: the peak
// distributions change over a few tenths, and their tails fall like a
// Gaussian, so the panels end where the integrand is below 1e-16.
template <class G>
double integrate(G g, double upper) {
  constexpr double panel = 0.5;
  const int panels = std::max(1, static_cast<int>(std::ceil(upper / panel)));
  double sum = 0;
  for (int p = 0; p < panels; ++p) {
    const double mid = (p + 0.5) * panel;
    double part = 0;
    for (int i = 0; i < 4; ++i) {
      const double dx = gl_x[i] * (panel / 2);
      part += gl_w[i] * (g(mid - dx) + g(mid + dx));
    }
    sum += part * (panel / 2);
  }
  return sum;
}

}  // namespace

double vanmarcke(const Moments& m, double duration) {
  const double nz = std::max(1.33, (duration / std::numbers::pi) * std::sqrt(m.m2 / m.m0));
  const double delta = std::sqrt(std::max(0.0, 1 - (m.m1 * m.m1) / (m.m0 * m.m2)));
  const double c = std::sqrt(std::numbers::pi / 2) * std::pow(delta, 1.2);
  // 1 minus the distribution of the peak over rms: near zero the exponent
  // tends to minus infinity, which expm1 keeps exact.
  auto tail = [&](double x) {
    const double e = std::exp(-0.5 * x * x);
    const double q = -std::expm1(-0.5 * x * x);
    if (q == 0) return 1.0;
    return 1 - q * std::exp(-nz * e * -std::expm1(-c * x) / q);
  };
  return integrate(tail, std::sqrt(2 * (std::log(nz) + 37)));
}

double clh(const Moments& m, double duration) {
  const double ne = std::max(2.0, (duration / std::numbers::pi) * std::sqrt(m.m4 / m.m2));
  const double xi = std::min(1.0, m.m2 / std::sqrt(m.m0 * m.m4));
  auto tail = [&](double x) { return -std::expm1(ne * std::log1p(-xi * std::exp(-x * x))); };
  return std::numbers::sqrt2 * integrate(tail, std::sqrt(std::log(std::max(1.0, ne * xi)) + 37));
}

double peakfactor(const Moments& m, double duration, PeakFactor kind) {
  return kind == PeakFactor::clh ? clh(m, duration) : vanmarcke(m, duration);
}

double expectedpeak(const Moments& m, double duration, PeakFactor kind) {
  if (!(m.m0 > 0)) return m.m0 == 0 ? 0.0 : std::nan("");
  return peakfactor(m, duration, kind) * std::sqrt(m.m0 / duration);
}

const char* peakfactorname(PeakFactor kind) { return kind == PeakFactor::clh ? "clh" : "vanmarcke"; }

double point_source_duration(double magnitude, double distance) {
  if (!std::isfinite(magnitude) || !std::isfinite(distance) || distance < 0)
    throw UsageError("point-source duration: magnitude must be a number and distance a number >= 0");
  // Seismic moment in dyne cm, stress drop 100 bar.
  const double moment = std::pow(10.0, 1.5 * (magnitude + 10.7));
  const double fc = 4.9e6 * 3.5 * std::cbrt(100 / moment);
  return 1 / fc + 0.05 * distance;
}

}  // namespace vantorik
