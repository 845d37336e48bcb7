// vantorik-eql: the strain-compatible layer properties of a site. Run in the
// site's folder: reads the three input files of vantorik and "curves.csv",
// iterates, and writes "layer_eq.csv", "eql.csv" and the converged site's
// "mode.csv" and "response.csv", as one set: all four new, or all four as
// they were.
#include "shell.h"
#include "vantorik/vantorik.h"

namespace {

const char* const help_text =
    "Usage: vantorik-eql [--ratio R] [--tol T] [--max-passes N] [--help]\n"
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
    "Options: --ratio R      effective-strain ratio, 0 < R <= 1 (0.65)\n"
    "         --tol T        relative tolerance, 0 < T < 1 (0.01)\n"
    "         --max-passes N pass limit, N >= 1 (30)\n"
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
      }};
  return vantorik::shell::main(program, argc, argv, [&] {
    vantorik::EqlOutcome out = vantorik::eql_folder(".", o);
    vantorik::shell::Finished done{out.status, std::move(out.console), std::move(out.diagnostic), {}};
    done.results.add(vantorik::files::layer_eq, out.layer_eq_csv);
    done.results.add(vantorik::files::eql, out.eql_csv);
    done.results.add(vantorik::files::mode, out.mode_csv);
    done.results.add(vantorik::files::response, out.response_csv);
    return done;
  });
}
