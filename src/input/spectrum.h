#pragma once

#include "console.h"
#include "state.h"

namespace vantorik {

// Reads "S_AG.csv": a header (scale factor, input row) and period/acceleration
// rows; scales the accelerations and checks the input row and the order of
// the periods.
void readsag(AnalysisState& s, Console& con);

// The scaled input spectrum at period t, interpolated on logarithmic scales.
// At or below the first period: the first row's value; above the last period:
// the last row's; a period that is not a number gives NaN.
double s_agint(const AnalysisState& s, double t);

}  // namespace vantorik
