// What the curve models share inside the library: the check of the strains a
// curve is asked at and of a parameter's range, with the messages the
// programs and the bindings pass on.
#pragma once

#include <vector>

namespace vantorik::detail {

// UsageError unless every strain is a positive finite number.
void check_strains(const std::vector<double>& strains);

// UsageError "vantorik: <model> <name> <value> is outside [lo, hi]".
void within(double value, double lo, double hi, const char* model, const char* name);

}  // namespace vantorik::detail
