// vantorik-rvt: the random-vibration analysis of a site beside the pull-back.
//
// Run in a site's folder, like vantorik. It reads the same three files, runs
// both analyses, prints the surface peak acceleration and the largest strain
// of each with their ratio, and writes "rvt.csv" and "rvt_spectra.csv" as one
// set: both new, or both as they were.

#include <string>

#include "help/vantorik-rvt.h"
#include "shell.h"
#include "vantorik/vantorik.h"

using namespace vantorik;

using namespace vantorik::detail;

int main(int argc, char** argv) {
  RvtOptions o;
  const shell::Program program{
      "vantorik-rvt",
      detail::help_text,
      {
          shell::number("--duration", o.duration, [](double v) { return v > 0; }, "a duration in seconds above 0"),
          shell::number("--magnitude", o.magnitude, [](double m) { return m >= magnitude_min && m <= magnitude_max; }, "a moment magnitude from 1 to 10"),
          shell::number("--distance", o.distance, [](double r) { return r >= 0 && r <= distance_max; }, "a distance in km from 0 to 20000"),
          shell::choice("--peak-factor", o.peak_factor, {{"vanmarcke", PeakFactor::vanmarcke}, {"clh", PeakFactor::clh}}, "vanmarcke or clh"),
          shell::choice("--modulus", o.modulus,
                        {{"seed", Modulus::seed}, {"kramer", Modulus::kramer}, {"udaka", Modulus::udaka}, {"dormieux", Modulus::dormieux}},
                        "seed, kramer, udaka or dormieux"),
      },
      [](const shell::Given& given) -> std::string {
        if (given("--magnitude") != given("--distance")) return "--magnitude and --distance go together";
        if (given("--duration") && given("--magnitude")) return "give --duration or --magnitude with --distance, not both";
        return {};
      }};
  return shell::main(program, argc, argv, [&] {
    RvtOutcome out = rvt_folder(".", o);
    shell::Finished done{out.status, std::move(out.console), std::move(out.diagnostic), {}};
    done.results.add(files::rvt, out.rvt_csv);
    done.results.add(files::rvt_spectra, out.rvt_spectra_csv);
    return done;
  });
}
