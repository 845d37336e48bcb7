// Soil curves: published models and tables, soils.csv (vantorik-curves).
// Included by <vantorik/vantorik.h> with the others.
#pragma once

#include <vantorik/eql.h>

namespace vantorik {

// ---------------------------------------------------------------------------
// Soil curves from published models
//
// A soil's modulus-reduction and damping curves computed from its
// parameters, for vantorik-eql's "curves.csv". Strains and damping are
// fractions here, as everywhere in the library; the models' papers print
// them in percent.

// Darendeli (2001): plasticity index (percent), over-consolidation ratio,
// mean effective stress (atm), loading frequency (Hz), number of cycles.
struct DarendeliSoil {
  double plasticity = 0;
  double ocr = 1;
  double stress = 1;
  double frequency = 1;
  double cycles = 10;
};

// The ranges a parameter is accepted in: about the range of the tests the
// models were fitted to, widened to round numbers.
namespace darendeli_limits {
inline constexpr double plasticity = 200, ocr = 20, stress_min = 0.01, stress_max = 50;
inline constexpr double frequency_min = 0.01, frequency_max = 100, cycles = 1000;
}  // namespace darendeli_limits

// Menq (2003), granular soils: uniformity coefficient Cu, mean grain size D50
// (mm), mean effective stress (atm), number of cycles.
struct MenqSoil {
  double uniformity = 1.5;
  double d50 = 0.5;
  double stress = 1;
  double cycles = 10;
};

namespace menq_limits {
inline constexpr double uniformity = 100, d50_min = 0.01, d50_max = 100;
}  // namespace menq_limits

// Standard deviations of G/G0 and of damping (a fraction) at each point of a curve.
struct CurveSpread {
  std::vector<double> modulus, damping;
};

// The most strains a curve may have. The published tables print 9 to 17, and
// the iteration reads a curve linearly between its points: a few hundred are
// finer than any curve needs. A count beyond this is a slip, refused before
// anything is computed, not a request for gigabytes of curves.
inline constexpr int max_curve_points = 10000;

// points strains from `from` to `to`, evenly spaced in their logarithm.
// Throws UsageError unless 0 < from < to and 2 <= points <= max_curve_points.
std::vector<double> log_strains(double from = 1e-6, double to = 1e-1, int points = 50);

// UsageError naming the parameter and its range when one is out
// of its model's range.
void check(const DarendeliSoil& soil);
void check(const MenqSoil& soil);

// The models' reference strain (G/G0 = 0.5) and small-strain damping, fractions.
double darendeli_reference_strain(const DarendeliSoil& soil);
double darendeli_min_damping(const DarendeliSoil& soil);
double menq_reference_strain(const MenqSoil& soil);
double menq_min_damping(const MenqSoil& soil);

// The curves at the given strains (positive, fractions). Throw what check
// throws, and UsageError for a strain that is not positive.
std::vector<CurvePoint> darendeli(const DarendeliSoil& soil, const std::vector<double>& strains);
std::vector<CurvePoint> menq(const MenqSoil& soil, const std::vector<double>& strains);

// Darendeli's standard deviations of a curve's values (his eqs. 9.11, 9.12),
// usable on any curve: largest for G/G0 near 0.5, growing with damping.
// Throws UsageError naming the point for a G/G0 outside [0, 1] or a damping
// outside [0, 1) (NaN among them).
CurveSpread darendeli_spread(const std::vector<CurvePoint>& curve);

// Published tables of G/G0 and damping, carried as printed (in the curve
// library of Strata, A. Kottke) and read at the given strains (positive,
// fractions): linear against the logarithm of strain between the printed
// strains, as interpolate reads any curve, and the end values beyond the
// table. Each throws UsageError for a strain that is not positive and for a
// parameter out of its range or not known, naming it.
//
// Seed and Idriss (1970), sand: range "mean" (mean G/G0, mean damping) or
// "upper" (upper G/G0 with the lower damping, the stiff bound). The report
// has no lower G/G0 and no upper damping: "lower" is refused as not carried.
std::vector<CurvePoint> seed_idriss_sand(std::string_view range, const std::vector<double>& strains);

// Vucetic and Dobry (1991), plasticity index 0 to 200 (percent): the curves
// published at 0, 15, 30, 50, 100 and 200; between two of them, G/G0 and
// damping at each printed strain are linear in the index.
std::vector<CurvePoint> vucetic_dobry(double plasticity, const std::vector<double>& strains);

// Idriss (1990), soil "clay" or "sand"; both take the source's one damping row.
std::vector<CurvePoint> idriss_1990(std::string_view soil, const std::vector<double>& strains);

// EPRI (1993): cohesive soils by plasticity index 10 to 70 (published at 10,
// 30, 50 and 70, linear in the index between them), and cohesionless soils by
// the depth (m) of the layer's middle, which picks one of the six published
// ranges 0-20, 20-50, 50-120, 120-250, 250-500 and 500-1000 ft (a depth on a
// bound takes the shallower range; depths 0 to 304.8 m).
std::vector<CurvePoint> epri_plasticity(double plasticity, const std::vector<double>& strains);
std::vector<CurvePoint> epri_depth(double depth, const std::vector<double>& strains);
// The depth range (0 to 5, from the surface) of a depth in m, and its name
// ("20-50 ft").
int epri_depth_range(double depth);
std::string epri_depth_label(int range);

// ---------------------------------------------------------------------------
// vantorik-curves: "curves.csv" from the soils of a site
//
// "soils.csv" names a model and its parameters for each layer of "layer.csv"
// above the base, one row per soil:
//   layer, model, name=value, ...
// layer is a row number or a range "2-5" (the sublayers of one soil share
// its row), model "darendeli" (parameters pi, ocr, stress, frequency, cycles),
// "menq" (cu, d50, stress, cycles), or a published table: "vucetic-dobry"
// (pi), "seed-idriss-sand" (range), "idriss-1990" (soil), "epri" (pi, or
// depth); a parameter not given takes its default, a stress not given is
// computed from the profile, and an EPRI soil without pi takes the depth
// range of the layer's middle. Blank rows and rows starting with # are
// skipped.

namespace files {
inline constexpr const char* soils = "soils.csv";
}  // namespace files

// The units of a site in m, t/m3 and kPa.
namespace units {
inline constexpr double gravity = 9.80665;     // m/s2: density (t/m3) times gravity is unit weight (kN/m3)
inline constexpr double water = 9.80665;       // kN/m3, unit weight of water
inline constexpr double atmosphere = 101.325;  // kPa
}  // namespace units

struct Soil {
  std::string model;           // "darendeli", "menq", or a table: "vucetic-dobry",
                               // "seed-idriss-sand", "idriss-1990", "epri"
  DarendeliSoil darendeli;     // the parameters of the model named
  MenqSoil menq;
  double plasticity = 0;       // vucetic-dobry; epri when plasticity_given
  std::string choice;          // seed-idriss-sand: the range ("mean"); idriss-1990: the soil ("clay")
  double depth = 0;            // epri by depth range, m (the layer's middle unless depth_given)
  bool stress_given = false;   // false: the mean effective stress comes from the profile
  bool plasticity_given = false;
  bool depth_given = false;
};

// A soil's curve at the given strains, by its model (the stress and depth
// as they are in soil). Throws what the model throws.
std::vector<CurvePoint> soil_curve(const Soil& soil, const std::vector<double>& strains);

struct SoilsTable {
  std::vector<Soil> layer;          // layer[i]: the soil of row i+1 of "layer.csv"
  std::vector<std::int64_t> line;   // the line of "soils.csv" it came from
};

struct CurvesOptions {
  int points = 50;                     // strains per curve
  double from = 1e-6, to = 1e-1;       // the strain range, log-spaced
  std::optional<double> water_table;   // depth of the water table (none: the profile is dry)
  double k0 = 0.5;                     // coefficient of earth pressure at rest
};

// "soils.csv" read for a site of nlayers layers above the base. Throws
// InputError (status 2) for a row that is not its syntax and CheckFailed
// (status 3) for a model or parameter not known, a parameter out of its
// model's range, a layer outside the site or given twice, or a layer without
// a soil, naming the file, the line and the cause.
SoilsTable parse_soils(std::string_view bytes, int nlayers);

// The mean effective stress at the middle of each layer above the base, in
// atm: the vertical stress of the layers above (density times gravity), less
// the water pressure below the water table, times (1 + 2 k0) / 3.
std::vector<double> mean_effective_stress(const std::vector<Layer>& layers, const CurvesOptions& options);

// Each layer's curve at options.points strains, with its stress given or
// computed. Throws CheckFailed naming the line of a soil whose computed
// stress lies outside its model's range.
Curves soil_curves(const std::vector<Layer>& layers, const SoilsTable& soils, const CurvesOptions& options);

// "curves.csv" bytes: layer, strain, G/G0, damping; CR LF; every number the
// shortest text that reads back to the same double.
std::string curves_text(const Curves& curves);

struct CurvesOutcome {
  int status = 0;                         // 0, or the program's status
  std::string console;                    // UTF-8, LF: a line per layer, or a failed check's message
  std::string diagnostic;                 // standard error, without the program-name prefix
  std::optional<std::string> curves_csv;  // present when status is 0
};

// vantorik-curves in memory on the bytes of "layer.csv" and "soils.csv", and
// in a folder. Never throw (out of memory gives status 1).
CurvesOutcome curves_texts(std::string_view layer_csv, std::string_view soils_csv, const CurvesOptions& options = {});
CurvesOutcome curves_folder(const std::string& folder, const CurvesOptions& options = {});

}  // namespace vantorik
