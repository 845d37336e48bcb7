#pragma once

#include <vector>

#include "input/reader.h"
#include "methods/pullback/state.h"
#include "vantorik/vantorik.h"

namespace vantorik::detail {

// The layer arrays for nlayer layers over the base (rows 1..nlayer+1), sized
// for s.nmode modes.
void createlayers(AnalysisState& s, std::int64_t nlayer);

// The layer arrays made for the rows given (the last is the base) and the
// five values of each row put in, unchecked.
void putlayers(AnalysisState& s, const std::vector<Layer>& layers);

// The five values of every row, the base last, as the site keeps them.
std::vector<Layer> statelayers(const AnalysisState& s);

// Reads "layer.csv" (five reals a row: top depth, density, velocity, velocity
// coefficient, damping ratio; the last row is the base), then checks and
// derives as checklayer.
void readlayer(AnalysisState& s, InputFile f);

// Checks that the top depths start at 0 and increase (a failed check stops
// the run with its console lines), and derives vsd, th, r, tg and msum.
void checklayer(AnalysisState& s);

}  // namespace vantorik::detail