// The nonlinear analysis of a recorded motion: the column cut into thin
// sublayers, each a hysteretic soil fitted to its layer's curves, stepped
// through the record in the time domain: the registry's method "nonlinear"
// (vantorik-timeseries --method nonlinear). Included by <vantorik/vantorik.h>
// with the others.
//
//   NonlinearOptions, NonlinearResult, LayerFit; nonlinear;
//   format_nl_*; nonlinear_console
//
// The models and schemes, with their sources:
//   MKZ backbone          Matasovic and Vucetic (1993), J. Geotech. Eng. 119(11)
//   GQ/H backbone         Groholski, Hashash, Kim, Musgrove, Harmon and Stewart
//                         (2016), J. Geotech. Geoenviron. Eng. 142(9)
//   extended Masing rules Pyke (1979); Vucetic (1990)
//   MRDF unloading        Phillips and Hashash (2009), Soil Dyn. Earthq. Eng. 29
//   viscous damping       Kwok, Stewart, Hashash, Matasovic, Pyke, Wang and
//                         Yang (2007), J. Geotech. Geoenviron. Eng. 133(11)
//   base dashpot          Lysmer and Kuhlemeyer (1969), J. Eng. Mech. Div. 95
//   time stepping         Newmark (1959), average acceleration
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vantorik/curves.h>

