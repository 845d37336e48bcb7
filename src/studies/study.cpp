// One realisation of a study: the randomised site made, the method run on
// it, and its peaks and spectra taken at the study's fixed depths and
// periods, so that realisations of different layering line up. A failure is
// the realisation's outcome, never an exception: a study counts it.
#include <cmath>
#include <limits>
#include <memory>

#include "core/failure.h"
#include "iteration/eql.h"
#include "methods/method.h"
#include "vantorik/vantorik.h"

namespace vantorik {

using namespace detail;

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The values at the requested depths: the analyses keep the depths inside
// the column, in their order; a depth below the base of this realisation
// has no value.
std::vector<double> atdepths(const std::vector<double>& wanted, const std::vector<double>& kept,
                             const std::vector<double>& values) {
  std::vector<double> out(wanted.size(), nan);
  std::size_t j = 0;
  for (std::size_t i = 0; i < wanted.size() && j < kept.size(); ++i)
    if (kept[j] == wanted[i]) out[i] = values[j++];
  return out;
}

void fromresponse(StudyRow& row, const Site& site, const Response& r) {
  if (!finite({&r.acceleration, &r.strain, &r.stress, &r.spectra.surface})) throw Error(exit_nonfinite, nonfinite());
  row.acceleration = atdepths(site.depths, r.depth, r.acceleration);
  row.strain = atdepths(site.depths, r.depth, r.strain);
  row.stress = atdepths(site.depths, r.depth, r.stress);
  // The surface spectrum of a method that gives spectra, beside the design.
  if (r.spectra.design.empty()) return;
  row.period = r.spectra.period;
  row.surface = r.spectra.surface;
  row.ratio.resize(r.spectra.surface.size());
  for (std::size_t i = 0; i < r.spectra.surface.size(); ++i) row.ratio[i] = r.spectra.surface[i] / r.spectra.design[i];
}

void texts(StudyRow& row, const std::vector<Warning>& warnings) {
  for (const Warning& w : warnings) row.warnings.push_back(w.text);
}

void notconverged(StudyRow& row, const EqlResult& e) {
  row.converged = e.converged_flag;
  row.passes = static_cast<int>(e.passes.size());
  if (!e.converged_flag)
    row.message = "not converged in " + std::to_string(row.passes) + " passes (largest change " +
                  std::to_string(e.passes.back().change) + ")";
}

}  // namespace

void check_study_options(const StudyOptions& options) {
  if (options.iterated) {
    checkeqloptions(options.eql);
    checkiterated(options.strains.empty() ? options.method : options.strains);
  }
  // Each step's method checks its own options, under the study's.
  MethodOptions own;
  own.rvt = options.rvt;
  makemethod(options.method, own)->checkoptions();
  if (options.iterated && !options.strains.empty()) makemethod(options.strains, own)->checkoptions();
}

StudyRow study_realisation(const Site& site, const Curves& curves, const Variation& variation, std::uint64_t seed,
                           std::uint64_t index, const StudyOptions& options) {
  StudyRow row;
  try {
    const Realisation real = realise(site, curves, variation, seed, index);
    row.base_depth = real.site.layers.back().top;
    row.layers = static_cast<int>(real.site.layers.size()) - 1;
    // The method, and the iteration's when it follows another's strains; the
    // random-vibration options are the study's for every step.
    EqlOptions eql = options.eql;
    eql.rvt = options.rvt;
    eql.motion = options.motion;
    eql.timeseries = options.timeseries;
    // The method whose strains an iterated realisation follows, refused as
    // the study's check refuses it where that check was not made.
    if (options.iterated) checkiterated(options.strains.empty() ? options.method : options.strains);
    const std::unique_ptr<Method> method = makemethod(options.method, eql);
    // A realisation keeps of its passes the strains and the changes alone.
    method->strainsonly(true);
    if (!options.iterated) {
      method->prepare(real.site);
      const Response r = method->run(real.site, true);
      fromresponse(row, real.site, r);
      texts(row, r.warnings);
    } else if (options.strains.empty() || options.strains == options.method) {
      // One preparation (the fit of the motion), on the realisation as
      // given, for every pass and for the converged site, as vantorik-eql.
      eql.method = options.method;
      method->prepare(real.site);
      const EqlResult e = detail::iterate(real.site, real.curves, eql, *method);
      notconverged(row, e);
      fromresponse(row, real.site, method->run(e.converged, true));
      texts(row, e.warnings);
    } else {
      eql.method = options.strains;
      const std::unique_ptr<Method> strains = makemethod(eql.method, eql);
      strains->strainsonly(true);
      strains->prepare(real.site);
      const EqlResult e = detail::iterate(real.site, real.curves, eql, *strains);
      notconverged(row, e);
      method->prepare(e.converged);
      fromresponse(row, real.site, method->run(e.converged, true));
      texts(row, e.warnings);
    }
  } catch (...) {
    passinterrupt(std::current_exception());  // the caller's, not the realisation's
    const Failure f = failure(std::current_exception());
    row.status = f.status;
    // A failed check's lines, or the diagnostic.
    row.message = f.console.empty() ? f.diagnostic : f.console;
    while (!row.message.empty() && row.message.back() == '\n') row.message.pop_back();
  }
  if (row.status != 0) {
    row.converged = false;
    row.acceleration.assign(site.depths.size(), nan);
    row.strain.assign(site.depths.size(), nan);
    row.stress.assign(site.depths.size(), nan);
    row.surface.assign(row.period.size(), nan);
    row.ratio.assign(row.period.size(), nan);
  }
  return row;
}

}  // namespace vantorik
