// The frequency-domain analysis of a recorded motion: the record's real FFT
// (FFTW), the column's transfer functions to every depth, the time histories
// back, their peaks and their response spectra.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "core/column.h"
#include "vantorik/vantorik.h"

namespace vantorik::detail {

// The analysis window in samples: a power of two holding the record and the
// trailing zeros in which the column's response dies out (to a thousandth,
// at the least damping of its layers, 1 % at least, and at most a minute).
// Throws std::invalid_argument for a window beyond 2^28 samples, and Error
// with status 1 (out of memory) for one whose analysis needs more memory
// than the run may have (memoryroom).
std::size_t windowsamples(const Column& c, std::size_t samples, double dt);

// What the analyses of one record keep from one to the next, as the passes
// of an iteration do: the record's transform for the window, the column's
// wave table and the buffers of the transforms, so that a pass allocates
// nothing and transforms the record once. One analysis at a time.
struct TimeseriesWork {
  struct Kept;
  std::unique_ptr<Kept> kept;
  TimeseriesWork();
  ~TimeseriesWork();
};

// vantorik::timeseries with what work keeps; the record must live as long
// as work serves it (the transform kept is the record's at that address).
TimeseriesResult timeseries(const Site& site, const Record& record, const TimeseriesOptions& options,
                            TimeseriesWork& work);

}  // namespace vantorik::detail
