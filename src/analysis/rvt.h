#pragma once

#include "analysis/motion.h"
#include "analysis/propagate.h"
#include "vantorik/vantorik.h"

namespace vantorik {

// The motion compatible with a site's design spectrum, on the frequency grid
// the analysis propagates it on (fine enough for the column's resonances).
Motion sitemotion(const Site& site, const Column& c, double duration, PeakFactor kind);

}  // namespace vantorik
