// The result files of a recorded motion: "ts.csv", "ts_spectra.csv",
// "ts_transfer.csv" and "ts_surface.csv", in the fields of "rvt.csv".
#include <string>

#include "output/table.h"
#include "vantorik/vantorik.h"

namespace vantorik {

using namespace detail;

std::string format_ts_csv(const TimeseriesResult& r) {
  return detail::table(labels::ts_header, {&r.z, &r.aabs, &r.vrel, &r.drel, &r.strain, &r.stress});
}

// The design column where the site has a design spectrum.
std::string format_ts_spectra_csv(const TimeseriesResult& r) {
  if (r.design.empty())
    return detail::table(labels::ts_spectra_header, {&r.period, &r.input, &r.basetop, &r.surface});
  return detail::table(labels::ts_spectra_design_header, {&r.period, &r.input, &r.basetop, &r.surface, &r.design});
}

std::string format_ts_transfer_csv(const TimeseriesResult& r) {
  return detail::table(labels::ts_transfer_header, {&r.frequency, &r.ratio});
}

std::string format_ts_surface_csv(const TimeseriesResult& r) {
  return detail::table(labels::ts_surface_header, {&r.time, &r.surface_acceleration, &r.basetop_acceleration});
}

}  // namespace vantorik
