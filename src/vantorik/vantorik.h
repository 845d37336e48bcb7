// vantorik as a library: the earthquake response of the surface soil layers
// of a site, callable in memory. Every program of the project is a thin shell
// over these calls. In order:
//
//   exit statuses, file names   exit_done .. exit_unconverged; files::, labels::
//   errors                      Error (every exception the library throws, with
//                               the program's exit status), UsageError,
//                               CheckFailed with its CheckFailure, InputError;
//                               check_console, check_message; Interrupted,
//                               InterruptCheck, interruption_point (a thread's
//                               check that ends a long call)
//   warnings                    site_warnings; each method's result adds its own
//   the pull-back (vantorik)    Site, Result; analyse, transfer_amplitude;
//                               parse_site (bytes), read_site (a folder);
//                               run_texts, the whole program on the files' bytes;
//                               parse_mode_csv, parse_response_csv
//   random vibration            Modulus, RvtOptions, RvtResult; rvt,
//   (vantorik-rvt)              point_source_duration; format_rvt_csv,
//                               format_rvt_spectra_csv, parse_rvt_csv,
//                               parse_rvt_spectra_csv; rvt_texts, rvt_folder
//   strain-compatible           Curves, EqlOptions, EqlResult; interpolate,
//   iteration (vantorik-eql)    iterate (by method name or on any StrainMethod);
//                               parse_curves, check_curves; layer_text,
//                               eql_table, eql_console; eql_texts, eql_folder
//   soil curves                 DarendeliSoil, MenqSoil; darendeli, menq,
//   (vantorik-curves)           darendeli_spread, log_strains; the published
//                               tables seed_idriss_sand, vucetic_dobry,
//                               idriss_1990, epri_plasticity, epri_depth; parse_soils,
//                               mean_effective_stress, soil_curves, curves_text;
//                               curves_texts, curves_folder
//   randomised sites, studies   toro_velocity, toro_correlation, Variation,
//                               realise; StudyOptions, study_realisation
//   recorded motions            MotionOptions, Record; parse_motion (bytes),
//   (vantorik-timeseries)       read_motion (a file), record_console;
//                               TimeseriesOptions, TimeseriesResult;
//                               timeseries, response_spectrum, format_ts_*;
//                               timeseries_texts, timeseries_folder
//   nonlinear, in time          <vantorik/nonlinear.h>, included at the end:
//   (--method nonlinear)        NonlinearOptions, NonlinearResult; nonlinear,
//                               format_nl_*, nonlinear_texts, nonlinear_folder
//
// Names: parse_* take a file's bytes, read_* a folder or a file on disk;
// *_texts run a program on the bytes of its input files, *_folder in a folder,
// and give its status, console, diagnostic and the bytes of its result files
// without writing them. Frequencies are in Hz, periods in s, damping ratios
// are fractions; the other units are those of the site's files.
// VANTORIK_VERSION (<vantorik/version.h>) is the library's version.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vantorik/version.h>

