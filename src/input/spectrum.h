#pragma once

#include <cstdint>

#include "input/reader.h"
#include "vantorik/vantorik.h"

namespace vantorik::detail {

// Reads "S_AG.csv": a header (scale factor, input row) and period/acceleration
// rows into the site, as given (unscaled, unchecked).
void readspectrum(InputFile f, Site& site);

// Checks the input row against the nlayer layers above the base, the order of
// the periods, and that there is a spectrum at all; a failed check stops the
// run with its console lines.
void checkspectrum(const Site& site, std::int64_t nlayer);

}  // namespace vantorik::detail
