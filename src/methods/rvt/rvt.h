#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "core/column.h"
#include "core/design.h"
#include "methods/rvt/motion.h"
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
  // The motion's own 5 %-damped spectrum at the periods an analysis with
  // spectra asked for last: the same for every site it is analysed on, so
  // made once (under the lock; a copy of the motion shares it).
  struct InputSpectrum {
    std::mutex lock;
    std::vector<double> period, sa;
  };
  std::shared_ptr<InputSpectrum> input = std::make_shared<InputSpectrum>();
};
FittedMotion fitmotion(const Site& site, const RvtOptions& options);

// The duration the options ask for: theirs, or a point source's. Throws
// UsageError when it is not a number above 0, for a magnitude without a
// distance, or one outside magnitude_min to magnitude_max, or a distance
// beyond distance_max. fitmotion checks it; a study checks it up front.
double rvtduration(const RvtOptions& options);

// The same fit, made once for every site of the same design spectrum (its
// rows scaled), duration, peak factor and frequency grid and kept for later
// calls on any thread: a study's realisations differ in their layers, not
// in their input motion. The checks of fitmotion come first, as there; the
// motion is fitmotion's to the bit. The last few fits are kept.
std::shared_ptr<const FittedMotion> sharedfit(const Site& site, const RvtOptions& options);

// One depth's peaks, a row of "rvt.csv".
struct DepthPeaks {
  double z = 0, aabs = 0, drel = 0, strain = 0, stress = 0;
};
using DepthSink = std::function<void(const DepthPeaks&)>;

// The random-vibration analysis of a site under a motion already fitted (the
// options' complex modulus; their duration and peak factor are the motion's).
// Without spectra the result's spectra stay empty: a pass of the iteration
// needs the strains alone. With a sink each depth's peaks go to it, in the
// order of the list, and the result's depth columns stay empty: a program
// writes them as they come, and its memory does not grow with the depths
// beyond the file it writes.
//
// The analysis's buffers (the waves and exponentials of every frequency and
// row) come from `work` when given: an iteration's passes and a study's
// realisations reuse them instead of taking fresh pages from the system for
// every analysis. Their contents between calls mean nothing.
struct RvtWork {
  std::vector<complex> a, b, hplus, hminus, dplus, dminus, fplus, fminus, lplus, lminus;
  std::vector<int> e, hexp, inexp, dexp, fexp;
  std::vector<double> omegas, amp, surface, basetop, disps;
  std::vector<Scaled> base;
  // What the layers' half exponentials in hplus, hminus and hexp were taken
  // for: the grid's circular frequencies, and per layer the bits of its
  // slowness and thickness (empty where they are not valid). A layer the same
  // as in the analysis before on these buffers (one without a curve, pass
  // after pass) keeps them: the same inputs give the same bits.
  std::vector<double> halves_grid;
  std::vector<std::array<std::uint64_t, 4>> halves_of;
};
//
// With strainsonly (a study's pass, which reads nothing else) and every
// depth at the top or the middle of its layer, only the strains (and the
// stresses) are taken, the other peaks left not a number, the surface's peak
// acceleration kept; the strains are those of the full analysis to the bit.
RvtResult rvt(const Site& site, const RvtOptions& options, const FittedMotion& fitted, bool spectra = true,
              const DepthSink& each = {}, RvtWork* work = nullptr, bool strainsonly = false);

}  // namespace vantorik::detail
