// The checks of a soil's curves, one set for "curves.csv" and for curves
// handed to the iteration in memory.
#pragma once

#include <cstdint>

#include "vantorik/vantorik.h"

namespace vantorik::detail {

// Checks one point of layer `layer`'s curve (rows 1 .. nlayers) against the
// point before it on that curve (none for the first): a failed check stops
// with status 3. `at` gives the file and row of the point, and of the point
// before in earlier_row.
void checkcurvepoint(CheckFailure at, std::int64_t layer, int nlayers, const CurvePoint& p,
                     const CurvePoint* before);

// A curve of one point: at gives the file and row of that point.
void checkcurvesize(CheckFailure at, std::int64_t layer, std::size_t points);

}  // namespace vantorik::detail