#pragma once

#include <atomic>

namespace vantorik::detail {

// How finely the analyses that carry a quadrature error are made: the
// program's own grids and peak factors (finer 1, exact_peaks false), or the
// converged reference bench/reference judges them against: the frequency grid
// of the random-vibration analysis (its step in ln f) and the recorded
// motion's window (so its transform's spacing) `finer` times finer, and the
// peak factors integrated adaptively to 1e-12 of their value. Process-wide,
// set by bench/reference alone, before any analysis.
struct Accuracy {
  std::atomic<int> finer{1};
  std::atomic<bool> exact_peaks{false};
};
inline Accuracy accuracy;

}  // namespace vantorik::detail
