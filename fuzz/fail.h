#pragma once
// A fuzz target's broken promise: said on standard error with the target's
// name, then an abort, which the fuzzer and the seed replay both catch.
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzing {

[[noreturn]] inline void fail(const char* target, const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s: %s\n", target, what, detail.c_str());
  std::abort();
}

}  // namespace fuzzing
