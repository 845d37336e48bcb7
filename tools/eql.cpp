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