namespace vantorik {

// ---------------------------------------------------------------------------
// Exit statuses and file names

enum : int {
  exit_done = 0,
  exit_memory = 1,      // an array could not be obtained
  exit_runtime = 2,     // an input file unreadable or malformed, a result or console write failed
  exit_check = 3,       // an input check failed; its message is on the console
  exit_nonfinite = 4,   // the results hold numbers that are not finite
  exit_unconverged = 5, // vantorik-eql: no convergence within the pass limit
};

namespace files {
inline constexpr const char* layer = "layer.csv";
inline constexpr const char* spectrum = "S_AG.csv";
inline constexpr const char* depth = "depth.csv";
inline constexpr const char* mode = "mode.csv";
inline constexpr const char* response = "response.csv";
}  // namespace files

// ---------------------------------------------------------------------------
// Errors

// Every failure of the library: the exit status the program gives for it and
// its diagnostic (what() , without the program-name prefix).
struct Error : std::runtime_error {
  int status;
  Error(int status_, const std::string& message_) : std::runtime_error(message_), status(status_) {}
};

// Misuse of the API: arguments no input file can give (options out of range,
// arrays of different lengths handed to a formatter, a count beyond what the
// library can hold). Status 2, as an option the program refuses.
struct UsageError : Error {
  explicit UsageError(const std::string& message_) : Error(exit_runtime, message_) {}
};

// The input checks, each of which stops a run with status 3.
enum class Check {
  top_depth,     // layer.csv: the first row's top depth is not 0 (or there is no row)
  thickness,     // layer.csv: a layer's thickness is zero or negative
  input_row,     // S_AG.csv: the input row is outside 0 .. the rows of layer.csv
  period_order,  // S_AG.csv: a period does not exceed the one before
  no_spectrum,   // S_AG.csv: no spectrum row after the first line
  no_frequency,  // layer.csv: no natural frequency found in the column
  curve_layer,   // curves.csv: a layer that is not a layer above the base
  curve_strain,  // curves.csv: a strain that is not a positive number
  curve_modulus, // curves.csv: G/G0 outside (0, 1]
  curve_damping, // curves.csv: damping outside [0, 1)
  curve_order,   // curves.csv: a strain that does not exceed the one before on the layer's curve
  curve_points,  // curves.csv: a curve of a single point
  companion,     // another program's input (soils.csv, ...): reason says what failed and what is allowed
};

// What failed, as plain data: the console and the English line are both made
// from it (check_console, check_message).
struct CheckFailure {
  Check check = Check::top_depth;
  std::string file;              // the file whose values failed ("layer.csv", ...); "" for curves given in memory
  std::int64_t row = 0;          // the file's line, from 1 (curves in memory: the point of the layer's curve);
                                 // 0: the file as a whole
  std::int64_t layer = 0;        // the layer row concerned (thickness, curves), from 1; 0: none
  double value = 0;              // the value that failed (a count for no_spectrum and curve_points)
  double low = 0, high = 0;      // what is allowed: see the message of each check
  std::int64_t earlier_row = 0;  // the row the value is compared with (period_order, curve_order)
  std::string reason = {};       // companion: the whole English message
};

// A failed input check, or no natural frequency found: the program's console
// message, as Shift_JIS bytes with CR LF line ends and as UTF-8 text with LF,
// an English line naming the file, the row, the value and what is allowed,
// and the failure itself. what() is the UTF-8 text.
struct CheckFailed : Error {
  CheckFailure failure;
  std::string console;
  std::string text;
  std::string message;
  CheckFailed(CheckFailure failure_, std::string console_, std::string text_, std::string message_)
      : Error(exit_check, text_), failure(std::move(failure_)), console(std::move(console_)),
        text(std::move(text_)), message(std::move(message_)) {}
};

// The console lines of a failed check as the program writes them (Shift_JIS,
// CR LF; the checks of curves.csv, which vantorik does not read, in English),
// and the English line for standard error (no line end).
std::string check_console(const CheckFailure& failure);
std::string check_message(const CheckFailure& failure);

// Malformed or unreadable input text: what() names the file, the line and the
// value position, and the cause where it can be told.
struct InputError : Error {
  using Error::Error;
};

// A long call stopped by the calling thread's interrupt check (see
// InterruptCheck). Status 2, as a run stopped from outside.
struct Interrupted : Error {
  Interrupted() : Error(exit_runtime, "interrupted") {}
};

// Interrupting long calls. While an InterruptCheck lives, the calls its
// thread makes to iterate, rvt, timeseries and study_realisation (and the
// runs built on them) ask check() between their steps: before each pass of
// an iteration, each correction of a motion, each few hundred frequencies
// and each depth point, so at least every few milliseconds of work. When it
// returns true the call ends by throwing Interrupted, its memory given back;
// the runs that never throw (eql_texts, rvt_texts, ...) let it through. The
// check runs on the calling thread; it should be cheap, or keep its own time.
// Checks nest: the innermost applies.
class InterruptCheck {
 public:
  explicit InterruptCheck(std::function<bool()> check);
  ~InterruptCheck();
  InterruptCheck(const InterruptCheck&) = delete;
  InterruptCheck& operator=(const InterruptCheck&) = delete;

