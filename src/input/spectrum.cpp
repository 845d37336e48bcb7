#include "input/spectrum.h"

#include <cmath>
#include <limits>

#include "core/design.h"
#include "core/console.h"
#include "input/plausible.h"
#include "core/stop.h"

namespace vantorik::detail {

void readsagfile(AnalysisState& s, InputFile& f) {
  const std::int64_t rows = countrows(f);
  s.nper = static_cast<std::int32_t>(rows - 1);
  create(s.s_ag0, s.nper, 2, "s_ag0", "S_AG.csv");

  rewind(f);
  readlist(f, {&s.sfac, &s.inputlayer});
  for (std::int64_t j = 1; j <= s.nper; ++j) readlist(f, {&s.s_ag0(j, 1), &s.s_ag0(j, 2)});
  closeinput(f);
}

void readsag(AnalysisState& s, InputFile f) {
  readsagfile(s, f);
  scalesag(s);
  checksag(s);
}

void scalesag(AnalysisState& s) {
  noteaccelerations(s);
  for (std::int64_t j = 1; j <= s.nper; ++j) s.s_ag0(j, 2) = s.s_ag0(j, 2) * s.sfac;
}

void checksag(const AnalysisState& s) {
  if (s.inputlayer < 0 || static_cast<std::int64_t>(s.inputlayer) > static_cast<std::int64_t>(s.nlayer) + 1) {
    failcheck(failure(Check::input_row, files::spectrum, 1, s.inputlayer, 0, static_cast<double>(s.nlayer) + 1));
  }
  for (std::int64_t i = 2; i <= s.nper; ++i) {
    // Point i is line i + 1 of the file.
    if (s.s_ag0(i - 1, 1) >= s.s_ag0(i, 1)) {
      CheckFailure f = failure(Check::period_order, files::spectrum, i + 1, s.s_ag0(i, 1), s.s_ag0(i - 1, 1));
      f.earlier_row = i;
      failcheck(std::move(f));
    }
  }
  // Without a spectrum row there is nothing to read the design motion from.
  if (s.nper < 1) failcheck(failure(Check::no_spectrum, files::spectrum, 0, 0, 1));
}

double s_agint(const AnalysisState& s, double t) {
  detail::Design d;
  for (std::int64_t i = 1; i <= s.nper; ++i) {
    d.period.push_back(s.s_ag0(i, 1));
    d.accel.push_back(s.s_ag0(i, 2));
  }
  return detail::designat(d, t);
}

}  // namespace vantorik::detail