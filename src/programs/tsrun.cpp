// vantorik-timeseries as a whole, in memory: the site read and checked, the
// record, the analysis, and the four files it leaves.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <new>
#include <stdexcept>

#include "core/failure.h"
#include "input/motion.h"
#include "input/reader.h"
#include "core/stop.h"
#include "programs/tsrun.h"
#include "methods/method.h"
#include "methods/timeseries/timeseries.h"
#include "vantorik/vantorik.h"

namespace vantorik {

using namespace detail;

namespace {

std::string where(int row, int rows) {
  if (row == 0) return "within the column at the top of the base";
  return "at the outcrop of row " + std::to_string(row) + (row == rows ? " (the base)" : "");
}

// The bytes of a folder's layer.csv, S_AG.csv (none where the folder has
// no design spectrum) and depth.csv, into texts[0..2].
void sitefiles(const std::string& folder, std::string* texts) {
  texts[0] = readwhole(infolder(folder, files::layer));
  const std::string sag = infolder(folder, files::spectrum);
  std::error_code ec;
  if (std::filesystem::exists(sag, ec)) texts[1] = readwhole(sag);
  texts[2] = readwhole(infolder(folder, files::depth));
}

}  // namespace

std::string timeseries_console(const Record& record, const TimeseriesResult& r) {
  std::string out = "vantorik-timeseries: linear analysis of a recorded motion\n";
  out += record_console(record);
  out += "input           " + where(r.input_row, r.base_row) + "\n";
  char buf[512];  // room for any step and window, however absurd
  std::snprintf(buf, sizeof buf, "window          %zu samples (%.2f s: the record and the column's response dying out)\n",
                r.window, static_cast<double>(r.window) * r.dt);
  out += buf;
  out += "\n";
  const double in = record.peak;
  const char* unit = accelerationunit(true, record.in_g);
  std::snprintf(buf, sizeof buf, "%-28s %13.6E%s\n", "input peak acceleration", in, unit);
  out += buf;
  std::snprintf(buf, sizeof buf, "%-28s %13.6E%s", "surface peak acceleration", r.surface_peak, unit);
  out += buf;
  if (in > 0) {
    std::snprintf(buf, sizeof buf, "  (%.2f times the input)", r.surface_peak / in);
    out += buf;
  }
  out += "\n";
  std::snprintf(buf, sizeof buf, "%-28s %13.6E (a fraction)\n", "largest shear strain", r.max_strain);
  out += buf;
  return out;
}

namespace detail {

TimeseriesResult timeseriesfiles(const Site& site, const Record& record, const TimeseriesOptions& options,
                                 TimeseriesOutcome& out) {
  TimeseriesResult r = timeseries(site, record, options);
  out.console = timeseries_console(record, r);
  for (const Warning& w : r.warnings) out.diagnostic += "warning: " + w.text + "\n";
  out.ts_csv = format_ts_csv(r);
  out.ts_spectra_csv = format_ts_spectra_csv(r);
  out.ts_transfer_csv = format_ts_transfer_csv(r);
  out.ts_surface_csv = format_ts_surface_csv(r);
  if (!finite(r)) {
    out.status = exit_nonfinite;
    out.diagnostic += asline(nonfinite());
  }
  return r;
}

}  // namespace detail

TimeseriesOutcome timeseries_texts(std::string_view layer_csv, std::string_view s_ag_csv, std::string_view depth_csv,
                                   const Record& record, const TimeseriesOptions& options) {
  TimeseriesOutcome out;
  try {
    detail::timeseriesfiles(detail::timeseriessite(layer_csv, s_ag_csv, depth_csv), record, options, out);
  } catch (...) {
    out = detail::stopped<TimeseriesOutcome>();
  }
  return out;
}

TimeseriesOutcome timeseries_folder(const std::string& folder, const std::string& motion,
                                    const MotionOptions& motion_options, const TimeseriesOptions& options) {
  std::string texts[3];
  Record record;
  try {
    sitefiles(folder, texts);
    record = read_motion(motion, motion_options);
  } catch (...) {
    return detail::stopped<TimeseriesOutcome>();
  }
  return timeseries_texts(texts[0], texts[1], texts[2], record, options);
}

MethodOutcome method_texts(std::string_view method, std::string_view layer_csv, std::string_view s_ag_csv,
                           std::string_view depth_csv, std::string_view curves_csv, const MethodOptions& options) {
  MethodOutcome out;
  try {
    const Site site = detail::timeseriessite(layer_csv, s_ag_csv, depth_csv);
    const std::unique_ptr<Method> m = makemethod(method, options);
    if (method_takes(method, "--curves"))
      m->curves(parse_curves(curves_csv, static_cast<int>(site.layers.size()) - 1));
    m->prepare(site);
    std::optional<OwnRun> run = m->ownrun(site);
    if (!run) throw UsageError("vantorik: the method '" + std::string(method) + "' has no run of its own");
    out.console = std::move(run->console);
    for (const Warning& w : run->warnings) out.diagnostic += "warning: " + w.text + "\n";
    out.files = std::move(run->files);
    out.peaks = std::move(run->peaks);
    out.spectra = std::move(run->spectra);
    if (!run->finite) {
      out.status = exit_nonfinite;
      out.diagnostic += asline(nonfinite());
    }
  } catch (...) {
    out = detail::stopped<MethodOutcome>();
  }
  return out;
}

MethodOutcome method_folder(std::string_view method, const std::string& folder, const std::string& motion,
                            const MotionOptions& motion_options, const MethodOptions& options,
                            const std::optional<std::string>& curves) {
  std::string texts[4];
  MethodOptions o = options;
  try {
    sitefiles(folder, texts);
    if (method_takes(method, "--curves")) {
      const std::string name = curves.value_or(files::curves);
      texts[3] = readwhole(!name.empty() && name.front() == '/' ? name : infolder(folder, name.c_str()));
    }
    o.motion = read_motion(motion, motion_options);
  } catch (...) {
    return detail::stopped<MethodOutcome>();
  }
  return method_texts(method, texts[0], texts[1], texts[2], texts[3], o);
}

}  // namespace vantorik
