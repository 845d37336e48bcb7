#pragma once

#include <cstdint>

#include "methods/pullback/state.h"

namespace vantorik::detail {

// Transfer amplitude |H| from the motion at the top of the base to the
// outcrop motion of row q, at period t, by damped multiple reflection through
// the whole column.
double xfer2(const AnalysisState& s, double t, std::int64_t q);

// Per mode: the transfer amplitude absh (1 when the spectrum is given at the
// base), the input spectrum s_ag at the natural period, and the base
// displacement spectrum s_db.
void calcsdb(AnalysisState& s);

}  // namespace vantorik::detail