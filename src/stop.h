// How a run ends early: every stage throws a RunStop, caught once where the run
// is guarded (runguarded for the program and run_texts, the library's entry
// points for analyse and the rest), which turns it into the exit status or the
// library's exception. Nothing calls exit().
#pragma once

#include <exception>
#include <string>

#include "vantorik/vantorik.h"

namespace vantorik {

struct RunStop : std::exception {
  int status;
  std::string message;  // the diagnostic for standard error; empty for a failed check
  std::string console;  // a failed check's console lines, Shift_JIS with CR LF
  std::string utf8;     // the same lines as UTF-8 text, LF
  RunStop(int s, std::string m, std::string c = {}, std::string u = {})
      : status(s), message(std::move(m)), console(std::move(c)), utf8(std::move(u)) {}
  const char* what() const noexcept override { return message.c_str(); }
};

[[noreturn]] inline void stoprun(int status, std::string message = {}) {
  throw RunStop(status, std::move(message));
}

}  // namespace vantorik
