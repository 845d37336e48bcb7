#pragma once

#include "output/resultfile.h"
#include "state.h"

namespace vantorik {

// Writes "mode.csv": ten modal rows (one column per mode), then the mode-shape
// and slope tables (one row per depth point), every row ending with a comma.
void writemode(const AnalysisState& s, ResultFile f);

}  // namespace vantorik
