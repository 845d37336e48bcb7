// Recorded motions and their analysis (vantorik-timeseries).
// Included by <vantorik/vantorik.h> with the others.
#pragma once

#include <vantorik/rvt.h>

namespace vantorik {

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
// The spectra layout of results.h, without and with the design column.
inline constexpr const char* ts_spectra_header = spectra_nodesign_header;
inline constexpr const char* ts_spectra_design_header = spectra_header;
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
  std::vector<Warning> warnings;  // the site's warnings, then a peak strain beyond 1 %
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
using TsSpectraTable = SpectraTable;  // design empty when the file has no design column
struct TsSurfaceTable {
  std::vector<double> time, surface, basetop, input;
};
TsTable parse_ts_csv(std::string_view bytes);
TsSpectraTable parse_ts_spectra_csv(std::string_view bytes);
TsSurfaceTable parse_ts_surface_csv(std::string_view bytes);
struct TsTransferTable {
  std::vector<double> frequency, ratio;
};
TsTransferTable parse_ts_transfer_csv(std::string_view bytes);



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
