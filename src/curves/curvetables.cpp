// Modulus-reduction and damping curves published as tables: Seed and Idriss
// (1970) sand, Vucetic and Dobry (1991) by plasticity, Idriss (1990) clay and
// sand, EPRI (1993) by plasticity and by depth. The numbers are the tables'
// own (as digitised in the curve library of Strata, A. Kottke): strain and
// damping in percent, as printed; they become fractions here and nowhere
// else. Between the printed strains a curve is read the way vantorik-eql reads
// any curve, linear against the logarithm of strain, with the end values held
// beyond the table.
#include <array>
#include <cmath>
#include <cstddef>
#include <span>
#include <string>

#include "core/diagnostic.h"
#include "curves/models.h"
#include "vantorik/vantorik.h"

namespace vantorik {

namespace detail {

namespace {

// One printed curve pair: G/G0 and damping (percent) at the set's strains (percent).
struct Printed {
  std::span<const double> strain, modulus, damping;
};

// Seed and Idriss (1970), sand; Vucetic and Dobry (1991): nine strains, a
// half decade apart, from 1e-4 % to 1 %.
constexpr double strains9[] = {1e-4, 3.16e-4, 1e-3, 3.16e-3, 1e-2, 3.16e-2, 1e-1, 3.16e-1, 1};
// Idriss (1990): eleven strains a half decade apart, from 1e-4 % to 10 %,
// its half decades printed to four figures (3.162e-4 %), not to three as
// Seed and Idriss's are: read at the printed strains, the curve gives the
// printed values.
constexpr double strains11[] = {1e-4, 3.162e-4, 1e-3, 3.162e-3, 1e-2, 3.162e-2, 1e-1, 3.162e-1, 1, 3.162, 10};
// EPRI (1993): four strains a decade, from 1e-4 % to 1 %.
constexpr double strains17[] = {1e-4,     1.778e-4, 3.162e-4, 5.623e-4, 1e-3,     1.778e-3,
                                3.162e-3, 5.623e-3, 1e-2,     1.778e-2, 3.162e-2, 5.623e-2,
                                1e-1,     1.778e-1, 3.162e-1, 5.623e-1, 1};

// Seed and Idriss (1970), sand. The report gives G/G0 as a mean and an upper
// range and damping as a mean and a lower range; the stiff bound pairs the
// upper G/G0 with the lower damping.
constexpr double seed_g_mean[] = {1.00, 0.99, 0.96, 0.88, 0.74, 0.52, 0.29, 0.15, 0.06};
constexpr double seed_g_upper[] = {1.00, 1.00, 0.99, 0.94, 0.84, 0.65, 0.36, 0.19, 0.08};
constexpr double seed_d_mean[] = {0.57, 0.86, 1.70, 3.10, 5.50, 9.50, 15.50, 21.10, 24.60};
constexpr double seed_d_lower[] = {0.50, 0.60, 0.80, 1.40, 2.80, 5.30, 10.00, 15.80, 21.50};

// Vucetic and Dobry (1991), at plasticity indices 0, 15, 30, 50, 100, 200.
constexpr std::array<double, 6> vd_pi = {0, 15, 30, 50, 100, 200};
constexpr double vd_g[6][9] = {
    {1.00, 1.00, 0.96, 0.88, 0.70, 0.47, 0.26, 0.11, 0.03},  // PI 0
    {1.00, 1.00, 0.99, 0.94, 0.81, 0.64, 0.41, 0.22, 0.10},  // PI 15
    {1.00, 1.00, 1.00, 0.98, 0.90, 0.75, 0.53, 0.35, 0.17},  // PI 30
    {1.00, 1.00, 1.00, 1.00, 0.95, 0.84, 0.67, 0.47, 0.25},  // PI 50
    {1.00, 1.00, 1.00, 1.00, 0.98, 0.92, 0.81, 0.63, 0.37},  // PI 100
    {1.00, 1.00, 1.00, 1.00, 1.00, 0.96, 0.89, 0.75, 0.53},  // PI 200
};
constexpr double vd_d[6][9] = {
    {1.00, 1.00, 1.00, 3.00, 5.40, 9.80, 15.00, 20.30, 24.00},  // PI 0
    {1.00, 1.00, 1.00, 2.60, 4.50, 7.50, 11.60, 16.00, 20.00},  // PI 15
    {1.00, 1.00, 1.00, 2.10, 3.80, 5.90, 8.80, 12.50, 16.90},   // PI 30
    {1.00, 1.00, 1.00, 1.80, 2.90, 4.30, 6.20, 9.50, 13.50},    // PI 50
    {1.00, 1.00, 1.00, 1.50, 2.00, 2.90, 4.10, 6.20, 9.80},     // PI 100
    {1.00, 1.00, 1.10, 1.30, 1.60, 2.10, 3.00, 4.80, 8.10},     // PI 200
};

// Idriss (1990). The source gives one damping row, for clay and sand alike.
constexpr double idriss_g_clay[] = {1.000, 1.000, 1.000, 0.979, 0.941, 0.839, 0.656, 0.429, 0.238, 0.238, 0.238};
constexpr double idriss_g_sand[] = {1.000, 1.000, 0.990, 0.955, 0.850, 0.628, 0.370, 0.176, 0.080, 0.080, 0.080};
constexpr double idriss_d[] = {0.240, 0.440, 0.800, 1.460, 2.800, 5.310, 9.800, 15.740, 21.000, 21.000, 21.000};

// EPRI (1993): cohesive soils at plasticity indices 10, 30, 50, 70.
constexpr std::array<double, 4> epri_pi = {10, 30, 50, 70};
constexpr double epri_g_pi[4][17] = {
    {1.000, 1.000, 0.998, 0.993, 0.977, 0.951, 0.905, 0.839, 0.746, 0.626, 0.495, 0.364, 0.244, 0.158, 0.092, 0.052,
     0.032},
    {1.000, 1.000, 1.000, 1.000, 0.997, 0.990, 0.968, 0.931, 0.872, 0.784, 0.671, 0.543, 0.409, 0.288, 0.188, 0.117,
     0.074},
    {1.000, 1.000, 1.000, 1.000, 1.000, 1.000, 0.996, 0.981, 0.951, 0.897, 0.821, 0.714, 0.585, 0.451, 0.330, 0.224,
     0.153},
    {1.000, 1.000, 1.000, 1.000, 1.000, 1.000, 1.000, 1.000, 0.996, 0.976, 0.937, 0.877, 0.785, 0.671, 0.536, 0.408,
     0.299},
};
constexpr double epri_d_pi[4][17] = {
    {1.000, 0.991, 1.054, 1.122, 1.337, 1.639, 2.040, 2.890, 3.981, 5.585, 7.733, 10.388, 13.339, 16.412, 19.099,
     20.336, 19.936},
    {1.428, 1.420, 1.423, 1.513, 1.600, 1.743, 2.026, 2.480, 3.095, 4.113, 5.643, 7.744, 10.295, 13.199, 16.085,
     18.394, 18.956},
    {1.928, 1.920, 1.911, 1.973, 1.965, 2.037, 2.142, 2.348, 2.773, 3.346, 4.330, 5.778, 7.759, 10.214, 12.931,
     15.617, 17.429},
    {2.500, 2.491, 2.411, 2.402, 2.393, 2.411, 2.446, 2.545, 2.662, 2.937, 3.365, 4.119, 5.279, 6.966, 9.111, 11.421,
     13.704},
};

// EPRI (1993): cohesionless soils by depth range, bounds in feet as published.
constexpr std::array<double, 7> epri_feet = {0, 20, 50, 120, 250, 500, 1000};
constexpr double feet = 0.3048;  // m
constexpr double epri_g_depth[6][17] = {
    {1.000, 1.000, 1.000, 0.998, 0.986, 0.960, 0.920, 0.851, 0.759, 0.642, 0.515, 0.392, 0.278, 0.189, 0.121, 0.073,
     0.043},
    {1.000, 1.000, 1.000, 0.999, 0.993, 0.979, 0.952, 0.903, 0.830, 0.733, 0.617, 0.488, 0.366, 0.258, 0.173, 0.108,
     0.066},
    {1.000, 1.000, 1.000, 0.999, 0.998, 0.988, 0.970, 0.934, 0.878, 0.797, 0.691, 0.567, 0.444, 0.328, 0.225, 0.145,
     0.092},
    {1.000, 1.000, 1.000, 0.999, 0.999, 0.994, 0.979, 0.954, 0.909, 0.840, 0.747, 0.631, 0.507, 0.384, 0.274, 0.182,
     0.118},
    {1.000, 1.000, 1.000, 0.999, 0.999, 0.999, 0.986, 0.968, 0.934, 0.879, 0.799, 0.696, 0.575, 0.449, 0.332, 0.230,
     0.148},
    {1.000, 1.000, 1.000, 1.000, 1.000, 1.000, 0.995, 0.982, 0.960, 0.915, 0.850, 0.765, 0.660, 0.532, 0.410, 0.297,
     0.200},
};
constexpr double epri_d_depth[6][17] = {
    {1.429, 1.476, 1.536, 1.602, 1.879, 2.193, 2.819, 3.724, 5.066, 6.940, 9.346, 12.201, 15.443, 18.703, 21.704,
     24.541, 27.217},
    {1.142, 1.196, 1.250, 1.304, 1.469, 1.670, 2.074, 2.658, 3.622, 5.066, 7.069, 9.569, 12.500, 15.688, 19.004,
     22.022, 24.699},
    {1.000, 0.982, 0.978, 1.122, 1.165, 1.371, 1.610, 2.046, 2.830, 3.901, 5.493, 7.662, 10.381, 13.383, 16.643,
     19.766, 22.580},
    {0.857, 0.839, 0.821, 0.880, 1.006, 1.125, 1.341, 1.629, 2.198, 3.131, 4.460, 6.281, 8.686, 11.573, 14.770,
     17.879, 20.906},
    {0.786, 0.792, 0.799, 0.811, 0.867, 0.950, 1.081, 1.344, 1.774, 2.515, 3.520, 5.077, 7.206, 9.853, 12.839, 15.972,
     19.072},
    {0.492, 0.554, 0.607, 0.589, 0.643, 0.696, 0.772, 0.983, 1.234, 1.735, 2.562, 3.696, 5.408, 7.617, 10.428, 13.524,
     16.459},
};

// The printed table as the library's curve: fractions of strain and damping.
std::vector<CurvePoint> fractions(const Printed& t) {
  std::vector<CurvePoint> curve(t.strain.size());
  for (std::size_t i = 0; i < curve.size(); ++i) curve[i] = {t.strain[i] / 100, t.modulus[i], t.damping[i] / 100};
  return curve;
}

// The table read at the strains asked for.
std::vector<CurvePoint> read(const std::vector<CurvePoint>& table, const std::vector<double>& strains) {
  check_strains(strains);
  std::vector<CurvePoint> out;
  out.reserve(strains.size());
  for (double s : strains) {
    if (out.size() % 4096 == 0) interruption_point();
    out.push_back(interpolate(table, s));
  }
  return out;
}

// A set published at a few plasticity indices, read at another index between
// them: at each printed strain, G/G0 and damping linear in the index between
// the two neighbouring curves (a published index gives its own curve).
template <std::size_t N, std::size_t M>
std::vector<CurvePoint> between(const std::array<double, N>& pi, const double (&g)[N][M], const double (&d)[N][M],
                                std::span<const double> strain, double plasticity) {
  std::size_t k = 0;
  while (k + 2 < N && plasticity > pi[k + 1]) ++k;
  const double t = (plasticity - pi[k]) / (pi[k + 1] - pi[k]);
  double gi[M], di[M];
  for (std::size_t j = 0; j < M; ++j) {
    gi[j] = (1 - t) * g[k][j] + t * g[k + 1][j];
    di[j] = (1 - t) * d[k][j] + t * d[k + 1][j];
  }
  return fractions({strain, gi, di});
}

}  // namespace

}  // namespace detail

std::vector<CurvePoint> seed_idriss_sand(std::string_view range, const std::vector<double>& strains) {
  using namespace detail;
  if (range == "mean") return read(fractions({strains9, seed_g_mean, seed_d_mean}), strains);
  if (range == "upper") return read(fractions({strains9, seed_g_upper, seed_d_lower}), strains);
  if (range == "lower")
    throw UsageError(
        "vantorik: Seed-Idriss sand range \"lower\" is not carried: the report has no lower G/G0 and no upper "
        "damping (mean or upper)");
  throw UsageError("vantorik: Seed-Idriss sand range " + detail::quoted(range) + " is not known (mean or upper)");
}

std::vector<CurvePoint> vucetic_dobry(double plasticity, const std::vector<double>& strains) {
  using namespace detail;
  within(plasticity, vd_pi.front(), vd_pi.back(), "Vucetic-Dobry", "plasticity index");
  return read(between(vd_pi, vd_g, vd_d, strains9, plasticity), strains);
}

std::vector<CurvePoint> idriss_1990(std::string_view soil, const std::vector<double>& strains) {
  using namespace detail;
  if (soil == "clay") return read(fractions({strains11, idriss_g_clay, idriss_d}), strains);
  if (soil == "sand") return read(fractions({strains11, idriss_g_sand, idriss_d}), strains);
  throw UsageError("vantorik: Idriss (1990) soil " + detail::quoted(soil) + " is not known (clay or sand)");
}

std::vector<CurvePoint> epri_plasticity(double plasticity, const std::vector<double>& strains) {
  using namespace detail;
  within(plasticity, epri_pi.front(), epri_pi.back(), "EPRI", "plasticity index");
  return read(between(epri_pi, epri_g_pi, epri_d_pi, strains17, plasticity), strains);
}

int epri_depth_range(double depth) {
  using namespace detail;
  within(depth, 0, epri_feet.back() * feet, "EPRI", "depth (m)");
  int k = 0;
  while (k + 1 < 6 && depth > epri_feet[static_cast<std::size_t>(k) + 1] * feet) ++k;
  return k;
}

std::string epri_depth_label(int range) {
  const auto k = static_cast<std::size_t>(range);
  if (range < 0 || k + 1 >= detail::epri_feet.size()) throw UsageError("vantorik: EPRI has depth ranges 0 to 5");
  return std::to_string(static_cast<int>(detail::epri_feet[k])) + "-" +
         std::to_string(static_cast<int>(detail::epri_feet[k + 1])) + " ft";
}

std::vector<CurvePoint> epri_depth(double depth, const std::vector<double>& strains) {
  using namespace detail;
  const auto k = static_cast<std::size_t>(epri_depth_range(depth));
  return read(fractions({strains17, epri_g_depth[k], epri_d_depth[k]}), strains);
}

}  // namespace vantorik
