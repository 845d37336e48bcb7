// vantorik-timeseries: a recorded acceleration history through the site's
// column. Run in a site's folder: it reads layer.csv, depth.csv and S_AG.csv
// when there is one, and the record named by --motion, and writes ts.csv,
// ts_spectra.csv, ts_transfer.csv and ts_surface.csv as one set; with
// --method nonlinear it reads the curves too and writes the nl_*.csv set.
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
  NonlinearOptions nonlinear;
  bool nonlinear_method = false;
  std::string curves = files::curves;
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
          shell::choice("--method", nonlinear_method, {{"linear", false}, {"nonlinear", true}}, "linear or nonlinear"),
          {"--curves", true, [&curves](std::string_view v) { return !v.empty() && (curves = v, true); }, "a file name"},
          shell::number("--fmax", nonlinear.fmax, [](double v) { return v > 0 && v <= 1000; },
                        "a frequency in Hz above 0, at most 1000"),
          shell::choice("--model", nonlinear.model, {{"mkz", SoilModel::mkz}, {"gqh", SoilModel::gqh}}, "mkz or gqh"),
          shell::choice("--unloading", nonlinear.unloading, {{"masing", Unloading::masing}, {"mrdf", Unloading::mrdf}},
                        "masing or mrdf"),
          shell::choice("--damping", nonlinear.damping,
                        {{"frequency-independent", ViscousDamping::frequency_independent},
                         {"rayleigh", ViscousDamping::rayleigh}},
                        "frequency-independent or rayleigh"),
          shell::numbers("--strength", nonlinear.strength, [](double v) { return v >= 0; },
                         "strengths in kPa from 0, one a layer, separated by commas"),
          shell::numbers("--friction", nonlinear.friction, [](double v) { return v >= 0 && v < 90; },
                         "friction angles in degrees from 0 to below 90, one a layer, separated by commas"),
          shell::numbers("--cohesion", nonlinear.cohesion, [](double v) { return v >= 0; },
                         "cohesions in kPa from 0, one a layer, separated by commas"),
          shell::number("--water-table", nonlinear.water_table, [](double v) { return v >= 0; },
                        "a depth from 0"),
          shell::wholes("--loops", nonlinear.loops, [](int n) { return n >= 1; },
                        "layer rows from 1, separated by commas"),
      },
      [&nonlinear_method, &nonlinear](const shell::Given& given) -> std::string {
        if (!given("--motion")) return "--motion FILE is needed: the record to analyse";
        if (given("--scale") && given("--pga")) return "give --scale or --pga, not both";
        if (nonlinear_method && given("--modulus")) return "--modulus is the linear method's: the nonlinear one has no complex modulus";
        if (!nonlinear_method)
          for (const char* o : {"--curves", "--fmax", "--model", "--unloading", "--damping", "--strength", "--friction",
                                "--cohesion", "--water-table", "--loops"})
            if (given(o)) return std::string(o) + " is the nonlinear method's: give --method nonlinear with it";
        for (const char* o : {"--strength", "--friction", "--cohesion", "--water-table"})
          if (given(o) && !(given("--model") && nonlinear.model == SoilModel::gqh))
            return std::string(o) + " is GQ/H's: give --model gqh with it";
        return {};
      }};
  return shell::main(program, argc, argv, [&] {
    if (nonlinear_method) {
      if (row >= 0) nonlinear.input_row = row;
      NonlinearOutcome out = nonlinear_folder(".", motion, record, nonlinear, curves);
      shell::Finished done{out.status, std::move(out.console), std::move(out.diagnostic), {}};
      done.results.add(files::nl, out.nl_csv);
      done.results.add(files::nl_spectra, out.nl_spectra_csv);
      done.results.add(files::nl_surface, out.nl_surface_csv);
      done.results.add(files::nl_loops, out.nl_loops_csv);
      done.results.add(files::nl_layers, out.nl_layers_csv);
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
