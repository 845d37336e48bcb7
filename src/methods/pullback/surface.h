// The pull-back's surface peak acceleration, told beside every other
// method's: one computation for the consoles that compare them.
#pragma once

#include "vantorik/vantorik.h"

namespace vantorik::detail {

// The first mode's peak acceleration at the surface, relative to the top of
// the base: omega^2 S_DB beta (the mode's shape is 1 there). The result needs
// a mode.
double surfaceacceleration(const Result& r);

}  // namespace vantorik::detail
