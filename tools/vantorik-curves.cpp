// vantorik-curves: the modulus-reduction and damping curves of a site's
// layers from their soils. Run in the site's folder: reads "layer.csv" and
// "soils.csv", writes "curves.csv" for vantorik-eql.

#include <string>

#include "help/vantorik-curves.h"
#include "shell.h"
#include "vantorik/vantorik.h"

int main(int argc, char** argv) {
  vantorik::CurvesOptions o;
  const std::string points_expected =
      "a whole number from 2 to " + std::to_string(vantorik::max_curve_points) + " (the most strains a curve may have)";
  namespace shell = vantorik::shell;
  const shell::Program program{
      "vantorik-curves",
      vantorik::detail::help_text,
      {
          shell::whole("--points", o.points, [](int n) { return n >= 2 && n <= vantorik::max_curve_points; },
                       points_expected.c_str()),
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
