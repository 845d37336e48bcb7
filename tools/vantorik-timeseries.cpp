// vantorik-timeseries: a recorded acceleration history through the site's
// column. Run in a site's folder: it reads layer.csv, depth.csv and S_AG.csv
// when there is one, and the record named by --motion, and writes ts.csv,
// ts_spectra.csv, ts_transfer.csv and ts_surface.csv as one set; with
// --method, a method of the registry that takes a record writes its own set,
// its options those the registry declares of it.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "help/vantorik-timeseries.h"
#include "shell.h"
#include "vantorik/vantorik.h"

namespace {

using namespace vantorik;

// The registry's methods that take a record.
std::vector<std::string> recordmethods() {
  std::vector<std::string> out;
  for (const std::string& m : method_names())
    if (method_needs(m, "--motion")) out.push_back(m);
  return out;
}

// "a, b or c"
std::string alternatives(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) out += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string motion;
  MotionOptions record;
  TimeseriesOptions analysis;
  int row = -1;
  const std::vector<std::string> methods = recordmethods();
  std::string method;
  MethodOptions options;
  std::optional<std::string> curves;
  std::vector<shell::Option> table{
      {"--motion", true, [&motion](std::string_view v) { return !v.empty() && (motion = v, true); }, "a file name"},
      shell::number("--dt", record.dt, [](double v) { return v > 0; }, "a step in seconds above 0"),
      shell::number("--scale", record.scale, [](double) { return true; }, "a number"),
      shell::number("--pga", record.pga, [](double v) { return v > 0; }, "a peak acceleration above 0"),
      shell::whole("--input-row", row, [](int n) { return n >= 0; }, "a whole number from 0"),
      shell::choice("--modulus", analysis.modulus,
                    {{"seed", Modulus::seed}, {"kramer", Modulus::kramer}, {"udaka", Modulus::udaka},
                     {"dormieux", Modulus::dormieux}},
                    "seed, kramer, udaka or dormieux"),
      {"--method", true,
       [&](std::string_view v) {
         return std::find(methods.begin(), methods.end(), v) != methods.end() && (method = v, true);
       },
       alternatives(methods)},
      {"--curves", true, [&curves](std::string_view v) { return !v.empty() && (curves = v, true); }, "a file name"},
  };
  // The options each method declares of its own, read by the method.
  std::vector<std::pair<std::string, std::string>> owners;  // option, method
  for (const std::string& m : methods)
    for (const OwnOption& own : method_own_options(m)) {
      owners.emplace_back(own.name, m);
      if (std::any_of(table.begin(), table.end(), [&](const shell::Option& o) { return o.name == own.name; })) continue;
      table.push_back({own.name, true,
                       [&options, &owners, name = own.name](std::string_view v) {
                         for (const auto& [option, owner] : owners)
                           if (option == name && method_own_value(owner, name, v))
                             return options.own.emplace_back(name, v), true;
                         return false;
                       },
                       own.expected});
    }
  const shell::Program program{
      "vantorik-timeseries", vantorik::detail::help_text, table,
      [&](const shell::Given& given) -> std::string {
        if (!given("--motion")) return "--motion FILE is needed: the record to analyse";
        if (given("--scale") && given("--pga")) return "give --scale or --pga, not both";
        // An option of another method is refused, never left unused; without
        // --method the linear analysis takes --modulus and nothing of the others'.
        auto takers = [&](const std::string& option) {
          std::vector<std::string> out;
          for (const std::string& m : methods) {
            const std::vector<OwnOption> own = method_own_options(m);
            if (method_takes(m, option) ||
                std::any_of(own.begin(), own.end(), [&](const OwnOption& o) { return o.name == option; }))
              out.push_back(m);
          }
          return out;
        };
        std::vector<std::string> theirs{"--modulus", "--curves"};
        for (const auto& owner : owners) theirs.push_back(owner.first);
        for (const std::string& option : theirs) {
          if (!given(option) || (method.empty() && option == "--modulus")) continue;
          const std::vector<std::string> t = takers(option);
          if (method.empty() || std::find(t.begin(), t.end(), method) == t.end())
            return option + " goes with --method " + alternatives(t);
        }
        return {};
      }};
  return shell::main(program, argc, argv, [&] {
    if (!method.empty()) {
      if (row >= 0) options.timeseries.input_row = row;
      options.timeseries.modulus = analysis.modulus;
      MethodOutcome out = method_folder(method, ".", motion, record, options, curves);
      shell::Finished done{out.status, std::move(out.console), std::move(out.diagnostic), {}};
      for (auto& [name, bytes] : out.files) {
        std::optional<std::string> file = std::move(bytes);
        done.results.add(name.c_str(), file);
      }
      return done;
    }
    if (row >= 0) analysis.input_row = row;
    TimeseriesOutcome out = timeseries_folder(".", motion, record, analysis);
    shell::Finished done{out.status, std::move(out.console), std::move(out.diagnostic), {}};
    done.results.add(files::ts, out.ts_csv);
    done.results.add(files::ts_spectra, out.ts_spectra_csv);
    done.results.add(files::ts_transfer, out.ts_transfer_csv);
    done.results.add(files::ts_surface, out.ts_surface_csv);
    return done;
  });
}
