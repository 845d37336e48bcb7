// How a run ends early: every stage throws a RunStop, and main alone turns it
// into the exit status. Nothing below main calls exit().
#pragma once

#include <exception>
#include <string>

namespace vantorik {

// Exit statuses of the program.
enum : int {
  exit_done = 0,
  exit_memory = 1,      // an array could not be obtained
  exit_runtime = 2,     // an input file unreadable or malformed, a result file unwritable
  exit_check = 3,       // an input check failed; its message is on the console
};

struct RunStop : std::exception {
  int status;
  std::string message;  // the diagnostic for standard error; empty for a failed check
  RunStop(int s, std::string m) : status(s), message(std::move(m)) {}
  const char* what() const noexcept override { return message.c_str(); }
};

[[noreturn]] inline void stoprun(int status, std::string message = {}) {
  throw RunStop(status, std::move(message));
}

}  // namespace vantorik
