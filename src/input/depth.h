#pragma once

#include "input/reader.h"
#include "methods/pullback/state.h"

namespace vantorik::detail {

// Whether a listed depth is a point of the column: a number from the surface
// down to the top of the base.
bool incolumn(const AnalysisState& s, double z);

// Reads "depth.csv" (one depth a row) and keeps the depths in the column,
// in their order, as zo(1..ndepth).
// listed, when given, receives every depth read, those dropped too.
void readdepth(AnalysisState& s, InputFile f, std::vector<double>* listed = nullptr);

}  // namespace vantorik::detail