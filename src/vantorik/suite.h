// Suites of records (vantorik-suite).
// Included by <vantorik/vantorik.h> with the others.
#pragma once

#include <vantorik/eql.h>

namespace vantorik {

// ---------------------------------------------------------------------------
// A suite of records (vantorik-suite)
//
// The site-specific surface spectrum the design codes ask for: several base
// motions, each scaled by one factor (given, or fitted to the rock target
// S_AG.csv), each run through the site as its own run would be, and at every
// period the spread of the surface spectra and of the surface/input
// response-spectrum ratios; the target times the mean ratio is the site's
// surface spectrum.

namespace files {
inline constexpr const char* suite = "suite.csv";                   // the records, read
inline constexpr const char* suite_spectra = "suite_spectra.csv";   // the statistics by period, written
inline constexpr const char* suite_profile = "suite_profile.csv";   // the peak profiles by depth, written
inline constexpr const char* suite_records = "suite_records.csv";   // each record's factor and misfit, written
inline constexpr const char* suite_records_folder = "records";      // each record's own files, one folder each
inline constexpr const char* suite_rvt_folder = "rvt";              // the random-vibration analysis of the target
}  // namespace files

namespace labels {
inline constexpr const char* suite_spectra_header =
    "T,S_target,S_floor,S_site,S_mean,S_median,S_sigmaln,R_mean,R_median,R_sigmaln,S_input_mean,in_range";
inline constexpr int suite_spectra_columns = 12;
inline constexpr const char* suite_profile_header =
    "z,Aabs_mean,Aabs_median,Aabs_sigmaln,gmamax_mean,gmamax_median,gmamax_sigmaln,taumax_mean,taumax_median,"
    "taumax_sigmaln";
inline constexpr int suite_profile_columns = 10;
inline constexpr const char* suite_records_header = "record,file,to target,factor,scale,misfit,status";
// The word of suite.csv's second column that asks for a factor fitted to the target.
inline constexpr const char* suite_target = "target";
}  // namespace labels

// One row of suite.csv: a record's file (relative to the suite's folder) and
// its factor on the record's values in the site's units, or none: fitted to
// the target.
struct SuiteEntry {
  std::string file;
  std::optional<double> factor;
  std::int64_t line = 0;  // of suite.csv, for the messages
};

// The rows of suite.csv: "file, factor" or "file, target"; blank lines and
// lines starting with '#' are passed over. Throws InputError (status 2)
// naming the line for a row without a file, a factor that is neither a
// positive number nor "target", a suite without a record, or two records
// whose folders would have the same name.
std::vector<SuiteEntry> parse_suite(std::string_view bytes);

// The folder of a record's own files: "records/" and the file's name without
// its folders and its extension.
std::string suite_record_folder(const std::string& file);

struct SuiteOptions {
  // The method each record runs by, a name of the registry that takes a
  // record (methods_taking("--motion")): by default record_method(), as
  // vantorik-timeseries.
  std::string method = record_method();
  // The strain-compatible iteration on the method's strains instead, as
  // vantorik-eql --method <method>.
  bool iterate = false;
  EqlOptions eql;               // the iteration's options (method and motion are the suite's); eql.rvt for the comparison
  TimeseriesOptions timeseries; // where and how each record is applied
  // The periods of the fit and of the check against 90 % of the target: from
  // low to high times the site's natural period (the pull-back's), unless
  // given in seconds.
  double low = 0.2, high = 2;
  std::optional<double> period_low, period_high;
  bool rvt = true;                     // the random-vibration analysis of the same target, for comparison
  std::vector<SpectrumPoint> floor;    // a floor of the site's spectrum (increasing periods, site units); none when empty
  std::string floor_file;              // or the file it is read from by parse_floor (relative to the working directory)
  unsigned threads = 0;                // 0: every core of the machine
};

// A floor spectrum's rows "period, acceleration" from its bytes (name for the
// messages). Throws InputError naming the line for a value that is no
// positive number or periods not increasing.
std::vector<SpectrumPoint> parse_floor(std::string_view bytes, const std::string& name);

// One record's run.
struct SuiteRecord {
  SuiteEntry entry;
  std::string folder;       // where its own files go, relative to the suite's folder
  double factor = 1;        // on the record's values in the site's units
  double scale = 1;         // on the values as the file gives them (factor times 9.80665 for a record in g)
  double misfit = 0;        // the root-mean-square log misfit to the target over the period range
  bool in_g = false;        // the file gives g (an ".AT2" record): the site is taken to be in m, s
  int status = 0;           // its own run's status
  std::string console;      // its own run's console and diagnostic
  std::string diagnostic;
  // Its result files, named as its single run names them, byte for byte.
  std::vector<std::pair<std::string, std::string>> files;
  // Which of them hold its peaks by depth (ts.csv's layout) and its spectra.
  std::string peaks = files::ts, spectra = files::ts_spectra;
};

struct SuiteResult {
  double site_period = 0;         // the pull-back's natural period of the site
  double period_low = 0, period_high = 0;
  std::vector<SuiteRecord> records;
  // At the periods of the records' spectra.
  std::vector<double> period, target, floor;  // floor: empty without one
  std::vector<double> site;       // target times the mean ratio, held at the floor where there is one
  std::vector<double> surface_mean, surface_median, surface_sigma;
  std::vector<double> ratio_mean, ratio_median, ratio_sigma;
  std::vector<double> input_mean; // the mean of the scaled input spectra
  std::vector<double> in_range;   // 1 at the periods of the fit and the check, 0 elsewhere
  double suite_misfit = 0;        // the largest |ln(input mean / target)| over the period range
  // At the depths of the records' ts.csv: peak acceleration, strain and stress.
  std::vector<double> depth;
  std::vector<double> aabs_mean, aabs_median, aabs_sigma;
  std::vector<double> strain_mean, strain_median, strain_sigma;
  std::vector<double> stress_mean, stress_median, stress_sigma;
  std::optional<RvtOutcome> rvt;   // the random-vibration analysis (a linear suite)
  std::optional<EqlOutcome> eql_rvt;  // the iteration on random-vibration strains (an iterated suite)
  std::vector<std::string> warnings;
};

// The statistics of one sample: the mean, the median and the standard
// deviation of the logarithms (n - 1 in the denominator; 0 for one value,
// NaN when a value is not above 0).
struct SampleStatistics {
  double mean = 0, median = 0, sigma_ln = 0;
};
SampleStatistics sample_statistics(std::vector<double> values);

// The bytes of the three files of the suite's own results.
std::string format_suite_spectra_csv(const SuiteResult& result);
std::string format_suite_profile_csv(const SuiteResult& result);
std::string format_suite_records_csv(const SuiteResult& result);

// The three files read back into a result's tables (records: their names,
// folders, files, factors, scales, misfits and statuses), for a figure.
// Throws InputError naming the file and line of any text not their format.
SuiteResult parse_suite_results(std::string_view spectra_csv, std::string_view profile_csv,
                                std::string_view records_csv);

// The console lines of a suite (UTF-8, LF).
std::string suite_console(const SuiteResult& result, const SuiteOptions& options);

struct SuiteOutcome {
  int status = 0;           // 0, or the first record's or the suite's status
  std::string console;      // UTF-8, LF
  std::string diagnostic;   // standard error, without the program-name prefix
  std::optional<SuiteResult> result;
  // Every result file, named relative to the suite's folder: the suite's
  // three, each record's own in its folder, the random-vibration analysis's
  // in "rvt/". Empty when the run stopped before its results.
  std::vector<std::pair<std::string, std::string>> files;
};

// vantorik-suite in a folder holding the site's files (S_AG.csv, the target,
// is needed; curves.csv with iterate) and suite.csv, the records' files
// named relative to it. The records run on options.threads threads, the
// results the same whatever their number. Never throws; nothing is written.
SuiteOutcome suite_folder(const std::string& folder, const SuiteOptions& options = {});

}  // namespace vantorik
