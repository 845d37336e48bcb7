// Exit statuses and file names, the errors the library throws, interrupts.
// Included by <vantorik/vantorik.h> with the others.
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
// Warnings

// What a warning is about, so that a caller picks warnings by their kind,
// never by their words.
enum class WarningKind {
  site,     // a value of the site's files that the checks let through (site_warnings), a decimal comma among
            // semicolons, depths outside the column, a column without damping for the random-vibration analysis
  period,   // mode.csv: a natural period outside the periods of S_AG.csv
  strain,   // a result file's largest peak shear strain beyond 1 %
  motion,   // a random-vibration motion that matches the design spectrum only loosely
  curves,   // curves.csv: strains given in percent, no layer with a curve, an effective strain beyond its curve
};

// A warning: its kind, and its text as the programs print it after
// "warning: ".
struct Warning {
  WarningKind kind = WarningKind::site;
  std::string text;
  bool operator==(const Warning&) const = default;
};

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
// thread makes to iterate, rvt, timeseries, study_realisation, the record
// readers and the curves of a soils table (and the runs built on them) ask
// check() between their steps: before each pass of an iteration, each
// correction of a motion, each transform of a record, each few thousand
// frequencies, samples, lines or curve points and each depth point, so at
// least every few milliseconds of work. When it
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

}  // namespace vantorik
