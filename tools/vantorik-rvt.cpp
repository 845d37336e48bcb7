// vantorik-rvt: the random-vibration analysis of a site beside the pull-back.
//
// Run in a site's folder, like vantorik. It reads the same three files, runs
// both analyses, prints the surface peak acceleration and the largest strain
// of each with their ratio, and writes "rvt.csv" and "rvt_spectra.csv". Each
// file goes to a temporary name beside it, created exclusively, and replaces
// it in one rename: it appears complete or not at all.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <numbers>
#include <string>
#include <string_view>

#include "output/replace.h"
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
    "unreadable or malformed, or a result file that cannot be written; 3 an input\n"
    "check failed (its message is printed); 4 results that are not finite.\n";

struct Usage {
  std::string message;
};

[[noreturn]] void usage(const std::string& message) { throw Usage{message}; }

double number(std::string_view flag, const char* text) {
  double v;
  const std::size_t n = std::strlen(text);
  char* end = nullptr;
  errno = 0;
  v = std::strtod(text, &end);
  if (n == 0 || end != text + n || errno == ERANGE || !std::isfinite(v))
    usage(std::string(flag) + ": '" + text + "' is not a number");
  return v;
}

RvtOptions options(int argc, char** argv, bool& help) {
  RvtOptions o;
  bool duration = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (flag == "--help" || flag == "-h") {
      help = true;
      return o;
    }
    if (flag != "--duration" && flag != "--magnitude" && flag != "--distance" && flag != "--peak-factor")
      usage("unknown argument '" + std::string(flag) + "'");
    if (i + 1 >= argc) usage(std::string(flag) + " needs a value");
    const char* value = argv[++i];
    if (flag == "--duration") {
      o.duration = number(flag, value);
      if (!(o.duration > 0)) usage("--duration: the duration must be above 0 s");
      duration = true;
    } else if (flag == "--magnitude") {
      o.magnitude = number(flag, value);
    } else if (flag == "--distance") {
      o.distance = number(flag, value);
      if (*o.distance < 0) usage("--distance: the distance must be 0 km or more");
    } else if (std::string_view(value) == "vanmarcke") {
      o.peak_factor = PeakFactor::vanmarcke;
    } else if (std::string_view(value) == "clh") {
      o.peak_factor = PeakFactor::clh;
    } else {
      usage(std::string("--peak-factor: '") + value + "' is not vanmarcke or clh");
    }
  }
  if (o.magnitude.has_value() != o.distance.has_value()) usage("--magnitude and --distance go together");
  if (duration && o.magnitude) usage("give --duration or --magnitude with --distance, not both");
  return o;
}

bool finite(const RvtResult& r) {
  for (const auto* v : {&r.aabs, &r.drel, &r.strain, &r.stress, &r.input, &r.basetop, &r.surface})
    if (!std::all_of(v->begin(), v->end(), [](double x) { return std::isfinite(x); })) return false;
  return std::isfinite(r.surface_acceleration) && std::isfinite(r.misfit);
}

void compare(const char* what, double rvt, double pullback) {
  std::printf("%-28s %13.6E %13.6E", what, rvt, pullback);
  if (pullback > 0)
    std::printf(" %9.2f\n", rvt / pullback);
  else
    std::printf(" %9s\n", "-");
}

int run(const RvtOptions& o) {
  const Site site = read_site(".");
  const Result pull = analyse(site);
  const RvtResult r = rvt(site, o);

  std::printf("vantorik-rvt: random-vibration analysis beside the pull-back\n");
  if (o.magnitude) {
    std::printf("duration        %.2f s (point source of magnitude %g at %g km: %.2f s at the source + 0.05 s/km)\n",
                r.duration, *o.magnitude, *o.distance, r.duration - 0.05 * *o.distance);
  } else {
    std::printf("duration        %.2f s\n", r.duration);
  }
  std::printf("peak factor     %s\n", o.peak_factor == PeakFactor::clh
                                         ? "Cartwright and Longuet-Higgins (1956)"
                                         : "Vanmarcke (1975)");
  std::printf("spectral match  %.2f %% rms over the %zu design periods, at most %.2f %% (at %g s), after %d corrections\n",
              100 * r.misfit, site.spectrum.size(), 100 * r.misfit_max, r.misfit_period, r.corrections);
  std::printf("\n%-28s %13s %13s %9s\n", "", "RVT", "pull-back", "ratio");
  // The pull-back's surface value: the first mode's shape is 1 there.
  const double w = 2 * std::numbers::pi * pull.frequency[0];
  compare("surface peak acceleration", r.surface_acceleration, (w * w) * pull.s_db[0] * pull.beta[0]);
  double strain = 0;
  for (double g : pull.strain)
    if (g > strain) strain = g;
  compare("largest shear strain", r.max_strain, strain);
  std::printf("(RVT: absolute acceleration, all modes; pull-back: relative to the top of the base, first mode)\n");
  std::fflush(stdout);

  if (r.misfit > 0.05)
    std::fprintf(stderr, "vantorik-rvt: warning: the motion matches the design spectrum only within %.1f %% rms\n",
                 100 * r.misfit);
  replacefile(files::rvt, format_rvt_csv(r));
  replacefile(files::rvt_spectra, format_rvt_spectra_csv(r));
  if (!finite(r)) {
    std::fprintf(stderr, "vantorik-rvt: the results hold numbers that are not finite\n");
    return exit_nonfinite;
  }
  return exit_done;
}

}  // namespace

int main(int argc, char** argv) {
  RvtOptions o;
  try {
    bool help = false;
    o = options(argc, argv, help);
    if (help) {
      std::fputs(help_text, stdout);
      return exit_done;
    }
  } catch (const Usage& u) {
    std::fprintf(stderr, "vantorik-rvt: %s (see vantorik-rvt --help)\n", u.message.c_str());
    return exit_runtime;
  }
  try {
    return run(o);
  } catch (const CheckFailed& c) {
    std::fputs(c.text.c_str(), stdout);
    return c.status;
  } catch (const Error& e) {
    std::fprintf(stderr, "vantorik-rvt: %s\n", e.what());
    return e.status;
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "vantorik-rvt: %s\n", e.what());
    return exit_check;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "vantorik-rvt: out of memory\n");
    return exit_memory;
  }
}
