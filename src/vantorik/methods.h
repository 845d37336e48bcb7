// The methods by name: the one registry that vantorik-eql's --method,
// Python's method=, the iteration and the studies all take a method from.
// Included by <vantorik/vantorik.h> with the others.
#pragma once

#include <vantorik/timeseries.h>

namespace vantorik {

// ---------------------------------------------------------------------------
// Methods by name

// What the methods of the registry may take; each looks at its own.
struct MethodOptions {
  RvtOptions rvt;                // the random-vibration analysis's options
  // A recorded motion: the record (needed by the methods that take one) and
  // where and how it is applied.
  std::optional<Record> motion;
  TimeseriesOptions timeseries;
  // The values of the options a method declares of its own
  // (method_own_options), by their names, as a program was given them: the
  // method reads and checks them, refusing a value with UsageError.
  std::vector<std::pair<std::string, std::string>> own;
};

// An option a method declares of its own: its name as the programs give it
// ("--fmax") and what it allows, told when a value is refused.
struct OwnOption {
  std::string name;
  std::string expected;
};

// The names of the methods, in the registry's order ("pullback", "rvt",
// "timeseries", ...).
std::vector<std::string> method_names();

// The registry's first method, the pull-back: the method of an iteration or a
// study that names none.
std::string default_method();

// The registry's method of a recorded motion as vantorik-timeseries runs it
// without --method: a suite's method unless it is given another.
std::string record_method();

// The registry's random-vibration method, as vantorik-rvt runs it: a suite's
// analysis of its target beside the records.
std::string random_vibration_method();

// Whether a method of this name is in the registry.
bool method_known(std::string_view name);

// The options of the method beyond the common ones, by the names vantorik-eql
// gives them ("--duration", "--modulus", "--motion", ...): whether the method
// takes it, and whether it needs it.
bool method_takes(std::string_view method, std::string_view option);
bool method_needs(std::string_view method, std::string_view option);

// The methods that take an option, in the registry's order.
std::vector<std::string> methods_taking(std::string_view option);

// Whether the strain-compatible iteration may follow the method's strains
// (vantorik-eql --method, a suite's --iterate, iterate's EqlOptions::method);
// the names of those methods, and of those among them that take an option,
// in the registry's order.
bool method_iterated(std::string_view name);
std::vector<std::string> iterated_method_names();
std::vector<std::string> iterated_methods_taking(std::string_view option);

// The options a method declares of its own, and whether it takes a value
// for one of them.
std::vector<OwnOption> method_own_options(std::string_view method);
bool method_own_value(std::string_view method, std::string_view option, std::string_view value);

// vantorik-timeseries --method: a method of the registry that takes a record
// run as a program of its own on the site's files (S_AG.csv may be empty),
// the curves (read by a method that takes --curves; the text may then be
// empty for none) and the record, and the same in a folder (S_AG.csv read
// when it is there, the curves from the file named, curves.csv by
// default, in the folder unless the name is absolute). Status, console, diagnostic and the method's files,
// present when status is 0 or 4. Never throw (out of memory gives status 1);
// nothing is written.
struct MethodOutcome {
  int status = 0;
  std::string console;     // UTF-8, LF
  std::string diagnostic;  // standard error, without the program-name prefix
  std::vector<std::pair<std::string, std::string>> files;  // name and bytes, in the order written
  // Which of them hold the peaks by depth (ts.csv's layout) and the spectra
  // (every spectra file's).
  std::string peaks, spectra;
};
MethodOutcome method_texts(std::string_view method, std::string_view layer_csv, std::string_view s_ag_csv,
                           std::string_view depth_csv, std::string_view curves_csv, const MethodOptions& options);
MethodOutcome method_folder(std::string_view method, const std::string& folder, const std::string& motion,
                            const MotionOptions& motion_options, const MethodOptions& options,
                            const std::optional<std::string>& curves = std::nullopt);

}  // namespace vantorik
