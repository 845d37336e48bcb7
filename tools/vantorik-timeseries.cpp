// vantorik-timeseries: a recorded acceleration history through the site's
// column. Run in a site's folder: it reads layer.csv, depth.csv and S_AG.csv
// when there is one, and the record named by --motion, and writes ts.csv,
// ts_spectra.csv, ts_transfer.csv and ts_surface.csv as one set.
#include <string>
#include <string_view>

#include "shell.h"
#include "vantorik/vantorik.h"

namespace {

using namespace vantorik;

const char* const help_text =
    "Usage: vantorik-timeseries --motion FILE [--dt S] [--scale F | --pga A] [--input-row N]\n"
    "                           [--modulus seed|kramer|udaka|dormieux]\n"
    "\n"
    "Linear analysis of a recorded acceleration history through a site's column,\n"
    "in the frequency domain. Run it in the site's folder: it reads layer.csv,\n"
    "depth.csv and S_AG.csv when there is one (for the design spectrum beside the\n"
    "record's), and writes\n"
    "\n"
    "  ts.csv           z, Aabs, Vrel, Drel, gmamax, taumax at the depths of depth.csv\n"
    "  ts_spectra.csv   T, S_input, S_basetop, S_surface[, S_design] (5 % damped)\n"
    "  ts_transfer.csv  f, surface/input Fourier amplitude ratio\n"
    "  ts_surface.csv   t, A_surface, A_basetop over the record's duration\n"
    "\n"
    "  --motion FILE    the record: a PEER NGA .AT2 file (values in g), two\n"
    "                   columns of time and acceleration, or one column of\n"
    "                   accelerations with --dt\n"
    "  --dt S           the step of a one-column record, seconds\n"
    "  --scale F        factor on the values (default 1; 9.80665 for an .AT2\n"
    "                   record, in g, so that the results are in m/s^2)\n"
    "  --pga A          scale the record to this peak acceleration instead\n"
    "  --input-row N    where the record is applied, as S_AG.csv's input row: 0\n"
    "                   within the column at the top of the base, N at the\n"
    "                   outcrop of row N (default: the outcrop of the base row)\n"
    "  --modulus NAME   complex modulus of the layers: seed (default, G(1+2i xi)),\n"
    "                   kramer, udaka or dormieux\n"
    "\n"
    "Exit status: 0 done; 1 out of memory; 2 a bad option, an input file or the\n"
    "record unreadable or malformed, or a result file that cannot be written;\n"
    "3 an input check failed (its message is printed); 4 results that are not\n"
    "finite.\n";

}  // namespace

int main(int argc, char** argv) {
  std::string motion;
  MotionOptions record;
  TimeseriesOptions analysis;
  int row = -1;
  const shell::Program program{
      "vantorik-timeseries",
      help_text,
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
