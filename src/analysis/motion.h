#pragma once

#include <vector>

#include "analysis/design.h"
#include "analysis/peak.h"
#include "vantorik/vantorik.h"

namespace vantorik {

// A logarithmic frequency grid with the weights of the spectral moments:
// wk[i] is 2 (2 pi f_i)^k times the trapezoid weight of f_i, so that
// m_k = sum of wk[i] |A_i|^2.
struct Grid {
  std::vector<double> f;
  std::vector<double> w0, w1, w2, w4;
};

// From f1 to f2 (f1 < f2) in steps of at most `step` in ln f.
Grid loggrid(double f1, double f2, double step);

Moments moments(const Grid& g, const double* amp);

// Spectral acceleration of a damped oscillator of natural frequency f0 under
// the motion of Fourier amplitudes amp on the grid.
double oscillator(const Grid& g, const std::vector<double>& amp, double f0, double damping, double duration,
                  PeakFactor kind);

// The damping of the design spectrum's oscillator: the motion is fitted at it,
// and the spectra of the results are given at it.
inline constexpr double design_damping = 0.05;

using detail::Design;
using detail::designat;

// A motion whose 5 %-damped spectrum matches the design spectrum.
struct Motion {
  Grid grid;                 // from half the lowest to twice the highest design frequency
  std::vector<double> amp;   // Fourier amplitude of the acceleration
  double misfit = 0;         // rms relative misfit over the design periods
  int corrections = 0;
};

Motion compatible(const Design& d, double duration, PeakFactor kind, double step);

}  // namespace vantorik
