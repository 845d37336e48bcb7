#pragma once

#include <vector>

#include "core/design.h"
#include "methods/rvt/peak.h"
#include "vantorik/vantorik.h"

namespace vantorik::detail {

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

// The same oscillator under several motions on the same grid, its transfer
// function computed once for all of them: out[s] for motion amp[s].
void oscillators(const Grid& g, const double* const* amp, std::size_t motions, double f0, double damping,
                 double duration, PeakFactor kind, double* out);
// The same for count oscillators of natural frequencies f0[k], out[k * motions + s]
// for motion s: two of them share each pass over the grid.
void oscillators(const Grid& g, const double* const* amp, std::size_t motions, const double* f0, std::size_t count,
                 double damping, double duration, PeakFactor kind, double* out);

using detail::Design;
using detail::designat;

// A motion whose 5 %-damped spectrum matches the design spectrum.
struct Motion {
  Grid grid;                  // from half the lowest to twice the highest design frequency
  std::vector<double> amp;    // Fourier amplitude of the acceleration
  double misfit = 0;          // rms relative misfit over the design periods
  double misfit_max = 0;      // the largest relative misfit at one design period, as a magnitude
  double misfit_period = 0;   // the design period where it is
  int corrections = 0;        // corrections made to reach this motion
  std::vector<double> trail;  // the rms misfit of every motion the corrections went through
};

// The corrections of the fit: they stop once the rms misfit is below
// fit_target and the largest below fit_target_largest, when the largest
// misfit has not improved for fit_patience corrections in a row, or after
// fit_corrections.
inline constexpr double fit_target = 0.005;
inline constexpr double fit_target_largest = 0.01;
inline constexpr int fit_patience = 3;
inline constexpr int fit_corrections = 30;

// The fitted motion: of all the motions the corrections go through, the one of
// least rms misfit. `corrections` caps how many are made.
Motion compatible(const Design& d, double duration, PeakFactor kind, double step,
                  int corrections = fit_corrections);

}  // namespace vantorik::detail