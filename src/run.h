#pragma once

#include "console.h"
#include "state.h"

namespace vantorik {

// Per-mode arrays: fn from 0 (fn(0) = 0 starts the search), the rest from 1.
void createmodes(AnalysisState& s, std::int32_t nmode);

// One whole run in the working directory: banner, the three input files, the
// analysis, the two result files, completion line. Ends early by throwing
// RunStop.
void run(AnalysisState& s, Console& con);

// run() with the exit status main returns: a RunStop's diagnostic goes to err.
int runmain(Console& con, std::FILE* err);

}  // namespace vantorik
