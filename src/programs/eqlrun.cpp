// vantorik-eql as a whole, in memory: the site and its curves read and
// checked, the iteration, and the four files it leaves. The result files of
// the converged site come from the program itself run on the written profile,
// so they are its own bytes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <numbers>
#include <stdexcept>

#include "core/design.h"
#include "iteration/eql.h"
#include "core/failure.h"
#include "input/reader.h"
#include "core/stop.h"
#include "programs/tsrun.h"
#include "vantorik/vantorik.h"

namespace vantorik {

using namespace detail;

using detail::asline;
using detail::stopped;

namespace {

// The iteration's warnings (the site's as given, and its own), then what the
// program (and the random-vibration analysis) said of the converged profile,
// less its warnings about the input files: those are the site's, told
// already for the files as given.
std::string diagnostics(const std::vector<std::string>& warnings, const std::string& run) {
  std::string out;
  // The strain of the files written, when it is too large, says what the
  // iteration's strain at the layers' middles would say again.
  const bool strain = run.find(": the largest peak shear strain") != std::string::npos;
  for (const std::string& w : warnings)
    if (!(strain && w.starts_with(std::string(files::eql) + ": the largest peak shear strain")))
      out += "warning: " + w + "\n";
  std::size_t pos = 0;
  while (pos < run.size()) {
    std::size_t end = run.find('\n', pos);
    if (end == std::string::npos) end = run.size();
    const std::string line = run.substr(pos, end - pos);
    pos = end + 1;
    bool input = false;
    for (const char* name : {files::layer, files::spectrum, files::depth})
      input = input || line.starts_with(std::string("warning: ") + name);
    if (!input && out.find(line + "\n") == std::string::npos) out += line + "\n";
  }
  return out;
}

std::string row(const char* what, double method, double pullback) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%-28s %13.6g %13.6g\n", what, method, pullback);
  return buf;
}

// Both methods on the strain-compatible profile the iteration's method
// converged to: its own surface acceleration and largest strain beside the
// pull-back's.
std::string comparison(const char* method, double surface, const std::vector<double>& strain, const Result& pull,
                       const char* note) {
  std::string out = "\nboth methods on the converged profile (layer_eq.csv):\n";
  char buf[128];
  std::snprintf(buf, sizeof buf, "%-28s %13s %13s\n", "", method, "pull-back");
  out += buf;
  // The pull-back's surface value: the first mode's shape is 1 there.
  const double w = 2 * std::numbers::pi * pull.frequency[0];
  out += row("surface peak acceleration", surface, (w * w) * pull.s_db[0] * pull.beta[0]);
  out += row("largest shear strain", largest(strain), largest(pull.strain));
  out += note;
  return out;
}

}  // namespace

