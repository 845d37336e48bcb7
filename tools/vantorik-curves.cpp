// vantorik-curves: the modulus-reduction and damping curves of a site's
// layers from their soils. Run in the site's folder: reads "layer.csv" and
// "soils.csv", writes "curves.csv" for vantorik-eql; with the layers'
// strengths, the curves corrected for them (GQ/H).

#include <string>
#include <utility>
#include <vector>

#include "help/vantorik-curves.h"
#include "shell.h"
#include "vantorik/vantorik.h"

int main(int argc, char** argv) {
  vantorik::CurvesOptions o;
  const std::string points_expected =
      "a whole number from 2 to " + std::to_string(vantorik::max_curve_points) + " (the most strains a curve may have)";
  namespace shell = vantorik::shell;
  // The strengths in the nonlinear analysis's words, read by it.
  std::vector<std::pair<std::string, std::string>> strengths;
  auto strength = [&strengths](const char* name, const char* expected) {
    return shell::Option{name, true,
                         [&strengths, name](std::string_view v) {
                           try {
                             (void)vantorik::nonlinear_options({{name, std::string(v)}});
                           } catch (const vantorik::UsageError&) {
                             return false;
                           }
                           strengths.emplace_back(name, v);
                           return true;
                         },
                         expected};
  };
  const shell::Program program{
      "vantorik-curves",
      vantorik::detail::help_text,
      {
          shell::whole("--points", o.points, [](int n) { return n >= 2 && n <= vantorik::max_curve_points; },
                       points_expected.c_str()),
          shell::number("--water-table", o.water_table, [](double d) { return d >= 0; }, "a depth of 0 or more"),
          shell::number("--k0", o.k0, [](double k) { return k > 0; }, "a positive number"),
          strength("--strength", "strengths in kPa from 0, one a layer, separated by commas"),
          strength("--friction", "friction angles in degrees from 0 to below 90, one a layer, separated by commas"),
          strength("--cohesion", "cohesions in kPa from 0, one a layer, separated by commas"),
      }};
  return shell::main(program, argc, argv, [&] {
    vantorik::CurvesOutcome out = strengths.empty()
                                      ? vantorik::curves_folder(".", o)
                                      : vantorik::strength_curves_folder(".", o, vantorik::nonlinear_options(strengths));
    shell::Finished done{out.status, std::move(out.console), std::move(out.diagnostic), {}};
    done.results.add(vantorik::files::curves, out.curves_csv);
    return done;
  });
}
