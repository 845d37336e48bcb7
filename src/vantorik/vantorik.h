// vantorik as a library: the earthquake response of the surface soil layers
// of a site by the pull-back and response-spectrum method, callable in memory.
//
//   run_texts           the whole program on the three input files' bytes
//   analyse             the analysis on numbers, any number of modes
//   transfer_amplitude  the damped multiple-reflection amplitude at any frequency
//   read_site, parse_site
//                       a site from its three files, with the program's reader
//   read_mode_csv, read_response_csv
//                       the two result files read back
//
// Errors cross as exceptions derived from vantorik::Error, each carrying the
// exit status the program gives for the same fault.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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
  Error(int status, const std::string& message) : std::runtime_error(message), status(status) {}
};

// A failed input check, or no natural frequency found: the program's console
// message, as Shift_JIS bytes with CR LF line ends and as UTF-8 text with LF.
// what() is the UTF-8 text.
struct CheckFailed : Error {
  std::string console;
  std::string text;
  CheckFailed(int status, std::string console, std::string text)
      : Error(status, text), console(std::move(console)), text(std::move(text)) {}
};

// Malformed or unreadable input text: what() names the file, the line and the
// value position, and the cause where it can be told.
struct InputError : Error {
  using Error::Error;
};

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
};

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
};

// The analysis of a site on numbers: the program's input checks, the search
// for nmode natural frequencies (nmode >= 1), the modal quantities, the pull-
// back and the peak response at the kept depths. Throws CheckFailed for a
// failed check or no frequency found, Error for an array too large (2) or
// memory that cannot be had (1), std::invalid_argument for nmode < 1.
Result analyse(const Site& site, int nmode = 1);

// The transfer amplitude |2 A_q / (A_base + B_base)| from the motion at the
// top of the base to the outcrop motion of row q (1 .. rows), at a frequency,
// by damped multiple reflection through the column. inputlayer 0 gives 1.
// Throws std::invalid_argument for a row outside the site.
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
  // The ten modal rows, one value per mode.
  std::vector<double> fs, ts, h, cd, beta, rme, absh, s_ag, s_db;
  std::vector<double> depth;      // the mode-shape table's depths
  std::vector<double> phi, dphi;  // [point * nmode + mode]
};

struct ResponseTable {
  std::vector<double> z, amax, vmax, dmax, strain, stress;
};

// Throws InputError naming the file and line for any text that is not the
// program's format (a file edited by hand is input like any other).
ModeTable read_mode_csv(std::string_view bytes);
ResponseTable read_response_csv(std::string_view bytes);

// The row labels and headers of the result files.
namespace labels {
inline constexpr const char* modal[10] = {"mode", "fs", "Ts", "h", "cD", "beta", "rMe", "absH", "S_AG", "S_DB"};
inline constexpr const char* depth = "zo";   // first column of the mode-shape and slope tables
inline constexpr const char* phi = "phi";    // table columns phi(  1), phi(  2), ...
inline constexpr const char* dphi = "dphi";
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

struct RvtOptions {
  double duration = 10;              // seconds, unless magnitude and distance are given
  std::optional<double> magnitude;   // with distance: the duration of a point source instead
  std::optional<double> distance;    // km
  PeakFactor peak_factor = PeakFactor::vanmarcke;
};

struct RvtResult {
  double duration = 0;         // the duration used, seconds
  std::string peak_factor;     // "vanmarcke" or "clh"
  double misfit = 0;           // rms relative misfit of the motion's spectrum over the design periods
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
  double max_strain = 0;            // the largest peak strain over the depth points (0 without any)
};

// The duration of a point source of this moment magnitude at this distance
// (km): the source duration 1/fc, fc from a stress drop of 100 bar, plus
// 0.05 s per km. Throws std::invalid_argument for a distance below 0 or a
// value that is not a number.
double point_source_duration(double magnitude, double distance);

// The random-vibration analysis of a site, as parse_site or read_site give it:
// the program's input checks are theirs (and analyse's), not repeated here.
// Throws std::invalid_argument for options out of range (a duration that is
// not positive, a magnitude without a distance) or a site the waves cannot
// cross (a thickness, density or velocity that is not positive, a spectrum
// value that is not positive).
RvtResult rvt(const Site& site, const RvtOptions& options = {});

// The bytes of "rvt.csv" and "rvt_spectra.csv": a header row, then one row of
// 13-character fields each followed by a comma, CR LF line ends.
std::string format_rvt_csv(const RvtResult& result);
std::string format_rvt_spectra_csv(const RvtResult& result);

struct RvtTable {
  std::vector<double> z, aabs, drel, strain, stress;
};

struct RvtSpectraTable {
  std::vector<double> period, design, input, basetop, surface;
};

// The two files read back; InputError (status 2) names the file and line of
// any text that is not their format.
RvtTable read_rvt_csv(std::string_view bytes);
RvtSpectraTable read_rvt_spectra_csv(std::string_view bytes);

}  // namespace vantorik