EqlOutcome eql_texts(std::string_view layer_csv, std::string_view s_ag_csv, std::string_view depth_csv,
                     std::string_view curves_csv, const EqlOptions& options) {
  EqlOutcome out;
  try {
    const Site site = parse_site(layer_csv, s_ag_csv, depth_csv);
    const Curves curves = parse_curves(curves_csv, static_cast<int>(site.layers.size()) - 1);
    // The random-vibration motion is fitted once, to the input site, and
    // every pass and the files of the converged profile use it.
    std::shared_ptr<const detail::FittedMotion> fitted;
    std::shared_ptr<const Record> record;
    StrainMethod method = detail::pullbackstrains();
    if (options.method == EqlMethod::rvt) {
      // As vantorik-rvt: a spectrum no motion can be fitted to fails the checks.
      if (const std::string fault = designfault(site); !fault.empty()) throw Error(exit_check, fault);
      fitted = std::make_shared<const detail::FittedMotion>(detail::fitmotion(site, options.rvt));
      method = detail::rvtstrains(options.rvt, fitted);
    } else if (options.method == EqlMethod::timeseries) {
      if (!options.motion) throw UsageError("vantorik-eql: the timeseries method needs a record");
      record = std::make_shared<const Record>(*options.motion);
      method = detail::timeseriesstrains(options.timeseries, record);
    }
    const EqlResult result = iterate(site, curves, options, method);
    out.console = "profile: " + std::string(files::layer) + "\n";
    if (record) out.console += record_console(*record);
    out.console += eql_console(result, options);
    std::optional<RvtResult> last;
    if (fitted) {
      last = detail::rvt(result.converged, options.rvt, *fitted);
      out.console += comparison("RVT", last->surface_acceleration, last->strain, analyse(result.converged),
                                "(RVT: absolute acceleration, all modes; pull-back: relative to the top of the base, "
                                "first mode)\n");
    }

    std::string profile = layer_text(result.converged);
    // The time-series files of the converged profile: vantorik-timeseries's
    // own, run on the profile as written.
    TimeseriesOutcome recorded;
    std::vector<std::string> recordwarnings;
    if (record) {
      const TimeseriesResult r = detail::timeseriesfiles(detail::timeseriessite(profile, s_ag_csv, depth_csv),
                                                         *record, options.timeseries, recorded);
      out.console += comparison("time series", r.surface_peak, r.strain, analyse(result.converged),
                                "(time series: absolute acceleration, the record; pull-back: relative to the top of "
                                "the base, first mode)\n");
      recordwarnings = r.warnings;
    }
    RunOutcome run = run_texts(profile, s_ag_csv, depth_csv);
    if (!run.mode_csv || !run.response_csv) {
      out.status = run.status;
      out.diagnostic = std::string(files::layer_eq) + ": " + asline(run.diagnostic);
      return out;
    }
    out.layer_eq_csv = std::move(profile);
    out.eql_csv = eql_table(result);
    out.mode_csv = std::move(run.mode_csv);
    out.response_csv = std::move(run.response_csv);
    out.status = run.status != exit_done ? run.status : result.converged_flag ? exit_done : exit_unconverged;
    // What the program and, for method rvt, the random-vibration analysis
    // said of the converged profile's results.
    std::string said = run.diagnostic;
    if (last)
      for (const std::string& w : last->warnings) said += "warning: " + w + "\n";
    for (const std::string& w : recordwarnings) said += "warning: " + w + "\n";
    out.diagnostic = diagnostics(result.warnings, said);
    if (last) {
      out.rvt_csv = format_rvt_csv(*last);
      out.rvt_spectra_csv = format_rvt_spectra_csv(*last);
      if (!finite(*last) && out.status == exit_done) {
        out.status = exit_nonfinite;
        out.diagnostic += asline(nonfinite("random-vibration"));
      }
    }
    if (record) {
      out.ts_csv = std::move(recorded.ts_csv);
      out.ts_spectra_csv = std::move(recorded.ts_spectra_csv);
      out.ts_transfer_csv = std::move(recorded.ts_transfer_csv);
      out.ts_surface_csv = std::move(recorded.ts_surface_csv);
      if (recorded.status != exit_done && out.status == exit_done) {
        out.status = recorded.status;
        out.diagnostic += asline(nonfinite("time-series"));
      }
    }
  } catch (...) {
    out = stopped<EqlOutcome>();
  }
  return out;
}

EqlOutcome eql_folder(const std::string& folder, const EqlOptions& options) {
  const char* names[4] = {files::layer, files::spectrum, files::depth, files::curves};
  std::string texts[4];
  try {
    for (int i = 0; i < 4; ++i)
      texts[i] = readwhole(infolder(folder, names[i]));
  } catch (...) {
    return stopped<EqlOutcome>();
  }
  return eql_texts(texts[0], texts[1], texts[2], texts[3], options);
}

EqlOutcome eql_folder(const std::string& folder, const std::string& motion, const MotionOptions& motion_options,
                      EqlOptions options) {
  try {
    options.motion = read_motion(motion, motion_options);
  } catch (...) {
    return stopped<EqlOutcome>();
  }
  return eql_folder(folder, options);
}

}  // namespace vantorik
