#pragma once

#include "methods/method.h"
#include "vantorik/vantorik.h"

namespace vantorik::detail {

// UsageError for the iteration's options out of range: ratio in (0, 1], tol
// in (0, 1), max_passes 1 or more. iterate checks them; a study checks them
// up front.
void checkeqloptions(const EqlOptions& options);

}  // namespace vantorik::detail
