#pragma once

#include "input/reader.h"
#include "state.h"

namespace vantorik::detail {

// The layer arrays for nlayer layers over the base (rows 1..nlayer+1), sized
// for s.nmode modes.
void createlayers(AnalysisState& s, std::int64_t nlayer);

// Reads "layer.csv" (five reals a row: top depth, density, velocity, velocity
// coefficient, damping ratio; the last row is the base), then checks and
// derives as checklayer.
void readlayer(AnalysisState& s, InputFile f);

// Checks that the top depths start at 0 and increase (a failed check stops
// the run with its console lines), and derives vsd, th, r, tg and msum.
void checklayer(AnalysisState& s);

}  // namespace vantorik::detail