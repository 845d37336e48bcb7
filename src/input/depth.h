#pragma once

#include <vector>

#include "input/reader.h"
#include "vantorik/vantorik.h"

namespace vantorik::detail {

// Whether a listed depth is a point of the column whose base's top is at
// bottom: a number from the surface down to the top of the base.
bool incolumn(double bottom, double z);

// The top of the base of the rows (0 for none).
double basetop(const std::vector<Layer>& layers);

// Reads "depth.csv" (one depth a row): every depth as listed, those outside
// the column too (the analyses drop them; the warnings count them).
std::vector<double> readdepths(InputFile f);

}  // namespace vantorik::detail
