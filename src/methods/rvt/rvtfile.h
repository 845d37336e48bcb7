// What the consoles say of a random-vibration motion: one wording for
// vantorik-rvt and for vantorik-eql --method rvt.
#pragma once

#include <cstddef>
#include <string>

#include "vantorik/vantorik.h"

namespace vantorik::detail {

// The spectral match the motion achieved over the design periods (how many
// the site gives): "0.11 % rms over the 21 design periods, at most 0.49 %
// (at 0.02 s), after 3 corrections".
std::string spectralmatch(const RvtResult& r, std::size_t design_periods);

}  // namespace vantorik::detail
