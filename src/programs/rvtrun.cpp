// vantorik-rvt as a whole, in memory: the site read and checked, the
// random-vibration analysis beside the pull-back, the console that compares
// the two, and the two files it leaves.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <numbers>

#include "core/design.h"
#include "methods/pullback/surface.h"
#include "methods/rvt/rvt.h"
#include "core/failure.h"
#include "input/plausible.h"
#include "input/reader.h"
#include "methods/rvt/rvtfile.h"
#include "output/table.h"
#include "vantorik/vantorik.h"

namespace vantorik {

using namespace detail;

namespace {

[[gnu::format(printf, 2, 3)]] void print(std::string& out, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n > 0) out.append(line, std::min(static_cast<std::size_t>(n), sizeof line - 1));
}

// A number of the comparison, spelled as the result files spell what is
// not finite.
void number(std::string& out, double x) {
  if (std::isfinite(x))
    print(out, " %13.6E", x);
  else
    print(out, " %13s", std::isnan(x) ? "NaN" : x > 0 ? "Infinity" : "-Infinity");
}

void compare(std::string& out, const char* what, double rvt, double pullback) {
  print(out, "%-28s", what);
  number(out, rvt);
  number(out, pullback);
  const double ratio = rvt / pullback;
  if (pullback > 0 && std::isfinite(ratio))
    print(out, " %9.2f\n", ratio);
  else
    print(out, " %9s\n", "-");
}

// What the console shows of the pull-back: its surface acceleration and its
// largest strain over the depths.
struct PullBack {
  double surface = 0;
  double strain = 0;
  // The site's warnings and the analysis's own (natural period, strain).
  std::vector<Warning> warnings;
};

// Depths the pull-back takes at a time: its results hold some ten numbers per
// depth, which for a long list would outweigh the whole rest of the run.
constexpr std::size_t depth_block = 1 << 16;

// The pull-back of the site, a block of depths at a time; one block for any
// ordinary list, which the pull-back then takes as vantorik does.
PullBack pullback(const Site& site) {
  Site part;
  part.layers = site.layers;
  part.scale = site.scale;
  part.input_row = site.input_row;
  part.spectrum = site.spectrum;
  PullBack p;
  p.warnings = sitekind(site);
  std::size_t from = 0;
  do {
    const std::size_t to = std::min(site.depths.size(), from + depth_block);
    part.depths.assign(site.depths.begin() + static_cast<std::ptrdiff_t>(from),
                       site.depths.begin() + static_cast<std::ptrdiff_t>(to));
    const Result r = analyse(part);
    // A block's own site warnings (its depths dropped) are the whole site's
    // already; the analysis's own are kept, each once.
    const std::vector<Warning> blocksite = sitekind(part);
    for (const Warning& w : r.warnings)
      if (std::find(blocksite.begin(), blocksite.end(), w) == blocksite.end() &&
          std::find(p.warnings.begin(), p.warnings.end(), w) == p.warnings.end())
        p.warnings.push_back(w);
    if (from == 0) {
      p.surface = surfaceacceleration(r);
      p.strain = largest(r.strain);
    } else {
      const double s = largest(r.strain);
      if (!std::isnan(p.strain) && !(s <= p.strain)) p.strain = s;
    }
    from = to;
  } while (from < site.depths.size());
  return p;
}

std::string console(const Site& site, const PullBack& pull, const RvtResult& r, const RvtOptions& o) {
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
  print(out, "complex modulus %s\n", modulus_name(o.modulus));
  print(out, "spectral match  %s\n", spectralmatch(r, site.spectrum.size()).c_str());
  print(out, "\n%-28s %13s %13s %9s\n", "", "RVT", "pull-back", "ratio");
  compare(out, "surface peak acceleration", r.surface_acceleration, pull.surface);
  compare(out, "largest shear strain", r.max_strain, pull.strain);
  print(out, "(RVT: absolute acceleration, all modes; pull-back: relative to the top of the base, first mode)\n");
  print(out, "(accelerations in S_AG.csv's units, its scale factor applied; strains as fractions)\n");
  return out;
}

// vantorik-rvt on a site read and checked. The rows of "rvt.csv" are written
// as the depths are analysed: the run keeps no column of them.
RvtOutcome analysed(const Site& site, const RvtOptions& options) {
  RvtOutcome out;
  try {
    // A spectrum the pull-back takes (with a warning) but no motion can be
    // fitted to fails the program's checks.
    if (const std::string fault = designfault(site); !fault.empty()) throw Error(exit_check, fault);
    const PullBack pull = pullback(site);
    std::string table = labels::rvt_header;
    table += "\r\n";
    table.reserve(table.size() + site.depths.size() * detail::tablerowsize(labels::rvt_columns));
    bool depthsfinite = true;
    const RvtResult r = detail::rvt(site, options, detail::fitmotion(site, options), true,
                                    [&](const detail::DepthPeaks& p) {
                                      detail::tablerow(table, {p.z, p.aabs, p.drel, p.strain, p.stress});
                                      if (!finite({}, {p.aabs, p.drel, p.strain, p.stress})) depthsfinite = false;
                                    });
    out.console = console(site, pull, r, options);
    // The site's warnings and both analyses' own, each once.
    std::vector<Warning> warnings = r.warnings;
    for (const Warning& w : pull.warnings)
      if (std::find(warnings.begin(), warnings.end(), w) == warnings.end()) warnings.push_back(w);
    for (const Warning& w : warnings) out.diagnostic += "warning: " + w.text + "\n";
    out.rvt_csv = std::move(table);
    out.rvt_spectra_csv = format_rvt_spectra_csv(r);
    // The files are written all the same: they show where the numbers fail.
    if (!depthsfinite || !finite(r)) {
      out.status = exit_nonfinite;
      out.diagnostic += asline(nonfinite());
    }
  } catch (...) {
    out = detail::stopped<RvtOutcome>();
  }
  return out;
}

}  // namespace

RvtOutcome rvt_texts(std::string_view layer_csv, std::string_view s_ag_csv, std::string_view depth_csv,
                     const RvtOptions& options) {
  Site site;
  try {
    site = parse_site(layer_csv, s_ag_csv, depth_csv);
  } catch (...) {
    return detail::stopped<RvtOutcome>();
  }
  return analysed(site, options);
}

RvtOutcome rvt_folder(const std::string& folder, const RvtOptions& options) {
  Site site;
  try {
    // The texts go once the site is read: a long depth list is not held twice.
    const char* names[3] = {files::layer, files::spectrum, files::depth};
    std::string texts[3];
    for (int i = 0; i < 3; ++i) texts[i] = readwhole(infolder(folder, names[i]));
    site = parse_site(texts[0], texts[1], texts[2]);
  } catch (...) {
    return detail::stopped<RvtOutcome>();
  }
  return analysed(site, options);
}

}  // namespace vantorik
