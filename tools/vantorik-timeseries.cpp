// vantorik-timeseries: a recorded acceleration history through the site's
// column. Run in a site's folder: it reads layer.csv, depth.csv and S_AG.csv
// when there is one, and the record named by --motion, and writes ts.csv,
// ts_spectra.csv, ts_transfer.csv and ts_surface.csv as one set.
#include <string>
#include <string_view>

#include "help/vantorik-timeseries.h"
#include "shell.h"
#include "vantorik/vantorik.h"

namespace {

using namespace vantorik;

using namespace vantorik::detail;

}  // namespace

int main(int argc, char** argv) {
  std::string motion;
  MotionOptions record;
  TimeseriesOptions analysis;
  int row = -1;
  const shell::Program program{
      "vantorik-timeseries",
      vantorik::detail::help_text,
      {
          {"--motion", true, [&motion](std::string_view v) { return !v.empty() && (motion = v, true); }, "a file name"},
          shell::number("--dt", record.dt, [](double v) { return v > 0; }, "a step in seconds above 0"),
          shell::number("--scale", record.scale, [](double) { return true; }, "a number"),
          shell::number("--pga", record.pga, [](double v) { return v > 0; }, "a peak acceleration above 0"),
          shell::whole("--input-row", row, [](int n) { return n >= 0; }, "a whole number from 0"),
          shell::choice("--modulus", analysis.modulus,
                        {{"seed", Modulus::seed}, {"kramer", Modulus::kramer}, {"udaka", Modulus::udaka},
                         {"dormieux", Modulus::dormieux}},
                        "seed, kramer, udaka or dormieux"),
      },
      [](const shell::Given& given) -> std::string {
        if (!given("--motion")) return "--motion FILE is needed: the record to analyse";
        if (given("--scale") && given("--pga")) return "give --scale or --pga, not both";
        return {};
      }};
  return shell::main(program, argc, argv, [&] {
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
