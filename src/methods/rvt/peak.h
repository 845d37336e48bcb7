#pragma once

#include "vantorik/vantorik.h"

namespace vantorik::detail {

// Spectral moments m_k = 2 * integral of (2 pi f)^k |A(f)|^2 df of a motion's
// one-sided Fourier amplitude spectrum.
struct Moments {
  double m0 = 0, m1 = 0, m2 = 0, m4 = 0;
};

// Expected peak over rms for a motion of this duration.
double vanmarcke(const Moments& m, double duration);
double clh(const Moments& m, double duration);
double peakfactor(const Moments& m, double duration, PeakFactor kind);

// The peak factor and how fast its log changes with the log of each moment:
// the fit of a motion corrects its amplitudes knowing that the peak factor
// moves with them (at the shortest periods as much as the rms does).
struct PeakSlope {
  double factor = 0;
  double m0 = 0, m1 = 0, m2 = 0, m4 = 0;  // d ln(factor) / d ln(m_k)
};
PeakSlope peakslope(const Moments& m, double duration, PeakFactor kind);

// Expected peak: the peak factor times the rms over the duration, sqrt(m0/D).
double expectedpeak(const Moments& m, double duration, PeakFactor kind);

const char* peakfactorname(PeakFactor kind);

}  // namespace vantorik::detail