// The pull-back and response-spectrum analysis of vantorik, the program in memory and its result files read back.
// Included by <vantorik/vantorik.h> with the others.
#pragma once

#include <vantorik/site.h>

namespace vantorik {

// ---------------------------------------------------------------------------
// The pull-back and its analysis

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
  std::vector<Warning> warnings;
};

// The analysis of a site on numbers: the program's input checks, the search
// for nmode natural frequencies (nmode >= 1), the modal quantities, the pull-
// back and the peak response at the kept depths. Throws CheckFailed for a
// failed check or no frequency found, Error for an array too large (2) or
// memory that cannot be had (1), UsageError for nmode < 1 or beyond 268435454
// (the largest array the analysis creates).
Result analyse(const Site& site, int nmode = 1);

// The transfer amplitude |2 A_q / (A_base + B_base)| from the motion at the
// top of the base to the outcrop motion of row q (1 .. rows), at a frequency,
// by damped multiple reflection through the column. inputlayer 0 gives 1.
// Throws UsageError for a row outside the site.
double transfer_amplitude(const Site& site, int inputlayer, double frequency);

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
// Result-file readers: the pieces of the mode-shape and slope table headers.
// "zo," then, per mode, the group, the mode number (3 characters) and "),".

namespace labels {
inline constexpr const char* depth_column = "zo";
inline constexpr const char* shape_group = "phi(";
inline constexpr const char* slope_group = "dphi(";
}  // namespace labels

}  // namespace vantorik
