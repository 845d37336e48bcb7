// The random-vibration analysis as a method of the registry: its motion
// fitted once to the site it is prepared for, then every analysis (each pass
// of an iteration, the converged site) under that motion.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "core/design.h"
#include "core/failure.h"
#include "methods/method.h"
#include "methods/rvt/rvt.h"
#include "methods/rvt/rvtfile.h"

namespace vantorik::detail {

namespace {

std::string fixed(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

Response response(const std::string& method, const RvtResult& r) {
  return peaks_of(method, r, r.surface_acceleration);
}

class RandomVibration final : public Method {
 public:
  RandomVibration(std::string name, const MethodOptions& options) : Method(std::move(name)), options_(options.rvt) {}

  // As vantorik-rvt: a spectrum no motion can be fitted to fails the checks.
  std::string fault(const Site& site) const override { return designfault(site); }

  void checkoptions() const override { rvtduration(options_); }

  // A motion fitted before to the same design spectrum, duration, peak factor
  // and grid is taken as it is: a study's realisations share it.
  void prepare(const Site& site) override { fitted_ = sharedfit(site, options_); }

  Response run(const Site& site, bool spectra) override {
    if (!fitted_) prepare(site);
    return response(name(), analysis(site, spectra));
  }

  void pass(const Site& probe, EqlPass& pass) override {
    if (!fitted_) prepare(probe);
    // The pull-back too: the console follows its natural period.
    if (!strainsonly()) pass.result = analyse(probe);
    pass.rvt = analysis(probe, false, strainsonly());
    pass.response = response(name(), *pass.rvt);
  }

  Modulus modulus() const override { return options_.modulus; }

  std::string iterationlines(const EqlResult& result) const override {
    if (result.passes.empty() || !result.passes.front().rvt) return {};
    const RvtResult& r = *result.passes.front().rvt;
    // A duration of a point source says so, as vantorik-rvt's console does.
    const std::string source = options_.magnitude && options_.distance
                                   ? " (point source of magnitude " + fixed("%g", *options_.magnitude) + " at " +
                                         fixed("%g", *options_.distance) + " km)"
                                   : "";
    return "strains of the random-vibration analysis: duration " + fixed("%.2f", r.duration) + " s" + source +
           ", peak factor " + r.peak_factor + ", complex modulus " + modulus_name(options_.modulus) + "\n" +
           "spectral match " + spectralmatch(r, result.passes.front().site.spectrum.size()) +
           ", fitted once before pass 1\n";
  }

  std::string surfacelabel() const override { return " (RVT, absolute)"; }

  void iterationnotes(const EqlResult& r, std::vector<Warning>& notes) const override {
    // A pass on a column without damping: the first, on the site as given,
    // unless a curve gives a layer some.
    for (const EqlPass& p : r.passes)
      if (p.rvt) addnote(notes, WarningKind::site, dampingnote(p.site));
    // The motion every pass shares, fitted once.
    if (!r.passes.empty() && r.passes.front().rvt)
      addnote(notes, WarningKind::motion, misfitnote(r.passes.front().rvt->misfit));
  }

  std::optional<ConvergedFiles> converged(const Site& site) override {
    if (!fitted_) prepare(site);
    const RvtResult last = analysis(site, true);
    ConvergedFiles out;
    out.label = "RVT";
    out.surface = last.surface_acceleration;
    out.strain = last.strain;
    out.note = "(RVT: absolute acceleration, all modes; pull-back: relative to the top of the base, first mode)\n";
    out.files.emplace_back(files::rvt, format_rvt_csv(last));
    out.files.emplace_back(files::rvt_spectra, format_rvt_spectra_csv(last));
    out.warnings = last.warnings;
    out.finite = finite(last);
    out.nonfinite = asline(nonfinite("random-vibration"));
    return out;
  }

 private:
  // The analysis under the fitted motion, its buffers those of this thread's
  // earlier analyses: an iteration's passes and a study's realisations take
  // no fresh pages from the system. Buffers grown beyond 32 MB (a column of
  // hundreds of layers) are given back after the analysis.
  RvtResult analysis(const Site& site, bool spectra, bool strainsonly = false) {
    thread_local RvtWork work;
    struct Trim {
      RvtWork& w;
      ~Trim() {
        const std::size_t bytes = 16 * (w.a.capacity() + w.b.capacity() + w.hplus.capacity() + w.hminus.capacity());
        if (bytes > (std::size_t{32} << 20)) w = RvtWork{};
      }
    } trim{work};
    return rvt(site, options_, *fitted_, spectra, {}, &work, strainsonly);
  }

  RvtOptions options_;
  std::shared_ptr<const FittedMotion> fitted_;
};

}  // namespace

std::unique_ptr<Method> rvtmethod(std::string name, const MethodOptions& options) {
  return std::make_unique<RandomVibration>(std::move(name), options);
}

}  // namespace vantorik::detail
