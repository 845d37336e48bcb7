// The result files of a recorded motion: "ts.csv", "ts_spectra.csv",
// "ts_transfer.csv" and "ts_surface.csv", in the fields of "rvt.csv".
#include <string>
#include <string_view>

#include "output/table.h"
#include "vantorik/vantorik.h"

namespace vantorik {

using namespace detail;

std::string format_ts_csv(const TimeseriesResult& r) {
  return detail::table(labels::ts_header, {&r.z, &r.aabs, &r.vrel, &r.drel, &r.strain, &r.stress});
}

// The design column where the site has a design spectrum.
std::string format_ts_spectra_csv(const TimeseriesResult& r) {
  return detail::spectratable(r.period, r.design, r.input, r.basetop, r.surface);
}

std::string format_ts_transfer_csv(const TimeseriesResult& r) {
  return detail::table(labels::ts_transfer_header, {&r.frequency, &r.ratio});
}

std::string format_ts_surface_csv(const TimeseriesResult& r) {
  return detail::table(labels::ts_surface_header,
                       {&r.time, &r.surface_acceleration, &r.basetop_acceleration, &r.input_acceleration});
}

TsTable parse_ts_csv(std::string_view bytes) {
  TsTable t;
  detail::readtable(bytes, files::ts, labels::ts_header, labels::ts_columns,
                    {&t.z, &t.aabs, &t.vrel, &t.drel, &t.strain, &t.stress});
  return t;
}

TsSpectraTable parse_ts_spectra_csv(std::string_view bytes) {
  TsSpectraTable t;
  detail::readspectra(bytes, files::ts_spectra, true, t.period, t.design, t.input, t.basetop, t.surface);
  return t;
}

TsSurfaceTable parse_ts_surface_csv(std::string_view bytes) {
  TsSurfaceTable t;
  detail::readtable(bytes, files::ts_surface, labels::ts_surface_header, 4,
                    {&t.time, &t.surface, &t.basetop, &t.input});
  return t;
}

TsTransferTable parse_ts_transfer_csv(std::string_view bytes) {
  TsTransferTable t;
  detail::readtable(bytes, files::ts_transfer, labels::ts_transfer_header, 2, {&t.frequency, &t.ratio});
  return t;
}

}  // namespace vantorik
