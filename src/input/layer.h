#pragma once

#include "console.h"
#include "state.h"

namespace vantorik {

// Reads "layer.csv" (five reals a row: top depth, density, velocity, velocity
// coefficient, damping ratio; the last row is the base), checks that the top
// depths start at 0 and increase, and derives th, r, tg and msum.
void readlayer(AnalysisState& s, Console& con);

}  // namespace vantorik
