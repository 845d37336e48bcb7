// vantorik-eql: the strain-compatible layer properties of a site. Run in the
// site's folder: reads the three input files of vantorik and "curves.csv",
// iterates, and writes "layer_eq.csv", "eql.csv" and the converged site's
// "mode.csv" and "response.csv" (with --method rvt also "rvt.csv" and
// "rvt_spectra.csv"), as one set: all new, or all as they were.
#include "shell.h"
#include "vantorik/vantorik.h"

namespace {

const char* const help_text =
    "Usage: vantorik-eql [--ratio R] [--tol T] [--max-passes N] [--method pullback|rvt]\n"
    "                    [--duration D | --magnitude M --distance R] [--peak-factor vanmarcke|clh]\n"
    "                    [--modulus seed|kramer|udaka|dormieux] [--help]\n"
    "\n"
    "Strain-compatible layer properties. Run it in a site's folder: it reads\n"
    "layer.csv, S_AG.csv and depth.csv as vantorik does, and curves.csv, rows of\n"
    "  layer, strain, G/G0, damping\n"
    "(layer: a row of layer.csv above the base; strain a fraction, increasing;\n"
    "at least two rows per layer; layers without rows keep their values).\n"
    "\n"
    "Each pass analyses the site and reads the peak strain at the middle of\n"
    "every layer with a curve; at R times that strain the curve gives G/G0 and\n"
    "damping (linear in log strain), and the next pass uses velocity\n"
    "coefficient sqrt(G/G0) and that damping. It has converged when every value\n"
    "read differs from the one the pass used by less than T of the larger.\n"
    "Split thick layers into sublayers in layer.csv: one strain per layer.\n"
    "\n"
    "Writes layer_eq.csv (the converged profile, for vantorik), eql.csv (every\n"
    "pass and layer), and mode.csv and response.csv of the converged site.\n"
    "\n"
    "With --method rvt the strains are those of vantorik-rvt's random-vibration\n"
    "analysis (its motion fitted once, to the site as given), and rvt.csv and\n"
    "rvt_spectra.csv of the converged site are written as well; the console\n"
    "gives both methods' surface acceleration and largest strain on it.\n"
    "\n"
    "Options: --ratio R      effective-strain ratio, 0 < R <= 1 (0.65)\n"
    "         --tol T        relative tolerance, 0 < T < 1 (0.01)\n"
    "         --max-passes N pass limit, N >= 1 (30)\n"
    "         --method NAME  pullback (default: vantorik's strains) or rvt\n"
    "  with --method rvt, as vantorik-rvt:\n"
    "         --duration D   duration of the motion in seconds (10)\n"
    "         --magnitude M --distance R\n"
    "                        duration of a point source of magnitude M at R km\n"
    "         --peak-factor NAME  vanmarcke (default) or clh\n"
    "         --modulus NAME complex modulus: seed G(1+2ih) (default), kramer\n"
    "                        G(1-h^2+2ih), udaka G(1-2h^2+2ih sqrt(1-h^2)) or\n"
    "                        dormieux G(sqrt(1-4h^2)+2ih), damping up to 0.5\n"
    "\n"
    "Exit status: 0 converged; 5 not converged within the pass limit (the\n"
    "files hold the last pass); 1 out of memory; 2 a file missing, malformed\n"
    "or not written; 3 a failed check of the input or of curves.csv (message\n"
    "on the console); 4 a strain that is not a finite number.\n";

}  // namespace

int main(int argc, char** argv) {
  vantorik::EqlOptions o;
  const vantorik::shell::Program program{
      "vantorik-eql",
      help_text,
      {
          vantorik::shell::number("--ratio", o.ratio, [](double v) { return v > 0 && v <= 1; }, "a number in (0, 1]"),
          vantorik::shell::number("--tol", o.tol, [](double v) { return v > 0 && v < 1; }, "a number in (0, 1)"),
          vantorik::shell::whole("--max-passes", o.max_passes, [](int n) { return n >= 1; }, "a whole number from 1"),
          vantorik::shell::choice("--method", o.method,
                                  {{"pullback", vantorik::EqlMethod::pullback}, {"rvt", vantorik::EqlMethod::rvt}},
                                  "pullback or rvt"),
          vantorik::shell::number("--duration", o.rvt.duration, [](double v) { return v > 0; }, "a duration in seconds above 0"),
          vantorik::shell::number("--magnitude", o.rvt.magnitude, [](double m) { return m >= 1 && m <= 10; }, "a moment magnitude from 1 to 10"),
          vantorik::shell::number("--distance", o.rvt.distance, [](double r) { return r >= 0; }, "a distance in km of 0 or more"),
          vantorik::shell::choice("--peak-factor", o.rvt.peak_factor,
                                  {{"vanmarcke", vantorik::PeakFactor::vanmarcke}, {"clh", vantorik::PeakFactor::clh}},
                                  "vanmarcke or clh"),
          vantorik::shell::choice("--modulus", o.rvt.modulus,
                                  {{"seed", vantorik::Modulus::seed}, {"kramer", vantorik::Modulus::kramer},
                                   {"udaka", vantorik::Modulus::udaka}, {"dormieux", vantorik::Modulus::dormieux}},
                                  "seed, kramer, udaka or dormieux"),
      },
      [&](const vantorik::shell::Given& given) -> std::string {
        if (o.method != vantorik::EqlMethod::rvt)
          for (const char* name : {"--duration", "--magnitude", "--distance", "--peak-factor", "--modulus"})
            if (given(name)) return std::string(name) + " goes with --method rvt";
        if (given("--magnitude") != given("--distance")) return "--magnitude and --distance go together";
        if (given("--duration") && given("--magnitude")) return "give --duration or --magnitude with --distance, not both";
        return {};
      }};
  return vantorik::shell::main(program, argc, argv, [&] {
    vantorik::EqlOutcome out = vantorik::eql_folder(".", o);
    vantorik::shell::Finished done{out.status, std::move(out.console), std::move(out.diagnostic), {}};
    done.results.add(vantorik::files::layer_eq, out.layer_eq_csv);
    done.results.add(vantorik::files::eql, out.eql_csv);
    done.results.add(vantorik::files::mode, out.mode_csv);
    done.results.add(vantorik::files::response, out.response_csv);
    if (o.method == vantorik::EqlMethod::rvt) {
      done.results.add(vantorik::files::rvt, out.rvt_csv);
      done.results.add(vantorik::files::rvt_spectra, out.rvt_spectra_csv);
    }
    return done;
  });
}
