#pragma once

#include <array>
#include <cstdint>

#include "methods/pullback/state.h"

namespace vantorik::detail {

// One row of the peak response profile: z, Amax, Vmax, Dmax, gmamax, taumax,
// each the square root of the sum of squares of the modal peaks.
using ResponseRow = std::array<double, 6>;

ResponseRow calcresp(const AnalysisState& s, std::int64_t i);

}  // namespace vantorik::detail