#pragma once

#include "analysis/column.h"
#include "analysis/design.h"
#include "analysis/motion.h"
#include "vantorik/vantorik.h"

namespace vantorik::detail {

// The motion compatible with a site's design spectrum and the options'
// duration and peak factor, on the frequency grid the analysis propagates it
// on (fine enough for the resonances of the site's column). An iteration fits
// it once, on the input side, and analyses every pass with it.
struct FittedMotion {
  Motion motion;
  double duration = 0;
  PeakFactor kind = PeakFactor::vanmarcke;
};
FittedMotion fitmotion(const Site& site, const RvtOptions& options);

// The random-vibration analysis of a site under a motion already fitted (the
// options' complex modulus; their duration and peak factor are the motion's).
// Without spectra the result's spectra stay empty: a pass of the iteration
// needs the strains alone.
RvtResult rvt(const Site& site, const RvtOptions& options, const FittedMotion& fitted, bool spectra = true);

}  // namespace vantorik::detail
