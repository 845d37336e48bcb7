#pragma once

#include <cstdint>

#include "methods/pullback/state.h"

namespace vantorik::detail {

// The layer il holding depth z and the depth zl below its top. A point on an
// interface belongs to the layer above. False when no layer holds z.
bool localz(const AnalysisState& s, double z, double& zl, std::int64_t& il);

// Mode shape phi, slope dphi and shear-stress factor gdphi at every depth
// point and mode. A point no layer holds gets NaN.
void calcphi(AnalysisState& s);

}  // namespace vantorik::detail