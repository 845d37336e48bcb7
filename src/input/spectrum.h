#pragma once

#include "input/reader.h"
#include "methods/pullback/state.h"

namespace vantorik::detail {

// Reads "S_AG.csv": a header (scale factor, input row) and period/acceleration
// rows into s_ag0, as given.
void readsagfile(AnalysisState& s, InputFile& f);

// readsagfile, then scalesag and checksag.
void readsag(AnalysisState& s, InputFile f);

// Multiplies the accelerations by the scale factor, noting first those that
// are no positive finite number for the warnings.
void scalesag(AnalysisState& s);

// Checks the input row and the order of the periods, and that there is a
// spectrum at all; a failed check stops the run with its console lines.
void checksag(const AnalysisState& s);

// The scaled input spectrum at period t, interpolated on logarithmic scales.
// At or below the first period: the first row's value; above the last period:
// the last row's; a period that is not a number gives NaN.
double s_agint(const AnalysisState& s, double t);

}  // namespace vantorik::detail