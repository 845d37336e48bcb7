#pragma once

#include "methods/pullback/state.h"

namespace vantorik::detail {

// Two pi to 15 digits: the factor of every circular frequency of the analysis.
inline constexpr double twopi = 6.28318530717958;

// The standing-wave recursion: a0, b0 of every row for frequency f, from a
// free surface of amplitude 1 down through the layers.
void calcab0(AnalysisState& s, double f);

// Amplitude at the top of the base for frequency f (leaves a0, b0 at f).
double ub(AnalysisState& s, double f);

// The first nmode natural frequencies fn(1..nmode) and their coefficients a, b.
// Steps up by df = (1/tg)/50 until ub changes sign, then halves the bracket.
// When no frequency can be found (no layer, a step that is not finite and
// positive, an amplitude that is not a number, or 100000 steps without a
// sign change) the run stops with a console message.
void searchfn(AnalysisState& s);

}  // namespace vantorik::detail