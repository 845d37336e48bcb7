// The random-vibration analysis (vantorik-rvt).
// Included by <vantorik/vantorik.h> with the others.
#pragma once

#include <vantorik/results.h>

namespace vantorik {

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
inline constexpr const char* rvt_spectra_header = spectra_header;  // the one layout of results.h
inline constexpr int rvt_spectra_columns = spectra_columns;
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
  std::vector<Warning> warnings;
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
// a spectrum value that is not positive). The motion fitted to a design
// spectrum is kept: a later call with the same spectrum, duration, peak factor
// and frequency grid (any thread) takes it without fitting it again.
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

using RvtSpectraTable = SpectraTable;

// The two files read back; InputError (status 2) names the file and line of
// any text that is not their format.
RvtTable parse_rvt_csv(std::string_view bytes);
RvtSpectraTable parse_rvt_spectra_csv(std::string_view bytes);

}  // namespace vantorik