 private:
  std::function<bool()> check_;
  const InterruptCheck* outer_;
  friend void interruption_point();
};

// Throws Interrupted when the calling thread's check says so; nothing without
// a check. The library's long calls call it between their steps.
void interruption_point();

// ---------------------------------------------------------------------------
// A site and its analysis

struct Layer {
  double top = 0;          // top depth
  double density = 0;
  double velocity = 0;     // shear-wave velocity
  double coefficient = 1;  // velocity coefficient: design velocity = coefficient * velocity
  double damping = 0;      // damping ratio, a fraction
};

struct SpectrumPoint {
  double period = 0;
  double acceleration = 0;  // as given: the scale factor is applied by the analysis
};

struct Site {
  std::vector<Layer> layers;              // from the surface down; the last row is the base
  double scale = 1;                       // scale factor of the accelerations
  int input_row = 0;                      // 0: the spectrum is at the top of the base; q: at the outcrop of row q
  std::vector<SpectrumPoint> spectrum;    // increasing periods
  std::vector<double> depths;             // as listed; those outside the column are dropped
  // What reading the files' text noticed that the numbers cannot show (a
  // decimal comma among semicolons), as warnings; every method passes them on.
  std::vector<std::string> warnings;
};

// The warnings of a site: values the checks let through that are likely
// mistakes (a damping ratio of 1 or more, a density between 3 and 1000, a
// value that is not a positive number, depths outside the column) and the
// site's own warnings, in file and row order, at most 20 and a line counting
// the rest. Each is a line of text without "warning: " in front; the programs
// print them on standard error after "warning: ". Every method adds its own
// to these (Result, RvtResult and EqlResult hold them).
std::vector<std::string> site_warnings(const Site& site);

struct Result {
  int nmode = 0;
  // Per mode, 0 .. nmode-1.
  std::vector<double> frequency;  // natural frequency
  std::vector<double> period;     // 1 / frequency, as "mode.csv" writes it
  std::vector<double> damping;    // modal damping
  std::vector<double> cd;         // damping correction factor
  std::vector<double> beta;       // participation factor
  std::vector<double> rme;        // effective mass ratio
  std::vector<double> absh;       // transfer amplitude (1 for a spectrum at the top of the base)
  std::vector<double> s_ag;       // input spectral acceleration at the natural period (scaled)
  std::vector<double> s_db;       // spectral displacement at the top of the base
  // Per depth point kept, 0 .. depth.size()-1.
  std::vector<double> depth;
  std::vector<double> phi, dphi, gdphi;  // mode shape, slope, stress factor: [point * nmode + mode]
  std::vector<double> amax, vmax, dmax, strain, stress;  // peak responses, modes combined
  // The site's warnings, then the analysis's own: a natural period outside
  // the spectrum's periods, a peak strain beyond 1 %.
  std::vector<std::string> warnings;
};

// The analysis of a site on numbers: the program's input checks, the search
// for nmode natural frequencies (nmode >= 1), the modal quantities, the pull-
// back and the peak response at the kept depths. Throws CheckFailed for a
// failed check or no frequency found, Error for an array too large (2) or
// memory that cannot be had (1), UsageError for nmode < 1.
Result analyse(const Site& site, int nmode = 1);

// The transfer amplitude |2 A_q / (A_base + B_base)| from the motion at the
// top of the base to the outcrop motion of row q (1 .. rows), at a frequency,
// by damped multiple reflection through the column. inputlayer 0 gives 1.
// Throws UsageError for a row outside the site.
double transfer_amplitude(const Site& site, int inputlayer, double frequency);

// ---------------------------------------------------------------------------
// Input files

// A site from the bytes of its three files, read by the program's record
// reader, and checked as the program checks it. Throws InputError for
// malformed text (status 2), CheckFailed for a failed check (status 3).
Site parse_site(std::string_view layer_csv, std::string_view s_ag_csv, std::string_view depth_csv);

// The same from the three files in a folder; a missing or unreadable file is
// an InputError (status 2). Nothing is created.
Site read_site(const std::string& folder);

// ---------------------------------------------------------------------------
// The whole program in memory

struct RunOutcome {
  int status = 0;                          // the exit status the program gives
  std::string console;                     // the console bytes: Shift_JIS, CR LF
  std::string diagnostic;                  // standard error, without the program-name prefix; lines end in \n
  std::optional<std::string> mode_csv;     // "mode.csv" when the run writes it completely
  std::optional<std::string> response_csv; // "response.csv" likewise
};

// The program run in a folder holding these three files: same status, console
// and result files. Never throws (out of memory gives status 1).
RunOutcome run_texts(std::string_view layer_csv, std::string_view s_ag_csv, std::string_view depth_csv);

// ---------------------------------------------------------------------------
// Result files read back

struct ModeTable {
  int nmode = 0;
  // The ten modal rows, one value per mode, named as Result names them: the
  // rows fs, Ts and h are frequency, period and damping.
  std::vector<double> frequency, period, damping, cd, beta, rme, absh, s_ag, s_db;
  std::vector<double> depth;      // the mode-shape table's depths
  std::vector<double> phi, dphi;  // [point * nmode + mode]
};

struct ResponseTable {
  std::vector<double> z, amax, vmax, dmax, strain, stress;
};

// Throws InputError naming the file and line for any text that is not the
// program's format (a file edited by hand is input like any other).
ModeTable parse_mode_csv(std::string_view bytes);
ResponseTable parse_response_csv(std::string_view bytes);

// The row labels and headers of the result files.
namespace labels {
inline constexpr const char* modal[10] = {"mode", "fs", "Ts", "h", "cD", "beta", "rMe", "absH", "S_AG", "S_DB"};
inline constexpr const char* response_header = "z,Amax,Vmax,Dmax,gmamax,taumax";
inline constexpr int response_columns = 6;
}  // namespace labels

// ---------------------------------------------------------------------------
// Random-vibration analysis
//
// A second opinion beside the pull-back: a Fourier amplitude spectrum
// compatible with the design spectrum, propagated as up- and down-going waves
// through the same column (same complex modulus, design velocities and
// damping, the base an elastic half-space), with peaks from a peak factor over
// a duration. Unlike the pull-back it keeps every mode and the whole frequency
// band of the base motion, and gives absolute accelerations.

namespace files {
inline constexpr const char* rvt = "rvt.csv";
inline constexpr const char* rvt_spectra = "rvt_spectra.csv";
}  // namespace files

namespace labels {
inline constexpr const char* rvt_header = "z,Aabs,Drel,gmamax,taumax";
inline constexpr int rvt_columns = 5;
inline constexpr const char* rvt_spectra_header = "T,S_design,S_input,S_basetop,S_surface";
inline constexpr int rvt_spectra_columns = 5;
}  // namespace labels

enum class PeakFactor {
  vanmarcke,  // Vanmarcke (1975)
  clh,        // Cartwright and Longuet-Higgins (1956)
};

// The complex shear modulus G* of a soil of damping ratio xi, from its
// modulus G. The pull-back always takes seed, the format's own.
enum class Modulus {
  seed,      // G (1 + 2 i xi)
  kramer,    // G (1 - xi^2 + 2 i xi)
  udaka,     // G (1 - 2 xi^2 + 2 i xi sqrt(1 - xi^2))
  dormieux,  // G (sqrt(1 - 4 xi^2) + 2 i xi), for xi up to 0.5
};

// "seed", "kramer", "udaka", "dormieux"; the convention of a name, or none.
const char* modulus_name(Modulus convention);
std::optional<Modulus> modulus_named(std::string_view name);

struct RvtOptions {
  double duration = 10;              // seconds, unless magnitude and distance are given
  std::optional<double> magnitude;   // with distance: the duration of a point source instead
  std::optional<double> distance;    // km
  PeakFactor peak_factor = PeakFactor::vanmarcke;
  Modulus modulus = Modulus::seed;   // of the layers and the base, for the waves
};

struct RvtResult {
  double duration = 0;         // the duration used, seconds
  std::string peak_factor;     // "vanmarcke" or "clh"
  double misfit = 0;           // rms relative misfit of the motion's spectrum over the design periods
  double misfit_max = 0;       // the largest relative misfit at one design period, as a magnitude
  double misfit_period = 0;    // the design period (s) where it is
  int corrections = 0;         // corrections of the motion made to reach it
  // Per depth point kept (the depths and interface rule of "response.csv").
  std::vector<double> z;
  std::vector<double> aabs;    // peak absolute acceleration
  std::vector<double> drel;    // peak displacement relative to the top of the base
  std::vector<double> strain;  // peak shear strain
  std::vector<double> stress;  // peak shear stress, rho (cv vs)^2 times the strain
  // 5 %-damped spectra: the design periods and a logarithmic grid over their range.
  std::vector<double> period;
  std::vector<double> design;   // the design spectrum (scaled), log-log interpolated between its rows
  std::vector<double> input;    // of the compatible motion, where the design spectrum is given
  std::vector<double> basetop;  // of the motion within the column at the top of the base
  std::vector<double> surface;  // of the surface motion
  double surface_acceleration = 0;  // peak absolute acceleration at the ground surface
  double max_strain = 0;            // the largest peak strain over the depth points (0 without any; NaN when one is NaN)
  // The site's warnings, then the analysis's own: a column without damping,
  // a peak strain beyond 1 %.
  std::vector<std::string> warnings;
};

// The duration of a point source of this moment magnitude at this distance
// (km): the source duration 1/fc, fc from a stress drop of 100 bar, plus
// 0.05 s per km. Throws UsageError for a distance below 0 or a
// value that is not a number.
double point_source_duration(double magnitude, double distance);

// The moment magnitudes the random-vibration analysis takes a point-source
// duration for (RvtOptions::magnitude; vantorik-rvt's --magnitude).
inline constexpr double magnitude_min = 1, magnitude_max = 10;
// The farthest distance (km) taken with it: half the earth's circumference,
// beyond which no site lies from any source.
inline constexpr double distance_max = 20000;

// The random-vibration analysis of a site, as parse_site or read_site give it:
// the program's input checks are theirs (and analyse's), not repeated here.
// Throws UsageError for options out of range (a duration that is
// not positive, a magnitude without a distance or outside magnitude_min to
// magnitude_max, a distance beyond distance_max, a damping the complex modulus cannot take) or a site the
// waves cannot cross (a thickness, density or velocity that is not positive,
// a spectrum value that is not positive).
RvtResult rvt(const Site& site, const RvtOptions& options = {});

// The bytes of "rvt.csv" and "rvt_spectra.csv": a header row, then one row of
// 13-character fields each followed by a comma, CR LF line ends.
std::string format_rvt_csv(const RvtResult& result);
std::string format_rvt_spectra_csv(const RvtResult& result);

struct RvtOutcome {
  int status = 0;                              // the exit status vantorik-rvt gives
  std::string console;                         // UTF-8, LF
  std::string diagnostic;                      // standard error, without the program-name prefix
  std::optional<std::string> rvt_csv;          // the two files, present when status is 0 or 4
  std::optional<std::string> rvt_spectra_csv;
};

// vantorik-rvt in memory on the three input files' bytes: the site read and
// checked as vantorik does, the random-vibration analysis and the pull-back,
// the console comparing them, and the two files. Never throws: a malformed
// file or an option out of range is 2, a failed check 3 (its message in
// console), results not finite 4 (the files still given), out of memory 1.
RvtOutcome rvt_texts(std::string_view layer_csv, std::string_view s_ag_csv, std::string_view depth_csv,
                     const RvtOptions& options = {});

// The same on the three files in a folder; a missing or unreadable file gives
// status 2. Nothing is written.
RvtOutcome rvt_folder(const std::string& folder, const RvtOptions& options = {});

struct RvtTable {
  std::vector<double> z, aabs, drel, strain, stress;
};

struct RvtSpectraTable {
  std::vector<double> period, design, input, basetop, surface;
};

// The two files read back; InputError (status 2) names the file and line of
// any text that is not their format.
RvtTable parse_rvt_csv(std::string_view bytes);
RvtSpectraTable parse_rvt_spectra_csv(std::string_view bytes);

// ---------------------------------------------------------------------------
// Recorded motions (vantorik-timeseries)
//
// An acceleration record put through the same column as the other methods in
// the frequency domain: the record's Fourier transform times the column's
// transfer function to every depth, back to time histories, their peaks and
// their 5 %-damped response spectra.

namespace files {
inline constexpr const char* ts = "ts.csv";
inline constexpr const char* ts_spectra = "ts_spectra.csv";
inline constexpr const char* ts_transfer = "ts_transfer.csv";
inline constexpr const char* ts_surface = "ts_surface.csv";
}  // namespace files

namespace labels {
inline constexpr const char* ts_header = "z,Aabs,Vrel,Drel,gmamax,taumax";
inline constexpr int ts_columns = 6;
inline constexpr const char* ts_spectra_header = "T,S_input,S_basetop,S_surface";
inline constexpr const char* ts_spectra_design_header = "T,S_input,S_basetop,S_surface,S_design";
inline constexpr const char* ts_transfer_header = "f,surface/input";
inline constexpr const char* ts_surface_header = "t,A_surface,A_basetop,A_input";
}  // namespace labels

struct MotionOptions {
  std::optional<double> dt;     // the step of a one-column record, seconds
  std::optional<double> scale;  // factor on the values: default 1, and 9.80665 for an ".AT2" record (in g)
  std::optional<double> pga;    // scale the record to this peak absolute acceleration instead
};

// An acceleration record at a uniform step, scaled to the site's units.
struct Record {
  enum class Format { at2, two_column, one_column };
  std::string name;                  // as given to the reader
  Format format = Format::one_column;
  double dt = 0;                     // seconds
  std::vector<double> acceleration;  // the values times scale
  double scale = 1;                  // the factor applied
  bool in_g = false;                 // the file gives g (an ".AT2" record)
  double peak = 0;                   // the largest absolute acceleration, scaled
};

// A record from its bytes; name is the file's name, used in diagnostics and
// to tell an ".AT2" record (by its extension, or a first line naming PEER).
// Otherwise the first line of numbers tells a two-column file (time and
// acceleration, the step checked to be uniform) from a one-column file
// (options.dt needed); title lines and lines starting with '#' before it are
// passed over. Throws InputError (status 2) naming the file, the line and
// the cause: a missing NPTS, a count other than the header's, a value that
// is no finite number, a step that is not uniform or not positive, more than
// 100 million values; std::invalid_argument for options out of range or
// given together (scale with pga).
Record parse_motion(std::string_view bytes, const std::string& name, const MotionOptions& options = {});

// The same from a file, read a line at a time: a file of more than 100
// million values is refused when the count is passed, not read to its end.
Record read_motion(const std::string& path, const MotionOptions& options = {});

// The console lines telling what was read and how it was scaled (UTF-8, LF).
std::string record_console(const Record& record);

struct TimeseriesOptions {
  // Where the record is applied, as S_AG.csv's input row: 0 within the column
  // at the top of the base, q at the outcrop of row q. Default: the outcrop of
  // the base row.
  std::optional<int> input_row;
  Modulus modulus = Modulus::seed;  // of the layers and the base, for the waves
  bool spectra = true;  // the response spectra (the peaks alone do without them)
  // The peak acceleration, velocity and displacement at every depth; without
  // them the strains and stresses alone, with the surface and base-top
  // histories (what an iteration needs): aabs, vrel, drel and the Fourier
  // ratio are then empty.
  bool motions = true;
};

struct TimeseriesResult {
  int input_row = 0;       // where the record was applied
  int base_row = 0;        // the base's row of "layer.csv"
  double dt = 0;           // the record's step, seconds
  std::size_t window = 0;  // samples of the analysis: the record and its trailing zeros, a power of two
  // Per depth point kept (the depths and interface rule of "response.csv").
  std::vector<double> z;
  std::vector<double> aabs;    // peak absolute acceleration
  std::vector<double> vrel;    // peak velocity relative to the top of the base
  std::vector<double> drel;    // peak displacement relative to the top of the base
  std::vector<double> strain;  // peak shear strain
  std::vector<double> stress;  // rho (cv vs)^2 times the peak strain
  // 5 %-damped pseudo-acceleration spectra: a logarithmic grid from 0.01 to
  // 10 s, and the design periods when the site has a design spectrum. Empty
  // when the options ask for no spectra.
  std::vector<double> period;
  std::vector<double> input, basetop, surface;
  std::vector<double> design;  // the site's design spectrum (scaled) at the periods; empty without one
  // The surface over the input Fourier amplitude, at the analysis's
  // frequencies above 0 up to half the sampling rate.
  std::vector<double> frequency, ratio;
  // Time histories over the record's duration: the record as applied, the
  // absolute acceleration at the surface and at the top of the base.
  std::vector<double> time, input_acceleration, surface_acceleration, basetop_acceleration;
  double surface_peak = 0;  // peak absolute acceleration at the ground surface
  double max_strain = 0;    // the largest peak strain over the depth points (0 without any)
  std::vector<std::string> warnings;  // the site's warnings, then a peak strain beyond 1 %
};

// The linear analysis of a site under a record: its Fourier transform, padded
// with zeros to a power of two long enough for the column's response to die
// out before it wraps around, times the column's transfer function to every
// depth. Throws std::invalid_argument for an input row outside the site, a
// record without values, or a site the waves cannot cross.
TimeseriesResult timeseries(const Site& site, const Record& record, const TimeseriesOptions& options = {});

// The 5 %-damped (or other) pseudo-spectral acceleration omega^2 max|u| of
// an oscillator of each period under the acceleration history, taken as
// linear between samples (the exact solution of Nigam and Jennings, 1969).
std::vector<double> response_spectrum(const std::vector<double>& acceleration, double dt,
                                      const std::vector<double>& periods, double damping = 0.05);

// The bytes of the four result files: a header row, then rows of
// 13-character fields each followed by a comma, CR LF line ends.
std::string format_ts_csv(const TimeseriesResult& result);
std::string format_ts_spectra_csv(const TimeseriesResult& result);
std::string format_ts_transfer_csv(const TimeseriesResult& result);
std::string format_ts_surface_csv(const TimeseriesResult& result);

// The files read back, for a figure; InputError (status 2) names the file
// and line of any text that is not their format.
struct TsTable {
  std::vector<double> z, aabs, vrel, drel, strain, stress;
};
struct TsSpectraTable {
  std::vector<double> period, input, basetop, surface;
  std::vector<double> design;  // empty when the file has no design column
};
struct TsSurfaceTable {
  std::vector<double> time, surface, basetop, input;
};
TsTable parse_ts_csv(std::string_view bytes);
TsSpectraTable parse_ts_spectra_csv(std::string_view bytes);
TsSurfaceTable parse_ts_surface_csv(std::string_view bytes);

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
  std::vector<std::string> warnings;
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

// ---------------------------------------------------------------------------
// Result-file readers: the pieces of the mode-shape and slope table headers.
// "zo," then, per mode, the group, the mode number (3 characters) and "),".

namespace labels {
inline constexpr const char* depth_column = "zo";
inline constexpr const char* shape_group = "phi(";
inline constexpr const char* slope_group = "dphi(";
}  // namespace labels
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

// points strains from `from` to `to`, evenly spaced in their logarithm.
// Throws UsageError unless 0 < from < to and points >= 2.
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

// ---------------------------------------------------------------------------
// Randomised sites
//
// Realisations of a site for studies of its uncertainty: Toro's (1995)
// velocity and layering models, the depth of the base, and the curves moved
// by Darendeli's (2001) standard deviations. Realisation i of a seed is the
// same on every machine, whatever order the realisations are made in.

// Toro's velocity model: ln(vs) of each layer is the median's plus ln_std
// times a standard normal, correlated with the layer above by
// rho = (1 - rho_d(h)) rho_t(t) + rho_d(h), rho_d = rho200 ((h + h0)/(200 + h0))^b
// (h <= 200 m; rho200 below), rho_t = rho0 exp(-t / delta); h the depth
// between the two layers' middles, t the distance between them (m).
struct ToroVelocity {
  double ln_std = 0.31;
  double rho0 = 0.99;
  double delta = 3.9;
  double rho200 = 0.98;
  double h0 = 0;
  double b = 0.344;
};

// Toro's (1995) parameters of a site class: "GeoMatrix AB", "GeoMatrix CD",
// "USGS AB", "USGS CD", "USGS A" .. "USGS D". std::invalid_argument otherwise.
ToroVelocity toro_velocity(std::string_view site_class);

// The correlation of two layers at depth h whose middles are t apart.
double toro_correlation(const ToroVelocity& v, double depth, double distance);

// Toro's layering: layer boundaries as a Poisson process of rate
// c3 (z + c1)^c2 per m at depth z.
struct ToroLayering {
  double c1 = 10.86;
  double c2 = -0.89;
  double c3 = 1.98;
};

enum class BaseVariation { fixed, uniform, normal };

struct BaseDepth {
  BaseVariation kind = BaseVariation::fixed;
  double a = 0;  // uniform: the shallowest depth; normal: the mean
  double b = 0;  // uniform: the deepest; normal: the standard deviation (truncated at 2)
};

// Each layer's curves moved as a whole by e_G and e_D standard deviations
// (Darendeli's), e_G and e_D standard normals of this correlation, then kept
// within the bounds, and the damping at half the given value at least. The
// floor of G/G0 keeps a curve moved down by two deviations from reaching
// zero at large strains, where the iteration would then gather all of a
// column's strain into one layer; that of damping, from leaving a layer
// without any.
struct CurveVariation {
  double correlation = -0.5;
  double modulus_min = 0.05, modulus_max = 1;
  double damping_min = 0, damping_max = 0.3;
};

struct Variation {
  std::optional<ToroVelocity> velocity;  // none: the velocities as given
  std::optional<ToroLayering> layering;  // none: the layers as given (cut or extended at the base)
  BaseDepth base;
  std::optional<CurveVariation> curves;  // none: the curves as given
  double max_thickness = 0;              // > 0: layers thicker than this split into equal sublayers (one strain each)
};

struct Realisation {
  Site site;      // the layers of the realisation (each taking the soil of the given site at its middle), same spectrum and depths
  Curves curves;  // a curve per layer, that of the given layer at its middle, varied
};

// Every normal variate is clipped at two standard deviations after being
// scaled by this factor (1.0541...), so that its standard deviation stays 1.
double truncation_inflation();

// Realisation `index` of a seed. Throws std::invalid_argument for parameters
// out of range or an input at an inner row with a varied layering or base.
Realisation realise(const Site& site, const Curves& curves, const Variation& variation, std::uint64_t seed,
                    std::uint64_t index);

// ---------------------------------------------------------------------------
// Studies: one realisation's run

// pullback: analyse; rvt: the random-vibration analysis; iterate: the
// strain-compatible iteration with the pull-back, the converged site then
// analysed by it; iterate_rvt: the same iteration, the converged site then
// analysed by random vibration (peaks and spectra); eql_rvt: the iteration on
// random-vibration strains (vantorik-eql --method rvt), the converged site's
// random-vibration peaks and spectra under the motion the iteration fitted.
enum class StudyMethod { pullback, rvt, iterate, iterate_rvt, eql_rvt };

struct StudyOptions {
  StudyMethod method = StudyMethod::pullback;
  EqlOptions eql;
  RvtOptions rvt;
};

struct StudyRow {
  int status = 0;          // 0, or the status the program gives for the failure
  bool converged = true;   // false for an iteration that reached its pass limit, or a failure
  int passes = 0;          // passes of the iteration (0 without one)
  std::string message;     // why it failed or did not converge; empty otherwise
  double base_depth = 0;   // of the realisation
  int layers = 0;          // soil layers of the realisation
  // At the given site's depths (NaN below this realisation's base, or all NaN on failure).
  std::vector<double> acceleration, strain, stress;
  // rvt methods: the 5 %-damped surface spectrum and its ratio to the design spectrum.
  std::vector<double> period, surface, ratio;
};

// Realisation `index` of a seed made by realise and run by the method. Never
// throws: a failure is in status and message.
StudyRow study_realisation(const Site& site, const Curves& curves, const Variation& variation, std::uint64_t seed,
                           std::uint64_t index, const StudyOptions& options);

}  // namespace vantorik


