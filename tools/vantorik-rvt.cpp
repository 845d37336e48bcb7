// vantorik-rvt: the random-vibration analysis of a site beside the pull-back.
//
// Run in a site's folder, like vantorik. It reads the same three files, runs
// both analyses, prints the surface peak acceleration and the largest strain
// of each with their ratio, and writes "rvt.csv" and "rvt_spectra.csv" as one
// set: both new, or both as they were.

#include <string>

#include "shell.h"
#include "vantorik/vantorik.h"

namespace {

using namespace vantorik;

const char* const help_text =
    "Usage: vantorik-rvt [--duration D | --magnitude M --distance R] [--peak-factor vanmarcke|clh]\n"
    "\n"
    "Random-vibration analysis of a site beside vantorik's pull-back. Run it in\n"
    "the site's folder: it reads layer.csv, S_AG.csv and depth.csv, fits a\n"
    "Fourier amplitude spectrum to the design spectrum, propagates it through\n"
    "the column and writes\n"
    "\n"
    "  rvt.csv          z, Aabs, Drel, gmamax, taumax at the depths of depth.csv\n"
    "  rvt_spectra.csv  T, S_design, S_input, S_basetop, S_surface (5 % damped)\n"
    "\n"
    "The console compares the surface peak acceleration and the largest strain\n"
    "with the pull-back's.\n"
    "\n"
    "  --duration D         duration of the motion in seconds (default 10)\n"
    "  --magnitude M --distance R\n"
    "                       duration of a point source of magnitude M at R km\n"
    "  --peak-factor NAME   vanmarcke (default, 1975) or clh (Cartwright and\n"
    "                       Longuet-Higgins, 1956)\n"
    "\n"
    "Exit status: 0 done; 1 out of memory; 2 a bad option, an input file\n"
    "unreadable or malformed, a result file or the console that cannot be\n"
    "written; 3 an input check failed (its message is printed); 4 results that\n"
    "are not finite (the files are written all the same).\n";

}  // namespace

int main(int argc, char** argv) {
  RvtOptions o;
  const shell::Program program{
      "vantorik-rvt",
      help_text,
      {
          shell::number("--duration", o.duration, [](double v) { return v > 0; }, "a duration in seconds above 0"),
          shell::number("--magnitude", o.magnitude, [](double m) { return m >= 1 && m <= 10; }, "a moment magnitude from 1 to 10"),
          shell::number("--distance", o.distance, [](double r) { return r >= 0; }, "a distance in km of 0 or more"),
          shell::choice("--peak-factor", o.peak_factor, {{"vanmarcke", PeakFactor::vanmarcke}, {"clh", PeakFactor::clh}}, "vanmarcke or clh"),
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
