// The pull-back's analysis, one sequence for vantorik's run and for the
// library: the stages after the site is in the state, and the analysis of a
// site made in memory into a Result.
#pragma once

#include <functional>
#include <string>

#include "methods/pullback/state.h"
#include "vantorik/vantorik.h"

namespace vantorik::detail {

// Stages 6 to 9 on a state holding the site: the natural frequencies
// (searchfn), each natural period outside the spectrum's periods told to
// periodnote as soon as they are found, the mode shapes (calcphi), the modal
// quantities (calcmodal) and the base displacement spectrum (calcsdb).
void analysestages(AnalysisState& s, const std::function<void(std::string)>& periodnote);

// analyse(): the site put into a state by the adapter, with its checks, the
// stages, and the result with its warnings (the site's, the natural periods'
// and the strain of "response.csv", as vantorik warns of them).
Result pullbackresult(const Site& site, int nmode);

// transfer_amplitude() on the rows of a site, checked.
double transferamplitude(const Site& site, int inputlayer, double frequency);

}  // namespace vantorik::detail
