// "rvt.csv" and "rvt_spectra.csv": written whole as bytes, read back with the
// same field layout.
#include "methods/rvt/rvtfile.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "output/table.h"
#include "vantorik/vantorik.h"

namespace vantorik {

namespace detail {

std::string spectralmatch(const RvtResult& r, std::size_t design_periods) {
  char line[256];
  std::snprintf(line, sizeof line, "%.2f %% rms over the %zu design periods, at most %.2f %% (at %g s), after %d corrections",
                100 * r.misfit, design_periods, 100 * r.misfit_max, r.misfit_period, r.corrections);
  return line;
}

}  // namespace detail

using namespace detail;

std::string format_rvt_csv(const RvtResult& r) {
  return detail::table(labels::rvt_header, {&r.z, &r.aabs, &r.drel, &r.strain, &r.stress});
}

std::string format_rvt_spectra_csv(const RvtResult& r) {
  return detail::spectratable(r.period, r.design, r.input, r.basetop, r.surface);
}

RvtTable parse_rvt_csv(std::string_view bytes) {
  RvtTable t;
  detail::readtable(bytes, files::rvt, labels::rvt_header, labels::rvt_columns, {&t.z, &t.aabs, &t.drel, &t.strain, &t.stress});
  return t;
}

RvtSpectraTable parse_rvt_spectra_csv(std::string_view bytes) {
  RvtSpectraTable t;
  detail::readspectra(bytes, files::rvt_spectra, false, t.period, t.design, t.input, t.basetop, t.surface);
  return t;
}

}  // namespace vantorik
