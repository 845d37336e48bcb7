// The frequency-domain analysis of a recorded motion: the record's real FFT
// (FFTW), the column's transfer functions to every depth, the time histories
// back, their peaks and their response spectra.
#pragma once

#include <cstddef>
#include <vector>

#include "analysis/column.h"
#include "vantorik/vantorik.h"

namespace vantorik::detail {

// The analysis window in samples: a power of two holding the record and the
// trailing zeros in which the column's response dies out (to a thousandth,
// at the least damping of its layers, 1 % at least, and at most a minute).
std::size_t windowsamples(const Column& c, std::size_t samples, double dt);

// The periods of the spectra: 121 logarithmic from 0.01 to 10 s and the
// design periods, increasing; a grid period within a hair of a design period
// gives way to it.
std::vector<double> spectrumperiods(const std::vector<double>& design);

}  // namespace vantorik::detail
