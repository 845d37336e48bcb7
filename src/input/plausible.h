// Warnings for input values no soil or spectrum can have. The input checks
// let them through, and the analysis runs on them as given; the warnings only
// tell the user, on standard error, before the results are computed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "state.h"

namespace vantorik::detail {

// At most this many warning lines, then one line with how many more there are.
inline constexpr std::size_t max_warnings = 20;

// The warning lines for the values read, in file and row order, capped at
// max_warnings with one more line counting the rest. Empty when every value
// is plausible.
std::vector<std::string> inputwarnings(const AnalysisState& s);

// Notes the accelerations as read that are not positive finite numbers; the
// scaling that follows overwrites them.
void noteaccelerations(AnalysisState& s);

// A number as short as it reads back exactly: "0.05", "-3", "nan", "inf".
std::string shortest(double v);

// The warning for an input file that did not exist and was created empty.
std::string createdwarning(std::string_view name);

}  // namespace vantorik::detail