// How a run ends early: every stage throws a RunStop, caught once where the run
// is guarded (runguarded for the program and run_texts, the library's entry
// points for analyse and the rest), which turns it into the exit status or the
// library's exception. Nothing calls exit(). A failed check carries what
// failed, not text: the console layer renders it.
#pragma once

#include <exception>
#include <optional>
#include <string>

#include "vantorik/vantorik.h"

namespace vantorik::detail {

struct RunStop : std::exception {
  int status;
  std::string message;                // the diagnostic for standard error; empty for a failed check
  std::optional<CheckFailure> check;  // what failed, for a failed check (status 3)
  RunStop(int s, std::string m) : status(s), message(std::move(m)) {}
  explicit RunStop(CheckFailure c) : status(exit_check), check(std::move(c)) {}
  const char* what() const noexcept override { return message.c_str(); }
};

[[noreturn]] inline void stoprun(int status, std::string message = {}) {
  throw RunStop(status, std::move(message));
}

// A failed input check: the run stops with exit status 3.
[[noreturn]] inline void failcheck(CheckFailure failure) { throw RunStop(std::move(failure)); }

// A failed check of a file's row (0: the file as a whole) and its value
// against what is allowed: low to high, or above low.
inline CheckFailure failure(Check check, const char* file, std::int64_t row = 0, double value = 0, double low = 0,
                            double high = 0) {
  CheckFailure f;
  f.check = check;
  f.file = file;
  f.row = row;
  f.value = value;
  f.low = low;
  f.high = high;
  return f;
}

// The library's exception for a failed check: the console lines and the
// English line rendered from it.
CheckFailed checkfailed(const CheckFailure& failure);

}  // namespace vantorik::detail