// Modulus-reduction and damping curves from the published models that derive
// them from a soil's parameters. The models work in percent strain and
// percent damping, as their papers print them; the library's curves are in
// fractions, so the conversion happens here and nowhere else.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "curves/models.h"
#include "vantorik/vantorik.h"

namespace vantorik {

namespace detail {

// Darendeli (2001), dissertation, Table 8.12: the calibrated parameters
// phi1 .. phi16 of the modified hyperbolic model (mean values, then the
// standard-deviation terms).
inline constexpr double darendeli_phi[17] = {0,       0.0352, 0.0010, 0.3246, 0.3483, 0.9190,
                                             0.8005,  0.0129, -0.1069, -0.2889, 0.2919, 0.6329,
                                             -0.0057, -4.23,  3.62,   -5.0,   -0.25};

// The damping of a Masing loop on the hyperbolic curve of curvature 1, in
// percent, at strain g and reference strain r (both percent), and its
// correction to curvature a (Darendeli 2001, eqs. 9.3): a cubic in the
// curvature-1 value.
double masing_damping(double g, double r, double a) {
  double d1;
  if (g / r < 1e-5) {
    // The closed form loses digits to cancellation at tiny strains; below
    // this its series, 2x/3 - x^2/3 with x = g/r, is exact to 1e-10.
    const double x = g / r;
    d1 = 100.0 / std::numbers::pi * (2.0 * x / 3.0 - x * x / 3.0);
  } else {
    d1 = 100.0 / std::numbers::pi *
         (4.0 * (g - r * std::log1p(g / r)) / (g * g / (g + r)) - 2.0);
  }
  const double c1 = -1.1143 * a * a + 1.8618 * a + 0.2523;
  const double c2 = 0.0805 * a * a - 0.0710 * a - 0.0095;
  const double c3 = -0.0005 * a * a + 0.0002 * a + 0.0003;
  return c1 * d1 + c2 * d1 * d1 + c3 * d1 * d1 * d1;
}

// The shared body of the two hyperbolic models: G/G0 = 1 / (1 + (g/r)^a),
// damping = b (G/G0)^0.1 D_masing + D_min, all in percent inside.
std::vector<CurvePoint> hyperbolic(double reference, double curvature, double min_damping, double scaling,
                                   const std::vector<double>& strains) {
  std::vector<CurvePoint> curve;
  curve.reserve(strains.size());
  check_strains(strains);
  for (double strain : strains) {
    if (curve.size() % 4096 == 0) interruption_point();
    const double g = strain * 100;  // percent
    const double modulus = 1.0 / (1.0 + std::pow(g / reference, curvature));
    const double damping =
        scaling * std::pow(modulus, 0.1) * masing_damping(g, reference, curvature) + min_damping;
    curve.push_back({strain, modulus, damping / 100});
  }
  return curve;
}

std::string shown(double v) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

void check_strains(const std::vector<double>& strains) {
  for (double strain : strains)
    if (!(strain > 0) || !std::isfinite(strain))
      throw UsageError("vantorik: a curve strain must be a positive number");
}

void within(double value, double lo, double hi, const char* model, const char* name) {
  if (!(value >= lo && value <= hi))
    throw UsageError(std::string("vantorik: ") + model + " " + name + " " + shown(value) +
                                " is outside [" + shown(lo) + ", " + shown(hi) + "]");
}

}  // namespace detail

std::vector<double> log_strains(double from, double to, int points) {
  if (!(from > 0) || !(to > from) || !std::isfinite(to) || points < 2)
    throw UsageError("vantorik: log_strains needs 0 < from < to and 2 points or more");
  if (points > max_curve_points)
    throw UsageError("vantorik: " + std::to_string(points) + " strains a curve are more than the " +
                     std::to_string(max_curve_points) + " a curve may have (2 to " + std::to_string(max_curve_points) +
                     ")");
  std::vector<double> s(static_cast<std::size_t>(points));
  const double lf = std::log10(from), lt = std::log10(to);
  for (int i = 0; i < points; ++i) {
    if (i % 4096 == 0) interruption_point();
    s[static_cast<std::size_t>(i)] = std::pow(10.0, lf + (lt - lf) * i / (points - 1));
  }
  // The ends exactly as asked, not as the power rounds them.
  s.front() = from;
  s.back() = to;
  return s;
}

void check(const DarendeliSoil& soil) {
  detail::within(soil.plasticity, 0, darendeli_limits::plasticity, "Darendeli", "plasticity index");
  detail::within(soil.ocr, 1, darendeli_limits::ocr, "Darendeli", "over-consolidation ratio");
  detail::within(soil.stress, darendeli_limits::stress_min, darendeli_limits::stress_max, "Darendeli",
                 "mean effective stress (atm)");
  detail::within(soil.frequency, darendeli_limits::frequency_min, darendeli_limits::frequency_max, "Darendeli",
                 "frequency (Hz)");
  detail::within(soil.cycles, 1, darendeli_limits::cycles, "Darendeli", "number of cycles");
}

void check(const MenqSoil& soil) {
  detail::within(soil.uniformity, 1, menq_limits::uniformity, "Menq", "uniformity coefficient");
  detail::within(soil.d50, menq_limits::d50_min, menq_limits::d50_max, "Menq", "mean grain size (mm)");
  detail::within(soil.stress, darendeli_limits::stress_min, darendeli_limits::stress_max, "Menq",
                 "mean effective stress (atm)");
  detail::within(soil.cycles, 1, darendeli_limits::cycles, "Menq", "number of cycles");
}

double darendeli_reference_strain(const DarendeliSoil& soil) {
  const double* p = detail::darendeli_phi;
  return (p[1] + p[2] * soil.plasticity * std::pow(soil.ocr, p[3])) * std::pow(soil.stress, p[4]) / 100;
}

double darendeli_min_damping(const DarendeliSoil& soil) {
  const double* p = detail::darendeli_phi;
  return (p[6] + p[7] * soil.plasticity * std::pow(soil.ocr, p[8])) * std::pow(soil.stress, p[9]) *
         (1 + p[10] * std::log(soil.frequency)) / 100;
}

std::vector<CurvePoint> darendeli(const DarendeliSoil& soil, const std::vector<double>& strains) {
  check(soil);
  const double* p = detail::darendeli_phi;
  return detail::hyperbolic(darendeli_reference_strain(soil) * 100, p[5], darendeli_min_damping(soil) * 100,
                            p[11] + p[12] * std::log(soil.cycles), strains);
}

CurveSpread darendeli_spread(const std::vector<CurvePoint>& curve) {
  // Beyond these the equations give numbers that are no deviation of a
  // curve: G/G0 above 1 takes the floor of eq. 9.11, NaN goes through.
  for (std::size_t k = 0; k < curve.size(); ++k) {
    const std::string point = " of point " + std::to_string(k + 1) + " is ";
    if (!(curve[k].modulus >= 0 && curve[k].modulus <= 1))
      throw UsageError("vantorik: Darendeli's spread: G/G0" + point + detail::shown(curve[k].modulus) +
                       ", outside [0, 1]");
    if (!(curve[k].damping >= 0 && curve[k].damping < 1))
      throw UsageError("vantorik: Darendeli's spread: the damping" + point + detail::shown(curve[k].damping) +
                       ", outside [0, 1)");
  }
  const double* p = detail::darendeli_phi;
  CurveSpread s;
  s.modulus.reserve(curve.size());
  s.damping.reserve(curve.size());
  for (const CurvePoint& c : curve) {
    // Darendeli's eq. 9.11: largest at G/G0 = 0.5, exp(phi13) at the ends.
    const double e14 = std::exp(p[14]);
    const double under = 0.25 / e14 - (c.modulus - 0.5) * (c.modulus - 0.5) / e14;
    s.modulus.push_back(std::exp(p[13]) + std::sqrt(std::max(0.0, under)));
    // Eq. 9.12, in percent damping.
    s.damping.push_back((std::exp(p[15]) + std::exp(p[16]) * std::sqrt(std::max(0.0, c.damping * 100))) / 100);
  }
  return s;
}

double menq_reference_strain(const MenqSoil& soil) {
  return 0.12 * std::pow(soil.uniformity, -0.6) * std::pow(soil.stress, 0.5 * std::pow(soil.uniformity, -0.15)) /
         100;
}

double menq_min_damping(const MenqSoil& soil) {
  return 0.55 * std::pow(soil.uniformity, 0.1) * std::pow(soil.d50, -0.3) * std::pow(soil.stress, -0.08) / 100;
}

std::vector<CurvePoint> menq(const MenqSoil& soil, const std::vector<double>& strains) {
  check(soil);
  const double* p = detail::darendeli_phi;
  // Menq (2003) keeps Darendeli's scaling of the Masing damping with the
  // number of cycles.
  const double curvature = 0.86 + 0.1 * std::log10(soil.stress);
  return detail::hyperbolic(menq_reference_strain(soil) * 100, curvature, menq_min_damping(soil) * 100,
                            p[11] + p[12] * std::log(soil.cycles), strains);
}

}  // namespace vantorik
