#pragma once

#include <vector>

#include "input/reader.h"
#include "vantorik/vantorik.h"

namespace vantorik::detail {

// Reads "layer.csv": five reals a row (top depth, density, velocity, velocity
// coefficient, damping ratio), the last row the base, as given and unchecked.
std::vector<Layer> readlayers(InputFile f);

// Checks that the top depths start at 0 and increase; a failed check stops
// the run with its console lines.
void checklayers(const std::vector<Layer>& layers);

}  // namespace vantorik::detail
