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

#include "help/vantorik-rvt.h"
#include "output/replace.h"
#include "vantorik/vantorik.h"

namespace {

using namespace vantorik;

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
  std::printf("spectral match  %.2f %% rms over the %zu design periods after %d corrections\n", 100 * r.misfit,
              site.spectrum.size(), r.corrections);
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
      std::fputs(detail::help_text, stdout);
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
