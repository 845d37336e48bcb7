// How a run that stopped on an exception ends: one mapping from every
// exception the library and the programs meet to the exit status, the
// console lines and the diagnostic, used by vantorik's own run, the
// library's runs (eql_texts, rvt_texts), the studies' realisations, the
// program shell and the Python module alike. Nothing else decides a status
// from an exception.
#pragma once

#include <exception>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "vantorik/vantorik.h"

namespace vantorik::detail {

struct Failure {
  // What stopped the run, for a caller that names failures its own way (the
  // Python module's exception classes): a failed check, malformed or
  // unreadable input, a value the call refuses, another of the library's
  // errors, memory, or anything else (left to the caller's own handling).
  enum class Kind { check, input, usage, error, memory, other };
  Kind kind = Kind::other;
  int status = 0;
  std::optional<CheckFailure> check;  // what failed, for a failed check
  std::string bytes;       // a failed check's lines as vantorik writes them: Shift_JIS, CR LF
  std::string console;     // a failed check's lines, UTF-8, each ending in \n
  std::string diagnostic;  // standard-error lines without the program's name, each ending in \n
};

// A failed check (CheckFailed, or a run stop with console lines) is 3 with
// its lines for the console; Error and a run stop carry their own status;
// UsageError (an option or a value the call refuses) and any
// other failure of the run's surroundings are 2; running out of memory is 1.
Failure failure(std::exception_ptr e);

// The diagnostic as one text without its last line end (empty for none),
// for a console that puts its own line end and prefix.
std::string unlined(std::string text);

struct RunStop;

// A run stop of the readers and checks as the library's exception:
// CheckFailed for a failed check, InputError for unreadable or malformed
// input, Error with its status otherwise.
[[noreturn]] void rethrow(const RunStop& stop);

// Whether every value given is a finite number: the one test of results
// for exit_nonfinite. The random-vibration and recorded-motion results
// are tested whole: their peaks, spectra, histories and single numbers.
bool finite(std::initializer_list<const std::vector<double>*> columns, std::initializer_list<double> values = {});
bool finite(const RvtResult& r);
bool finite(const TimeseriesResult& r);

// The diagnostic of results that are not all finite numbers (no line end);
// analysis names whose results they are where a run gives several
// ("random-vibration", "time-series").
std::string nonfinite(const char* analysis = nullptr);

// The largest of the values (0 for none); not a number when one of them is
// not, so that a console never shows a failed strain as a small one.
double largest(const std::vector<double>& values);

// The text with a line end after its last line.
std::string asline(std::string text);

// Throws e again when it is Interrupted: an interrupted call ends for its
// caller, it is no outcome of the run.
void passinterrupt(std::exception_ptr e);

// The outcome of a library run (status, console, diagnostic, no files) that
// stopped on the exception being handled.
template <class Outcome>
Outcome stopped() {
  passinterrupt(std::current_exception());
  Failure f = failure(std::current_exception());
  Outcome out;
  out.status = f.status;
  out.console = std::move(f.console);
  out.diagnostic = std::move(f.diagnostic);
  return out;
}

}  // namespace vantorik::detail
