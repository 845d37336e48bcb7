// vantorik-curves: the modulus-reduction and damping curves of a site's
// layers from their soils. Run in the site's folder: reads "layer.csv" and
// "soils.csv", writes "curves.csv" for vantorik-eql.

#include "shell.h"
#include "vantorik/vantorik.h"

namespace {

const char* const help_text =
    "Usage: vantorik-curves [--points N] [--water-table D] [--k0 K] [--help]\n"
    "\n"
    "Modulus-reduction and damping curves from published soil models. Run it\n"
    "in a site's folder: it reads layer.csv and soils.csv, a row per soil:\n"
    "  layer, model, name=value, ...\n"
    "(layer: a row of layer.csv above the base, or a range 2-5 of sublayers;\n"
    "model darendeli: pi, ocr, stress, frequency, cycles; model menq: cu, d50,\n"
    "stress, cycles; stress is the mean effective stress in atm, computed from\n"
    "the profile (m, t/m3) where it is not given).\n"
    "\n"
    "Writes curves.csv for vantorik-eql: per layer, N strains log-spaced from\n"
    "1e-6 to 1e-1 with G/G0 and damping.\n"
    "\n"
    "Options: --points N       strains per curve, N >= 2 (50)\n"
    "         --water-table D  depth of the water table, m (none: dry)\n"
    "         --k0 K           coefficient of earth pressure at rest, K > 0 (0.5)\n"
    "\n"
    "Exit status: 0 done; 1 out of memory; 2 an option, a file missing,\n"
    "malformed or not written; 3 a soil that cannot be used (message on the\n"
    "console).\n";

}  // namespace

int main(int argc, char** argv) {
  vantorik::CurvesOptions o;
  namespace shell = vantorik::shell;
  const shell::Program program{
      "vantorik-curves",
      help_text,
      {
          shell::whole("--points", o.points, [](int n) { return n >= 2; }, "a whole number from 2"),
          shell::number("--water-table", o.water_table, [](double d) { return d >= 0; }, "a depth of 0 or more"),
          shell::number("--k0", o.k0, [](double k) { return k > 0; }, "a positive number"),
      }};
  return shell::main(program, argc, argv, [&] {
    vantorik::CurvesOutcome out = vantorik::curves_folder(".", o);
    shell::Finished done{out.status, std::move(out.console), std::move(out.diagnostic), {}};
    done.results.add(vantorik::files::curves, out.curves_csv);
    return done;
  });
}
