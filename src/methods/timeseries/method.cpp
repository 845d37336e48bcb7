// A recorded motion as a method of the registry: the record applied as the
// options say, its transform and the analysis's buffers kept from one pass of
// an iteration to the next.
#include <cmath>
#include <memory>

#include "core/failure.h"
#include "methods/method.h"
#include "methods/timeseries/timeseries.h"

namespace vantorik::detail {

namespace {

// The Response of a result; a pass's (peaks alone) leaves the histories to
// the pass's own result rather than copy them every pass.
Response response(const std::string& method, const TimeseriesResult& r, bool histories = true) {
  Response out = peaks_of(method, r, r.surface_peak);
  if (histories) {
    out.time = r.time;
    out.surface_history = r.surface_acceleration;
  }
  return out;
}

// vantorik-timeseries's files of a result, in the order it writes them.
std::vector<std::pair<std::string, std::string>> tsfiles(const TimeseriesResult& r) {
  return {{files::ts, format_ts_csv(r)},
          {files::ts_spectra, format_ts_spectra_csv(r)},
          {files::ts_transfer, format_ts_transfer_csv(r)},
          {files::ts_surface, format_ts_surface_csv(r)}};
}

class Recorded final : public Method {
 public:
  Recorded(std::string name, const MethodOptions& options)
      : Method(std::move(name)), options_(options.timeseries), motion_(&options.motion) {}

  void prepare(const Site&) override {
    if (record_) return;
    if (!*motion_) throw UsageError("vantorik: the method '" + name() + "' needs a record");
    record_ = std::make_shared<const Record>(**motion_);
  }

  Response run(const Site& site, bool spectra) override {
    prepare(site);
    TimeseriesOptions o = options_;
    o.spectra = spectra;
    return response(name(), timeseries(site, *record_, o));
  }

  void pass(const Site& probe, EqlPass& pass) override {
    prepare(probe);
    TimeseriesOptions peaks = options_;
    peaks.spectra = false;
    peaks.motions = false;
    // The pull-back too: the console follows its natural period.
    pass.result = analyse(probe);
    // The passes share the record's transform and the buffers of the analysis.
    pass.timeseries = timeseries(probe, *record_, peaks, work_);
    pass.response = response(name(), *pass.timeseries, false);
  }

  Modulus modulus() const override { return options_.modulus; }

  StrainDriver driver() const override { return StrainDriver::record; }

  std::string iterationlines(const EqlResult& result) const override {
    if (result.passes.empty() || !result.passes.front().timeseries) return {};
    const TimeseriesResult& r = *result.passes.front().timeseries;
    return "strains of the recorded motion: applied " +
           (r.input_row == 0 ? std::string("within the column at the top of the base")
                             : "at the outcrop of row " + std::to_string(r.input_row)) +
           ", complex modulus " + modulus_name(options_.modulus) + "\n";
  }

  std::string surfacelabel() const override { return " (time series, absolute)"; }

  std::string programlines() const override { return record_ ? record_console(*record_) : std::string(); }

  std::optional<ConvergedFiles> converged(const Site& site) override {
    prepare(site);
    // vantorik-timeseries's own analysis and files.
    const TimeseriesResult r = timeseries(site, *record_, options_);
    ConvergedFiles out;
    out.label = "time series";
    out.surface = r.surface_peak;
    out.strain = r.strain;
    out.note = "(time series: absolute acceleration, the record; pull-back: relative to the top of the base, first "
               "mode)\n";
    out.files = tsfiles(r);
    out.warnings = r.warnings;
    out.finite = finite(r);
    out.nonfinite = asline(nonfinite("time-series"));
    return out;
  }

  std::optional<OwnRun> ownrun(const Site& site) override {
    prepare(site);
    // vantorik-timeseries's own run, as without --method.
    const TimeseriesResult r = timeseries(site, *record_, options_);
    OwnRun out;
    out.console = timeseries_console(*record_, r);
    out.files = tsfiles(r);
    out.warnings = r.warnings;
    out.finite = finite(r);
    out.peaks = files::ts;
    out.spectra = files::ts_spectra;
    return out;
  }

 private:
  TimeseriesOptions options_;
  const std::optional<Record>* motion_;
  std::shared_ptr<const Record> record_;
  TimeseriesWork work_;
};

}  // namespace

std::unique_ptr<Method> timeseriesmethod(std::string name, const MethodOptions& options) {
  return std::make_unique<Recorded>(std::move(name), options);
}

}  // namespace vantorik::detail
