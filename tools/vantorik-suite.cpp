// vantorik-suite: a suite of records through a site. Run in the site's
// folder: it reads the site's files, suite.csv and the records it names (and
// curves.csv for --iterate), and writes each record's own files in its
// folder under records/, the random-vibration analysis of the target in rvt/,
// and the suite's statistics, all as one set.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "help/vantorik-suite.h"
#include "shell.h"
#include "vantorik/vantorik.h"

int main(int argc, char** argv) {
  using namespace vantorik;
  SuiteOptions o;
  std::string floor;
  int row = -1, threads = 0;
  bool norvt = false;
  std::string recordmethods = "a method that takes a record:";
  for (const std::string& name : method_names())
    if (method_takes(name, "--motion")) recordmethods += " " + name;
  const shell::Program program{
      "vantorik-suite",
      vantorik::detail::help_text,
      {
          {"--method", true, [&o](std::string_view v) { return method_takes(v, "--motion") && (o.method = v, true); },
           recordmethods},
          shell::flag("--iterate", o.iterate),
          shell::number("--low", o.low, [](double v) { return v > 0; }, "a multiple of the site's period above 0"),
          shell::number("--high", o.high, [](double v) { return v > 0; }, "a multiple of the site's period above 0"),
          shell::number("--period-low", o.period_low, [](double v) { return v > 0; }, "a period in seconds above 0"),
          shell::number("--period-high", o.period_high, [](double v) { return v > 0; }, "a period in seconds above 0"),
          {"--floor", true, [&floor](std::string_view v) { return !v.empty() && (floor = v, true); }, "a file name"},
          shell::whole("--threads", threads, [](int n) { return n >= 0; }, "a whole number from 0"),
          shell::flag("--no-rvt", norvt),
          shell::whole("--input-row", row, [](int n) { return n >= 0; }, "a whole number from 0"),
          shell::choice("--modulus", o.timeseries.modulus,
                        {{"seed", Modulus::seed}, {"kramer", Modulus::kramer}, {"udaka", Modulus::udaka},
                         {"dormieux", Modulus::dormieux}},
                        "seed, kramer, udaka or dormieux"),
          shell::number("--ratio", o.eql.ratio, [](double v) { return v > 0 && v <= 1; }, "a number in (0, 1]"),
          shell::number("--tol", o.eql.tol, [](double v) { return v > 0 && v < 1; }, "a number in (0, 1)"),
          shell::whole("--max-passes", o.eql.max_passes, [](int n) { return n >= 1; }, "a whole number from 1"),
          shell::number("--duration", o.eql.rvt.duration, [](double v) { return v > 0; },
                        "a duration in seconds above 0"),
      },
      [&](const shell::Given& given) -> std::string {
        if (!o.iterate)
          for (const char* name : {"--ratio", "--tol", "--max-passes"})
            if (given(name)) return std::string(name) + " goes with --iterate";
        if (o.iterate && !method_iterated(o.method)) {
          std::string iterated;
          for (const std::string& name : iterated_methods_taking("--motion")) iterated += " " + name;
          return "--iterate goes with a method that is iterated and takes a record:" + iterated + ", not " + o.method;
        }
        if (norvt && given("--duration")) return "--duration goes with the random-vibration analysis, not --no-rvt";
        if (!(o.high > o.low)) return "--high must exceed --low";
        if (o.period_low && o.period_high && !(*o.period_high > *o.period_low))
          return "--period-high must exceed --period-low";
        return {};
      }};
  return shell::main(program, argc, argv, [&] {
    o.rvt = !norvt;
    o.threads = static_cast<unsigned>(threads);
    o.eql.rvt.modulus = o.timeseries.modulus;
    if (row >= 0) o.timeseries.input_row = row;
    o.floor_file = floor;
    SuiteOutcome out = suite_folder(".", o);
    shell::Finished done{out.status, std::move(out.console), std::move(out.diagnostic), {}};
    // Each record's folder made before the set is written into it; an empty
    // folder is all a refused set leaves.
    for (const auto& [name, bytes] : out.files) {
      const std::size_t slash = name.rfind('/');
      if (slash == std::string::npos) continue;
      std::error_code ec;
      std::filesystem::create_directories(name.substr(0, slash), ec);
    }
    for (auto& [name, bytes] : out.files) done.results.files.emplace_back(name, std::move(bytes));
    return done;
  });
}
