// vantorik-eql: the strain-compatible layer properties of a site. Run in the
// site's folder: reads the three input files of vantorik and "curves.csv",
// iterates, and writes "layer_eq.csv", "eql.csv" and the converged site's
// "mode.csv" and "response.csv", as one set: all four new, or all four as
// they were.
#include "help/vantorik-eql.h"
#include "shell.h"
#include "vantorik/vantorik.h"

int main(int argc, char** argv) {
  vantorik::EqlOptions o;
  const vantorik::shell::Program program{
      "vantorik-eql",
      vantorik::detail::help_text,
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
