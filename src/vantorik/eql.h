// The strain-compatible iteration (vantorik-eql).
// Included by <vantorik/vantorik.h> with the others.
#pragma once

#include <vantorik/timeseries.h>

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

// The method whose strains the iteration follows.
enum class EqlMethod {
  pullback,  // the pull-back and response-spectrum method, as vantorik
  rvt,       // the random-vibration analysis, as vantorik-rvt
  timeseries,  // a recorded motion, as vantorik-timeseries
};

// "pullback", "rvt", "timeseries"; the method of a name, or none.
const char* eql_method_name(EqlMethod method);
std::optional<EqlMethod> eql_method_named(std::string_view name);

struct EqlOptions {
  double ratio = 0.65;   // effective strain = ratio * peak strain
  double tol = 0.01;     // largest relative change that counts as converged
  int max_passes = 30;
  EqlMethod method = EqlMethod::pullback;
  RvtOptions rvt;        // the random-vibration analysis's options, for method rvt
  // Method timeseries: the record (needed) and where and how it is applied;
  // timeseries.spectra is not looked at (a pass needs the peaks alone).
  std::optional<Record> motion;
  TimeseriesOptions timeseries;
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
  Result result;                // the pull-back at the surface and at the middle of every layer with a curve
  std::optional<RvtResult> rvt; // method rvt: the random-vibration analysis at the same depths (no spectra)
  std::optional<TimeseriesResult> timeseries;  // method timeseries: the record's analysis at the same depths (no spectra)
  std::vector<EqlLayer> layers; // the layers with a curve, from the surface down
  double change = 0;            // the largest relative change of the pass
};

struct EqlResult {
  std::vector<EqlPass> passes;
  Site converged;               // the site of the converged pass, or of the last one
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

// The iteration. Pass 1 analyses the site as given; every later pass takes
// velocity coefficient sqrt(G/G0) and the damping read after the pass before.
// Throws what analyse throws, Error with exit_nonfinite when a peak strain is
// not a finite number, UsageError for options out of range (ratio
// and tol positive, max_passes 1 or more), a curve with no point or method
// timeseries without a record.
EqlResult iterate(const Site& site, const Curves& curves, const EqlOptions& options = {});

// What the iteration asks of a method: analyse a pass's site at that site's
// depths (the surface, then the middle of every layer with a curve, from the
// surface down), record what it found in the pass, and give the peak shear
// strain at each of those depths. A new method plugs in here; the loop, the
// curves and the convergence rule stay as they are.
using StrainMethod = std::function<std::vector<double>(const Site& probe, EqlPass& pass)>;

// The iteration on a given method; options.method is not looked at.
EqlResult iterate(const Site& site, const Curves& curves, const EqlOptions& options, const StrainMethod& method);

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

// The console lines of an iteration (UTF-8, LF): a line per pass and the
// closing summary.
std::string eql_console(const EqlResult& result, const EqlOptions& options);

struct EqlOutcome {
  int status = 0;                           // 0, exit_unconverged, or the program's status
  std::string console;                      // UTF-8, LF
  std::string diagnostic;                   // standard error, without the program-name prefix
  std::optional<std::string> layer_eq_csv;  // the four files, present when status is 0 or 5
  std::optional<std::string> eql_csv;
  std::optional<std::string> mode_csv;      // the program's own files for "layer_eq.csv"
  std::optional<std::string> response_csv;
  std::optional<std::string> rvt_csv;       // method rvt: vantorik-rvt's files for "layer_eq.csv",
  std::optional<std::string> rvt_spectra_csv;  // under the motion the iteration used
  std::optional<std::string> ts_csv;        // method timeseries: vantorik-timeseries's files for
  std::optional<std::string> ts_spectra_csv;   // "layer_eq.csv" under the record the iteration used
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

// Method timeseries on the files of a folder and the record read from its
// file by read_motion (it replaces options.motion).
EqlOutcome eql_folder(const std::string& folder, const std::string& motion, const MotionOptions& motion_options,
                      EqlOptions options);

}  // namespace vantorik
