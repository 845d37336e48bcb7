// What the written results show: the first number that is not finite, and
// the largest peak shear strain. Noted as the result files are written, so
// that the run can say so once both files are complete.
#pragma once

#include <cstdint>
#include <string>

#include "methods/pullback/response.h"
#include "input/plausible.h"
#include "methods/pullback/state.h"

namespace vantorik::detail {

struct ResultWatch {
  std::string nonfinite;  // where the first number that is not finite was written; empty when none
  bool infinite = false;  // and whether it is an infinity rather than NaN
  double strain = 0;      // the largest finite peak shear strain
  double strainat = 0;    // and its depth
  bool anystrain = false;
};

// The numbers of "mode.csv", in the order the file holds them.
void watchmode(ResultWatch& w, const AnalysisState& s);

// One row of "response.csv", the point'th (from 1).
void watchresponse(ResultWatch& w, const ResponseRow& row, std::int64_t point);

// The warning for a strain beyond max_linear_strain, without "warning: " in
// front (the library's results hold it so, in their own words); empty when
// there is none.
std::string strainnote(const ResultWatch& w, StrainWords words = StrainWords::vantorik);

// The diagnostic for results that are not all finite numbers.
std::string nonfinitemessage(const ResultWatch& w);

}  // namespace vantorik::detail