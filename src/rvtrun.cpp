// vantorik-rvt as a whole, in memory: the site read and checked, the
// random-vibration analysis beside the pull-back, the console that compares
// the two, and the two files it leaves.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <numbers>

#include "failure.h"
#include "input/reader.h"
#include "vantorik/vantorik.h"

namespace vantorik {

using namespace detail;

namespace {

// A motion that matches the design spectrum less closely than this is told
// of: its peaks then answer to another spectrum than the one given.
constexpr double misfit_warning = 0.05;

[[gnu::format(printf, 2, 3)]] void print(std::string& out, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n > 0) out.append(line, std::min(static_cast<std::size_t>(n), sizeof line - 1));
}

void compare(std::string& out, const char* what, double rvt, double pullback) {
  print(out, "%-28s %13.6E %13.6E", what, rvt, pullback);
  if (pullback > 0)
    print(out, " %9.2f\n", rvt / pullback);
  else
    print(out, " %9s\n", "-");
}

std::string console(const Site& site, const Result& pull, const RvtResult& r, const RvtOptions& o) {
  std::string out;
  print(out, "vantorik-rvt: random-vibration analysis beside the pull-back\n");
  print(out, "profile         %s\n", files::layer);
  if (o.magnitude) {
    print(out, "duration        %.2f s (point source of magnitude %g at %g km: %.2f s at the source + 0.05 s/km)\n",
          r.duration, *o.magnitude, *o.distance, r.duration - 0.05 * *o.distance);
  } else {
    print(out, "duration        %.2f s\n", r.duration);
  }
  print(out, "peak factor     %s\n",
        o.peak_factor == PeakFactor::clh ? "Cartwright and Longuet-Higgins (1956)" : "Vanmarcke (1975)");
  print(out, "spectral match  %.2f %% rms over the %zu design periods, at most %.2f %% (at %g s), after %d corrections\n",
        100 * r.misfit, site.spectrum.size(), 100 * r.misfit_max, r.misfit_period, r.corrections);
  print(out, "\n%-28s %13s %13s %9s\n", "", "RVT", "pull-back", "ratio");
  // The pull-back's surface value: the first mode's shape is 1 there.
  const double w = 2 * std::numbers::pi * pull.frequency[0];
  compare(out, "surface peak acceleration", r.surface_acceleration, (w * w) * pull.s_db[0] * pull.beta[0]);
  double strain = 0;
  for (double g : pull.strain)
    if (g > strain) strain = g;
  compare(out, "largest shear strain", r.max_strain, strain);
  print(out, "(RVT: absolute acceleration, all modes; pull-back: relative to the top of the base, first mode)\n");
  return out;
}

bool finite(const RvtResult& r) {
  for (const auto* v : {&r.aabs, &r.drel, &r.strain, &r.stress, &r.input, &r.basetop, &r.surface})
    if (!std::all_of(v->begin(), v->end(), [](double x) { return std::isfinite(x); })) return false;
  return std::isfinite(r.surface_acceleration) && std::isfinite(r.misfit);
}

}  // namespace

RvtOutcome rvt_texts(std::string_view layer_csv, std::string_view s_ag_csv, std::string_view depth_csv,
                     const RvtOptions& options) {
  RvtOutcome out;
  try {
    const Site site = parse_site(layer_csv, s_ag_csv, depth_csv);
    const Result pull = analyse(site);
    const RvtResult r = rvt(site, options);
    out.console = console(site, pull, r, options);
    // The site's warnings and both analyses' own, each once.
    std::vector<std::string> warnings = r.warnings;
    for (const std::string& w : pull.warnings)
      if (std::find(warnings.begin(), warnings.end(), w) == warnings.end()) warnings.push_back(w);
    for (const std::string& w : warnings) out.diagnostic += "warning: " + w + "\n";
    if (r.misfit > misfit_warning) {
      char line[160];
      std::snprintf(line, sizeof line, "warning: the motion matches the design spectrum only within %.1f %% rms\n",
                    100 * r.misfit);
      out.diagnostic += line;
    }
    out.rvt_csv = format_rvt_csv(r);
    out.rvt_spectra_csv = format_rvt_spectra_csv(r);
    // The files are written all the same: they show where the numbers fail.
    if (!finite(r)) {
      out.status = exit_nonfinite;
      out.diagnostic += "the results hold numbers that are not finite\n";
    }
  } catch (...) {
    out = detail::stopped<RvtOutcome>();
  }
  return out;
}

RvtOutcome rvt_folder(const std::string& folder, const RvtOptions& options) {
  const char* names[3] = {files::layer, files::spectrum, files::depth};
  std::string texts[3];
  try {
    for (int i = 0; i < 3; ++i) texts[i] = readwhole(infolder(folder, names[i]));
  } catch (...) {
    return detail::stopped<RvtOutcome>();
  }
  return rvt_texts(texts[0], texts[1], texts[2], options);
}

}  // namespace vantorik
