// Fuzz target of the record reader. The first bytes of the input choose the
// targets of each readlist call (how many, and which are integers); the rest
// is the file's data. The file is counted and then read one call per record,
// as the input stages read theirs. Every way the reader can refuse the data
// must be a RunStop with status 2 naming the file and a line; anything else
// (a crash, a sanitizer report, another exception) is a fault of the reader.
//
// Alongside, the number syntax is checked against the C library on the forms
// both accept: plain decimal reals and integers must convert to the same
// value, bit for bit.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fail.h"
#include "input/reader.h"
#include "core/stop.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail) { fuzzing::fail("reader_fuzz", what, detail); }

bool startofrecord(const vantorik::detail::InputFile& f) {
  return f.pos == 0 || f.pos == f.data.size() || f.data[f.pos - 1] == '\n';
}

// Plain decimal text the C library reads the same way: digits, one point,
// an exponent with the letter e.
bool plainreal(const std::string& t) {
  if (t.empty() || t.size() > 64) return false;
  for (char c : t)
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) return false;
  return true;
}

void checknumbers(const std::string& t) {
  if (plainreal(t)) {
    char* end = nullptr;
    errno = 0;
    const double ref = std::strtod(t.c_str(), &end);
    if (end == t.c_str() + t.size()) {
      double got = 12345.0;
      if (!vantorik::detail::parsereal(t, got)) fail("real refused that strtod reads", t);
      if (std::memcmp(&got, &ref, sizeof got) != 0) fail("real converted differently from strtod", t);
    }
  }
  bool digitsonly = !t.empty() && t.size() <= 32;
  for (std::size_t i = 0; i < t.size() && digitsonly; ++i)
    digitsonly = (t[i] >= '0' && t[i] <= '9') || (i == 0 && (t[i] == '+' || t[i] == '-'));
  if (digitsonly) {
    char* end = nullptr;
    errno = 0;
    const long long ref = std::strtoll(t.c_str(), &end, 10);
    const bool complete = end == t.c_str() + t.size();
    const bool inrange = complete && errno == 0 && ref >= INT32_MIN && ref <= INT32_MAX;
    std::int32_t got = 0;
    bool overflow = false;
    const bool ok = vantorik::detail::parseint(t, got, &overflow);
    if (complete && ok != inrange) fail("integer accepted differently from strtoll", t);
    if (ok && got != ref) fail("integer converted differently from strtoll", t);
    if (complete && !ok && !overflow) fail("integer out of range not reported as overflow", t);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t ntargets = data[0] % 8 + 1;  // 1 to 8 targets a call
  const std::uint8_t kinds = data[1];            // bit i set: target i is an integer
  const std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);

  checknumbers(bytes);

  std::vector<double> reals(ntargets, 0.0);
  std::vector<std::int32_t> ints(ntargets, 0);
  std::vector<vantorik::detail::Target> targets;
  for (std::size_t i = 0; i < ntargets; ++i) {
    if (kinds >> i & 1)
      targets.emplace_back(&ints[i]);
    else
      targets.emplace_back(&reals[i]);
  }

  vantorik::detail::InputFile f;
  f.name = "fuzz.csv";
  f.data = bytes;
  f.open = true;
  const std::int32_t rows = vantorik::detail::countrows(f);
  if (f.pos != f.data.size()) fail("countrows did not end at the end of the file", std::to_string(f.pos));
  vantorik::detail::rewind(f);
  std::int32_t done = 0;
  try {
    for (; done < rows; ++done) {
      const std::size_t before = f.pos;
      vantorik::detail::readlist(f, targets);
      if (f.pos <= before || f.pos > f.data.size()) fail("readlist did not move forward", std::to_string(f.pos));
      if (!startofrecord(f)) fail("readlist stopped inside a record", std::to_string(f.pos));
    }
  } catch (const vantorik::detail::RunStop& stop) {
    if (stop.status != vantorik::exit_runtime) fail("reader stopped with a status other than 2", stop.message);
    if (stop.message.rfind("fuzz.csv, line ", 0) != 0) fail("diagnostic does not name the file and line", stop.message);
  }
  vantorik::detail::closeinput(f);
  return 0;
}