namespace vantorik {

// The lines vantorik-timeseries prints for an analysis (UTF-8, LF).
std::string timeseries_console(const Record& record, const TimeseriesResult& result);

struct TimeseriesOutcome {
  int status = 0;                              // the exit status the program gives
  std::string console;                         // UTF-8, LF
  std::string diagnostic;                      // standard error, without the program-name prefix
  std::optional<std::string> ts_csv;           // the four files, present together when status is 0 or 4
  std::optional<std::string> ts_spectra_csv;
  std::optional<std::string> ts_transfer_csv;
  std::optional<std::string> ts_surface_csv;
};

// vantorik-timeseries in memory: the site's files (S_AG.csv may be empty,
// for a site without a design spectrum: the spectra then have no design
// column) and a record. Never throws (out of memory gives status 1).
TimeseriesOutcome timeseries_texts(std::string_view layer_csv, std::string_view s_ag_csv, std::string_view depth_csv,
                                   const Record& record, const TimeseriesOptions& options = {});

// The same on the files of a folder (S_AG.csv read when it is there) and the
// record read from its file by read_motion. Nothing is written.
TimeseriesOutcome timeseries_folder(const std::string& folder, const std::string& motion,
                                    const MotionOptions& motion_options = {},
                                    const TimeseriesOptions& options = {});

}  // namespace vantorik

// The nonlinear analysis of a recorded motion.
#include <vantorik/nonlinear.h>
