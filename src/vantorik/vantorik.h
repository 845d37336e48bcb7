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
// Result-file readers: the pieces of the mode-shape and slope table headers.
// "zo," then, per mode, the group, the mode number (3 characters) and "),".

namespace labels {
inline constexpr const char* depth_column = "zo";
inline constexpr const char* shape_group = "phi(";
inline constexpr const char* slope_group = "dphi(";
}  // namespace labels

}  // namespace vantorik
