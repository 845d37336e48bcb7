// vantorik-eql: the strain-compatible layer properties of a site. Run in the
// site's folder: reads the three input files of vantorik and "curves.csv",
// iterates, and writes "layer_eq.csv", "eql.csv" and the converged site's
// "mode.csv" and "response.csv" (and the files of the method's own analysis
// of it), as one set: all new, or all as they were.
#include <string>
#include <string_view>
#include <vector>

#include "help/vantorik-eql.h"
#include "shell.h"
#include "vantorik/vantorik.h"

namespace {

// "a, b or c" of the registry's names.
std::string alternatives(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) out += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  return out;
}

// The iterated methods that take an option: "rvt or timeseries".
std::string either(const char* option) { return alternatives(vantorik::iterated_methods_taking(option)); }

}  // namespace

int main(int argc, char** argv) {
  using namespace vantorik;
  const std::string methods = alternatives(iterated_method_names());
  EqlOptions o;
  Modulus modulus = Modulus::seed;
  std::string motion;
  MotionOptions record;
  int row = -1;
  const shell::Program program{
      "vantorik-eql",
      vantorik::detail::help_text,
      {
          shell::number("--ratio", o.ratio, [](double v) { return v > 0 && v <= 1; }, "a number in (0, 1]"),
          shell::number("--tol", o.tol, [](double v) { return v > 0 && v < 1; }, "a number in (0, 1)"),
          shell::whole("--max-passes", o.max_passes, [](int n) { return n >= 1; }, "a whole number from 1"),
          {"--method", true, [&o](std::string_view v) { return method_iterated(v) && (o.method = v, true); },
           methods},
          shell::number("--duration", o.rvt.duration, [](double v) { return v > 0; }, "a duration in seconds above 0"),
          shell::number("--magnitude", o.rvt.magnitude, [](double m) { return m >= magnitude_min && m <= magnitude_max; }, "a moment magnitude from 1 to 10"),
          shell::number("--distance", o.rvt.distance, [](double r) { return r >= 0 && r <= distance_max; }, "a distance in km from 0 to 20000"),
          shell::choice("--peak-factor", o.rvt.peak_factor,
                        {{"vanmarcke", PeakFactor::vanmarcke}, {"clh", PeakFactor::clh}}, "vanmarcke or clh"),
          shell::choice("--modulus", modulus,
                        {{"seed", Modulus::seed}, {"kramer", Modulus::kramer}, {"udaka", Modulus::udaka},
                         {"dormieux", Modulus::dormieux}},
                        "seed, kramer, udaka or dormieux"),
          {"--motion", true, [&motion](std::string_view v) { return !v.empty() && (motion = v, true); }, "a file name"},
          shell::number("--dt", record.dt, [](double v) { return v > 0; }, "a step in seconds above 0"),
          shell::number("--scale", record.scale, [](double) { return true; }, "a number"),
          shell::number("--pga", record.pga, [](double v) { return v > 0; }, "a peak acceleration above 0"),
          shell::whole("--input-row", row, [](int n) { return n >= 0; }, "a whole number from 0"),
      },
      [&](const shell::Given& given) -> std::string {
        // An option of another method is refused, never left unused.
        for (const char* name : {"--duration", "--magnitude", "--distance", "--peak-factor", "--motion", "--dt",
                                 "--scale", "--pga", "--input-row", "--modulus"})
          if (given(name) && !method_takes(o.method, name)) return std::string(name) + " goes with --method " + either(name);
        if (given("--magnitude") != given("--distance")) return "--magnitude and --distance go together";
        if (given("--duration") && given("--magnitude")) return "give --duration or --magnitude with --distance, not both";
        if (method_needs(o.method, "--motion") && !given("--motion"))
          return "--method " + o.method + " needs --motion FILE: the record to analyse";
        if (given("--scale") && given("--pga")) return "give --scale or --pga, not both";
        return {};
      }};
  return shell::main(program, argc, argv, [&] {
    o.rvt.modulus = modulus;
    o.timeseries.modulus = modulus;
    if (row >= 0) o.timeseries.input_row = row;
    EqlOutcome out = motion.empty() ? eql_folder(".", o) : eql_folder(".", motion, record, o);
    shell::Finished done{out.status, std::move(out.console), std::move(out.diagnostic), {}};
    done.results.add(files::layer_eq, out.layer_eq_csv);
    done.results.add(files::eql, out.eql_csv);
    done.results.add(files::mode, out.mode_csv);
    done.results.add(files::response, out.response_csv);
    // The method's own files of the converged profile, as it names them.
    for (auto& [name, bytes] : out.method_files) {
      std::optional<std::string> file = std::move(bytes);
      done.results.add(name.c_str(), file);
    }
    return done;
  });
}
