#pragma once

#include <memory>

#include "methods/rvt/rvt.h"
#include "vantorik/vantorik.h"

namespace vantorik::detail {

// The pull-back's strains: the site analysed as vantorik analyses it.
StrainMethod pullbackstrains();

// The random-vibration analysis's strains under a motion fitted once, on the
// input side, before the first pass; each pass also records the pull-back of
// its site, whose natural period the console follows.
StrainMethod rvtstrains(const RvtOptions& options, std::shared_ptr<const FittedMotion> fitted);

// A recorded motion's peak strains, the record applied as the options say;
// each pass also records the pull-back of its site, as for rvtstrains. The
// passes share the record's transform and their buffers: the method serves
// one iteration at a time.
StrainMethod timeseriesstrains(const TimeseriesOptions& options, std::shared_ptr<const Record> record);

// The method options.method names, its motion fitted to the site where it
// needs one.
StrainMethod strainmethod(const Site& site, const EqlOptions& options);

// UsageError for the iteration's options out of range: ratio in (0, 1], tol
// in (0, 1), max_passes 1 or more. iterate checks them; a study checks them
// up front.
void checkeqloptions(const EqlOptions& options);

}  // namespace vantorik::detail
