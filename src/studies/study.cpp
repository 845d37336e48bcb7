// One realisation of a study: the randomised site made, the method run on
// it, and its peaks and spectra taken at the study's fixed depths and
// periods, so that realisations of different layering line up. A failure is
// the realisation's outcome, never an exception: a study counts it.
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

#include "input/plausible.h"
#include "iteration/eql.h"
#include "methods/rvt/rvt.h"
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

// A realisation whose numbers are not all finite has no results to count:
// a NaN damping, say, gives NaN everywhere, which the statistics would
// take for a depth without a value.
void finite(const char* what, const std::vector<double>& values, const std::vector<double>& at, const char* unit) {
  for (std::size_t i = 0; i < values.size(); ++i)
    if (!std::isfinite(values[i]))
      throw Error(exit_nonfinite, std::string("the results hold numbers that are not finite: the ") + what + " at " +
                                      unit + " " + shortest(at[i]) + " is " + shortest(values[i]));
}

void finitedepths(const std::vector<double>& z, const std::vector<double>& acceleration,
                  const std::vector<double>& strain, const std::vector<double>& stress) {
  finite("peak acceleration", acceleration, z, "depth");
  finite("peak strain", strain, z, "depth");
  finite("peak stress", stress, z, "depth");
}

void fromrvt(StudyRow& row, const Site& site, const RvtResult& r) {
  finitedepths(r.z, r.aabs, r.strain, r.stress);
  finite("surface spectrum", r.surface, r.period, "period");
  row.acceleration = atdepths(site.depths, r.z, r.aabs);
  row.strain = atdepths(site.depths, r.z, r.strain);
  row.stress = atdepths(site.depths, r.z, r.stress);
  row.period = r.period;
  row.surface = r.surface;
  row.ratio.resize(r.surface.size());
  for (std::size_t i = 0; i < r.surface.size(); ++i) row.ratio[i] = r.surface[i] / r.design[i];
}

void frompullback(StudyRow& row, const Site& site, const Result& r) {
  finitedepths(r.depth, r.amax, r.strain, r.stress);
  row.acceleration = atdepths(site.depths, r.depth, r.amax);
  row.strain = atdepths(site.depths, r.depth, r.strain);
  row.stress = atdepths(site.depths, r.depth, r.stress);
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
  const bool iterates = options.method == StudyMethod::iterate || options.method == StudyMethod::iterate_rvt ||
                        options.method == StudyMethod::eql_rvt;
  const bool vibrates = options.method == StudyMethod::rvt || options.method == StudyMethod::iterate_rvt ||
                        options.method == StudyMethod::eql_rvt;
  if (iterates) checkeqloptions(options.eql);
  if (vibrates) rvtduration(options.rvt);
}

StudyRow study_realisation(const Site& site, const Curves& curves, const Variation& variation, std::uint64_t seed,
                           std::uint64_t index, const StudyOptions& options) {
  StudyRow row;
  try {
    const Realisation real = realise(site, curves, variation, seed, index);
    row.base_depth = real.site.layers.back().top;
    row.layers = static_cast<int>(real.site.layers.size()) - 1;
    switch (options.method) {
      case StudyMethod::pullback:
        frompullback(row, real.site, analyse(real.site, 1));
        break;
      case StudyMethod::rvt:
        fromrvt(row, real.site, rvt(real.site, options.rvt));
        break;
      case StudyMethod::iterate:
      case StudyMethod::iterate_rvt: {
        const EqlResult e = iterate(real.site, real.curves, options.eql);
        notconverged(row, e);
        if (options.method == StudyMethod::iterate)
          frompullback(row, real.site, analyse(e.converged, 1));
        else
          fromrvt(row, real.site, rvt(e.converged, options.rvt));
        break;
      }
      case StudyMethod::eql_rvt: {
        // One fit of the motion, on the realisation as given, for every pass
        // and for the converged site's spectra, as vantorik-eql does.
        const auto fitted = std::make_shared<const detail::FittedMotion>(detail::fitmotion(real.site, options.rvt));
        EqlOptions eql = options.eql;
        eql.method = EqlMethod::rvt;
        eql.rvt = options.rvt;
        const EqlResult e = iterate(real.site, real.curves, eql, detail::rvtstrains(options.rvt, fitted));
        notconverged(row, e);
        fromrvt(row, real.site, detail::rvt(e.converged, options.rvt, *fitted));
        break;
      }
    }
  } catch (const Interrupted&) {
    throw;  // the caller's, not the realisation's
  } catch (const CheckFailed& e) {
    row.status = e.status;
    row.message = e.text;
    while (!row.message.empty() && row.message.back() == '\n') row.message.pop_back();
  } catch (const Error& e) {
    row.status = e.status;
    row.message = e.what();
  } catch (const std::invalid_argument& e) {
    row.status = exit_runtime;
    row.message = e.what();
  } catch (const std::bad_alloc&) {
    row.status = exit_memory;
    row.message = "out of memory";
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
