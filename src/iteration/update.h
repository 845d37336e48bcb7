// How the next pass's properties follow from a pass's: the update rule of the
// strain-compatible iteration, apart from its loop.
#pragma once

#include <cstddef>
#include <vector>

#include "vantorik/vantorik.h"

namespace vantorik::detail {

// What the update remembers of the passes before, the most recent last: the
// properties each pass analysed its layers with (ln G/G0, then the damping
// ratios as below, of the layers with a curve) and the logarithms of the effective
// strains it found in them.
struct StrainHistory {
  std::vector<std::vector<double>> properties;
  std::vector<std::vector<double>> strains;
  double change = 0;         // the change of the last pass given
  bool accelerated = false;  // the last strains handed out were not the plain step's
};

// Damping ratios enter the properties as ln(damping + damping_floor), so that
// their changes count by their relative size, as the change of a pass does,
// down to 0.1 %.
inline constexpr double damping_floor = 1e-3;

// The differences of consecutive passes the model is made from (the last
// history_depth + 1 passes are remembered).
inline constexpr std::size_t history_depth = 5;

// The logarithms of the effective strains at which the next pass reads its
// layers' curves, after a pass that analysed `properties` (as in
// StrainHistory) and found the effective strains whose logarithms are `read`
// (the plain step), with the pass's largest change; curves[k] is the curve of
// the k-th layer with one.
//
// The analysis is smooth in the properties; the curves, straight between
// their points, are not, but they are known. So the step models the analysis
// alone: the strains' response to the properties from the differences of the
// passes remembered (the least change to a prior that makes it reproduce
// them), the prior that a layer's strain falls by 0.6 of any rise of its
// ln G/G0 (its stress held in part); and then finds, on the curves as they
// are, the strains that model gives back (Newton's steps on the straight
// pieces). Bounded to a tenfold change of any strain from the plain step; the
// plain step is taken instead after an accelerated pass whose change did not
// fall and wherever something is not a finite number. Deterministic: the
// same passes give the same strains to the bit.
std::vector<double> nextstrains(StrainHistory& history, const std::vector<double>& properties,
                                const std::vector<double>& read, double change,
                                const std::vector<const std::vector<CurvePoint>*>& curves);

}  // namespace vantorik::detail
