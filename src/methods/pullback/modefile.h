#pragma once

#include <iterator>

#include "output/resultfile.h"
#include "methods/pullback/state.h"
#include "vantorik/vantorik.h"

namespace vantorik::detail {

// The rows of "mode.csv" before the tables: the mode numbers, then the modal
// rows 1 .. modalrows-1, labelled by labels::modal.
inline constexpr int modalrows = static_cast<int>(std::size(labels::modal));

// The value of modal row r (1 .. modalrows-1) for mode k, as the file holds it.
double modalvalue(const AnalysisState& s, int r, std::int64_t k);

// Writes "mode.csv": ten modal rows (one column per mode), then the mode-shape
// and slope tables (one row per depth point), every row ending with a comma.
void writemode(const AnalysisState& s, ResultFile f);

}  // namespace vantorik::detail