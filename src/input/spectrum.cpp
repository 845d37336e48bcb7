#include "input/spectrum.h"

#include "core/stop.h"

namespace vantorik::detail {

void readspectrum(InputFile f, Site& site) {
  const std::int64_t rows = countrows(f);
  // Sized as the run's array of periods and accelerations, two per row.
  makevector(site.spectrum, rows - 1, 2 * sizeof(double), "s_ag0", files::spectrum);
  rewind(f);
  std::int32_t row = 0;
  readlist(f, {&site.scale, &row});
  site.input_row = row;
  for (SpectrumPoint& p : site.spectrum) readlist(f, {&p.period, &p.acceleration});
  closeinput(f);
}

void checkspectrum(const Site& site, std::int64_t nlayer) {
  if (site.input_row < 0 || static_cast<std::int64_t>(site.input_row) > nlayer + 1) {
    failcheck(failure(Check::input_row, files::spectrum, 1, site.input_row, 0, static_cast<double>(nlayer) + 1));
  }
  const std::int64_t nper = static_cast<std::int64_t>(site.spectrum.size());
  for (std::int64_t i = 2; i <= nper; ++i) {
    // Point i is line i + 1 of the file.
    const double before = site.spectrum[static_cast<std::size_t>(i - 2)].period;
    const double period = site.spectrum[static_cast<std::size_t>(i - 1)].period;
    if (before >= period) {
      CheckFailure f = failure(Check::period_order, files::spectrum, i + 1, period, before);
      f.earlier_row = i;
      failcheck(std::move(f));
    }
  }
  // Without a spectrum row there is nothing to read the design motion from.
  if (nper < 1) failcheck(failure(Check::no_spectrum, files::spectrum, 0, 0, 1));
}

}  // namespace vantorik::detail
