#pragma once

#include "state.h"

namespace vantorik {

// Reads "depth.csv" and keeps, in file order, the depths that lie within the
// soil column (0 to the top of the base, both included). A depth that is not
// a number is dropped like one outside the column.
void readdepth(AnalysisState& s);

}  // namespace vantorik
