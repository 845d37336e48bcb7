#pragma once

#include "methods/pullback/state.h"

namespace vantorik::detail {

// Modal damping hm (strain-energy weighted mean of the layers' damping),
// damping correction factor cd, participation factor beta and effective mass
// ratio rme of every mode, from the mode shape integrated in closed form over
// each layer.
void calcmodal(AnalysisState& s);

}  // namespace vantorik::detail