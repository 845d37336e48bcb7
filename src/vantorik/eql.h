// The strain-compatible iteration (vantorik-eql).
// Included by <vantorik/vantorik.h> with the others.
#pragma once

#include <vantorik/methods.h>

namespace vantorik {

// ---------------------------------------------------------------------------
// Strain-compatible iteration (vantorik-eql)
//
// The layers' velocity coefficients and damping ratios made consistent with
// the strain the design earthquake causes in them: the site is analysed, the
// peak strain at the middle of each layer read, and the layer's stiffness and
// damping looked up on its curve at a fraction of that strain, pass after
// pass until the values read no longer move.

namespace files {
inline constexpr const char* curves = "curves.csv";      // per-layer curves, read
inline constexpr const char* layer_eq = "layer_eq.csv";  // the converged profile, written
inline constexpr const char* eql = "eql.csv";            // every pass, written
}  // namespace files

namespace labels {
inline constexpr const char* eql_header =
    "pass,layer,peak strain,effective strain,G/G0,damping,velocity coefficient,design velocity";
}  // namespace labels

// One point of a soil's curves: shear strain (a fraction), the modulus ratio
// G/G0 and the damping ratio at that strain.
struct CurvePoint {
  double strain = 0;
  double modulus = 0;
  double damping = 0;
};

// layer[i] is the curve of row i+1 of "layer.csv", in increasing strain; an
// empty curve leaves the layer as given. Rows beyond the vector keep theirs.
struct Curves {
  std::vector<std::vector<CurvePoint>> layer;
};

struct EqlOptions : MethodOptions {
  double ratio = 0.65;   // effective strain = ratio * peak strain
  double tol = 0.01;     // largest relative change that counts as converged
  int max_passes = 30;
  // The method whose strains the iteration follows, an iterated method of
  // the registry (iterated_method_names()): "pullback" (as vantorik), "rvt" (as vantorik-rvt, its
  // motion fitted once to the site as given), "timeseries" (a record, as
  // vantorik-timeseries; timeseries.spectra is not looked at: a pass needs
  // the peaks alone). The options the method takes are those of MethodOptions.
  std::string method = default_method();
};

// One layer with a curve, after one pass.
struct EqlLayer {
  int row = 0;                  // row of "layer.csv", from 1
  double peak_strain = 0;       // at the middle of the layer
  double effective_strain = 0;  // ratio * peak_strain
  double modulus = 0;           // G/G0 read from the curve at the effective strain
  double damping = 0;           // damping read from the curve
  double change = 0;            // the larger relative change of the two against what the pass used
};

struct EqlPass {
  Site site;                    // the site this pass analysed
  // The pull-back at the surface and at the middle of every layer with a
  // curve, whatever the method: the console follows its natural period.
  Result result;
  Response response;            // the method's analysis at the same depths, peaks alone: the strains read
  // The method's own result where it has one beyond the pull-back's, at the
  // same depths, without spectra: method rvt's, method timeseries's.
  std::optional<RvtResult> rvt;
  std::optional<TimeseriesResult> timeseries;
  std::vector<EqlLayer> layers; // the layers with a curve, from the surface down
  double change = 0;            // the largest relative change of the pass
};

struct EqlResult {
  std::vector<EqlPass> passes;
  // After a converged pass, the site the update takes from its strains (a
  // next pass's) where the secant model gives a step smaller than the one
  // into that pass, else the site of the converged pass; not converged, the
  // site of the last pass.
  Site converged;
  bool converged_flag = false;  // false: the pass limit was reached first
  // The site's warnings, then the iteration's own: curve strains of 1 or more
  // (percent likely), no layer with a curve, an effective strain beyond its
  // curve's last point, then the method's on the last pass (a peak strain
  // beyond 1 %; for method rvt a column without damping).
  std::vector<Warning> warnings;
};

// G/G0 and damping on a curve at a strain, linear against the logarithm of
// strain; the end values hold outside the curve. The curve needs a point.
CurvePoint interpolate(const std::vector<CurvePoint>& curve, double strain);

// The iteration. Pass 1 analyses the site as given; every later pass takes,
// for each layer with a curve, velocity coefficient sqrt(G/G0) and the
// damping of its curve at one effective strain: the one a secant model of the
// passes so far finds consistent with the curves, or, after such a pass whose
// change did not fall, the one read after the pass before.
// The method is the registry's of options.method; the loop, the curves and
// the convergence rule do not know which it is.
// Throws what analyse throws, Error with exit_nonfinite when a peak strain is
// not a finite number, UsageError for options out of range (ratio
// and tol positive, max_passes 1 or more), a curve with no point, a method
// not in the registry or not iterated (method_iterated), or one without
// what it needs (a record).
EqlResult iterate(const Site& site, const Curves& curves, const EqlOptions& options = {});

// The curves from the bytes of "curves.csv": rows of layer, strain, G/G0,
// damping, read by the program's record reader; layer counts the rows of
// "layer.csv" from 1 to nlayers (the layers above the base). Throws
// InputError for malformed text (status 2), CheckFailed (status 3) for an
// unknown layer, a curve of one point, strains not increasing or a value out
// of range, naming the line.
Curves parse_curves(std::string_view bytes, int nlayers);

// The checks of "curves.csv" on curves made in memory, for a site of nlayers
// layers above the base: CheckFailed (status 3) naming the layer and the point
// (from 1) of the first value out of range. iterate applies them.
void check_curves(const Curves& curves, int nlayers);

// "layer.csv" text of a site: CR LF, every number the shortest text that reads
// back to the same double.
std::string layer_text(const Site& site);

// "eql.csv" text: the header, then a row per pass and layer with a curve.
std::string eql_table(const EqlResult& result);

// The converged profile's own natural period and surface peak acceleration
// (by the iteration's method), as its files give them. The profile the
// iteration ends on can lie beyond its last pass's site (the update's estimate
// from that pass), so only an analysis of the profile itself tells them.
struct EqlEnd {
  double period = 0;
  double surface_acceleration = 0;
};

// The console lines of an iteration (UTF-8, LF): a line per pass and the
// closing summary. The summary's end values are those of `end` where given
// (the converged profile's, as the program's files hold it), else those of
// the last pass.
std::string eql_console(const EqlResult& result, const EqlOptions& options, const std::optional<EqlEnd>& end = {});

struct EqlOutcome {
  int status = 0;                           // 0, exit_unconverged, or the program's status
  std::string console;                      // UTF-8, LF
  std::string diagnostic;                   // standard error, without the program-name prefix
  std::optional<std::string> layer_eq_csv;  // the four files, present when status is 0 or 5
  std::optional<std::string> eql_csv;
  std::optional<std::string> mode_csv;      // the program's own files for "layer_eq.csv"
  std::optional<std::string> response_csv;
  // The method's own files for "layer_eq.csv" under the motion the iteration
  // used (none for the pull-back), name and bytes, in the order written.
  std::vector<std::pair<std::string, std::string>> method_files;
  // The same by name: method rvt's (vantorik-rvt's files), method
  // timeseries's (vantorik-timeseries's).
  std::optional<std::string> rvt_csv;
  std::optional<std::string> rvt_spectra_csv;
  std::optional<std::string> ts_csv;
  std::optional<std::string> ts_spectra_csv;
  std::optional<std::string> ts_transfer_csv;
  std::optional<std::string> ts_surface_csv;
};

// vantorik-eql in memory on the four input files' bytes. Never throws (out of
// memory gives status 1); options must be in range.
EqlOutcome eql_texts(std::string_view layer_csv, std::string_view s_ag_csv, std::string_view depth_csv,
                     std::string_view curves_csv, const EqlOptions& options = {});

// The same on the four files in a folder; a missing or unreadable file gives
// status 2. Nothing is written.
EqlOutcome eql_folder(const std::string& folder, const EqlOptions& options = {});

// The same with the record read from its file by read_motion (it replaces
// options.motion), for a method that takes one.
EqlOutcome eql_folder(const std::string& folder, const std::string& motion, const MotionOptions& motion_options,
                      EqlOptions options);

}  // namespace vantorik