namespace vantorik {

namespace files {
inline constexpr const char* nl = "nl.csv";                // peaks at the depths
inline constexpr const char* nl_spectra = "nl_spectra.csv";
inline constexpr const char* nl_surface = "nl_surface.csv";
inline constexpr const char* nl_loops = "nl_loops.csv";    // stress-strain histories
inline constexpr const char* nl_layers = "nl_layers.csv";  // per layer: the fit and the largest strain
}  // namespace files

namespace labels {
inline constexpr const char* nl_header = "z,Aabs,Vrel,Drel,gmamax,taumax";
// The spectra layout of results.h, without and with the design column.
inline constexpr const char* nl_spectra_header = spectra_nodesign_header;
inline constexpr const char* nl_spectra_design_header = spectra_header;
inline constexpr const char* nl_surface_header = "t,A_surface,A_basetop,A_input";
inline constexpr const char* nl_layers_header =
    "layer,model,sublayers,G0,gmaref,h0,fitG,fitD,gmamax,taumax,strength,gr,s,theta1,theta2,theta3,theta5,p1,p2,p3";
}  // namespace labels

// The backbone of a layer with a curve. A layer without one stays linear
// (its velocity and damping as given).
enum class SoilModel {
  mkz,  // tau = G0 g / (1 + beta (g/gr)^s)
  gqh,  // the general quadratic/hyperbolic backbone with a shear strength
};

// Unloading and reloading: the extended Masing rules, or the same with the
// damping reduction factor fitted to the damping curve.
enum class Unloading { masing, mrdf };

// Small-strain viscous damping: a constant ratio over the column's modes,
// or Rayleigh damping at two frequencies.
enum class ViscousDamping { frequency_independent, rayleigh };

// "mkz", "gqh"; "masing", "mrdf"; "frequency-independent", "rayleigh"; and back.
const char* soil_model_name(SoilModel m);
const char* unloading_name(Unloading u);
const char* viscous_damping_name(ViscousDamping d);
std::optional<SoilModel> soil_model_named(std::string_view name);
std::optional<Unloading> unloading_named(std::string_view name);
std::optional<ViscousDamping> viscous_damping_named(std::string_view name);

struct NonlinearOptions {
  // Where the record is applied, as S_AG.csv's input row: 0 within the
  // column at the top of the base (a rigid base), the base row at its outcrop
  // (an elastic base), an inner row q from 2 at its outcrop (the rows above
  // q on an elastic base of its own; the depths below its top dropped).
  // Default: the outcrop of the base row.
  std::optional<int> input_row;
  double fmax = 25;  // Hz: every sublayer's Vs / (4 h) at least this
  SoilModel model = SoilModel::mkz;
  Unloading unloading = Unloading::mrdf;
  ViscousDamping damping = ViscousDamping::frequency_independent;
  double rayleigh_multiple = 5;  // Rayleigh: the second frequency, times the column's first
  // GQ/H: the shear strength of each layer (kPa), strength[i] for row i+1.
  // A row without one (beyond the vector, or 0) takes c' + sigma'v tan phi'
  // where it has a friction angle or a cohesion, sigma'v the vertical
  // effective stress at its middle from the profile's densities and the
  // water table; otherwise its curve's largest stress.
  std::vector<double> strength;
  std::vector<double> friction;  // phi', degrees, 0 to below 90
  std::vector<double> cohesion;  // c', kPa
  std::optional<double> water_table;  // depth; none: the profile is dry
  std::vector<int> loops;  // rows whose stress-strain history at the middle is kept
  // The time step: 0 takes the record's step divided until it is at most
  // 1 / (20 fmax).
  double step = 0;
  double tolerance = 1e-7;  // largest residual force, over the input's largest inertia force
  int max_iterations = 40;  // equilibrium iterations of a step
  int max_halvings = 6;     // sub-steps: a step halved at most this many times
  // A step is halved where a strain moves by more than this times its
  // layer's reference strain (G/G0 = 0.5).
  double strain_step = 0.5;
  bool spectra = true;
};

// One layer above the base.
struct LayerFit {
  int row = 0;                // row of "layer.csv", from 1
  bool nonlinear = false;     // false: no curve, the layer linear
  int sublayers = 0;
  double g0 = 0;              // rho (cv vs)^2
  double reference_strain = 0;  // G/G0 = 0.5 on the fitted backbone
  double small_damping = 0;     // the viscous damping: the curve's first damping, or the layer's
  // MKZ parameters, and GQ/H's (theta4 = 1, the strength); the MRDF factor
  // F = p1 - p2 (1 - G/G0)^p3 (p1 = 1, p2 = 0 for the Masing rules).
  double gr = 0, beta = 1, s = 1;
  double strength = 0, theta1 = 0, theta2 = 0, theta3 = 1, theta5 = 1;
  double p1 = 1, p2 = 0, p3 = 1;
  double modulus_error = 0;  // largest |G/G0 of the model - the curve| at the curve's points
  double damping_error = 0;  // largest |damping of the model - the curve| at the curve's points
  double max_strain = 0;     // over the layer's sublayers and the run
  double max_stress = 0;
};

// The backbone a fitted layer has: GQ/H where it carries a strength, MKZ
// otherwise; none for a linear layer.
std::optional<SoilModel> layer_model(const LayerFit& f);

struct NonlinearResult {
  int input_row = 0;
  int base_row = 0;
  double dt = 0;      // the record's step
  double step = 0;    // the analysis's step (before sub-steps)
  double fmax = 0;
  int sublayers = 0;  // of the whole column
  double duration = 0;  // s analysed: the record and the column's response dying out
  // At the depths kept (the depths and interface rule of "response.csv").
  std::vector<double> z, aabs, vrel, drel, strain, stress;
  // 5 %-damped spectra at the periods of vantorik-timeseries.
  std::vector<double> period, input, basetop, surface, design;
  // Over the record's duration, at its step.
  std::vector<double> time, input_acceleration, surface_acceleration, basetop_acceleration;
  std::vector<int> loop_rows;
  std::vector<std::vector<double>> loop_strain, loop_stress;  // [loop][sample], at the record's step
  std::vector<LayerFit> layers;
  double surface_peak = 0, max_strain = 0;
  std::int64_t steps = 0;      // steps taken, sub-steps counted one each
  std::int64_t substeps = 0;   // steps beyond those of the undivided step
  std::int64_t iterations = 0;  // equilibrium iterations of all the steps
  int max_iterations = 0;      // the most equilibrium iterations a step took
  double max_residual = 0;     // the largest residual a step ended with, relative
  std::int64_t unconverged = 0;  // steps that ended above the tolerance
  double first_frequency = 0;  // the column's first mode on a rigid base, Hz
  std::vector<Warning> warnings;  // the site's, then the analysis's own
};

// The analysis. Throws CheckFailed (status 3) for a curve the model cannot
// take (G/G0 rising with strain) or a strength below the curve's first
// stress, naming the layer, the value and what is allowed; UsageError for
// options out of range or an input row other than 0 and the base row;
// Error with exit_nonfinite for a step that diverged to numbers that are not
// finite; what timeseries throws for a site the waves cannot cross.
NonlinearResult nonlinear(const Site& site, const Curves& curves, const Record& record,
                          const NonlinearOptions& options = {});

// The bytes of the result files: a header row, then rows of 13-character
// fields each followed by a comma, CR LF line ends. nl_layers.csv's model is
// 0 linear, 1 MKZ, 2 GQ/H.
std::string format_nl_csv(const NonlinearResult& result);
std::string format_nl_spectra_csv(const NonlinearResult& result);
std::string format_nl_surface_csv(const NonlinearResult& result);
std::string format_nl_loops_csv(const NonlinearResult& result);  // t, then gma(row),tau(row) per loop
std::string format_nl_layers_csv(const NonlinearResult& result);

// The files read back, for a figure: nl.csv and nl_spectra.csv in the
// tables of ts.csv and of every spectra file, nl_loops.csv its loops by
// row. InputError (status 2) names the file and line of any text that is
// not their format.
struct NlLoopsTable {
  std::vector<int> rows;
  std::vector<double> time;
  std::vector<std::vector<double>> strain, stress;  // [loop][sample]
};
TsTable parse_nl_csv(std::string_view bytes);
SpectraTable parse_nl_spectra_csv(std::string_view bytes);
NlLoopsTable parse_nl_loops_csv(std::string_view bytes);

// The analysis's options of the programs' words, as vantorik-timeseries
// --method nonlinear takes them ({"--strength", "20,25"}, ...): UsageError
// in the program shell's words for a value refused.
NonlinearOptions nonlinear_options(const std::vector<std::pair<std::string, std::string>>& own);

// The curves corrected for the soils' strengths, for vantorik-eql: each
// layer with a curve and a strength of its own (options.strength, or
// c' + sigma'v tan phi' from options.friction and options.cohesion with the
// water table) takes, where the curve's stress passes half the strength and
// the backbone's G/G0 is lower, the G/G0 of the GQ/H backbone fitted to its
// curve under that strength, so that G/G0 G0 strain stays below the
// strength at every strain; its damping stays the curve's. Layers without a
// strength keep their curves. Throws CheckFailed for a strength not above
// the stress of the curve's first point, UsageError for options out of range.
Curves strength_curves(const std::vector<Layer>& layers, const Curves& curves, const NonlinearOptions& options);

// vantorik-curves --strength (--friction, --cohesion): the curves of
// curves_folder corrected by strength_curves (the water table the curves'),
// with a console line per layer corrected. Never throws.
CurvesOutcome strength_curves_folder(const std::string& folder, const CurvesOptions& curves,
                                     const NonlinearOptions& strengths);

// The lines a run prints (UTF-8, LF).
std::string nonlinear_console(const Record& record, const NonlinearResult& result);

}  // namespace vantorik
