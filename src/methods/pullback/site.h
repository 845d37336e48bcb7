// The one adapter from a Site to the pull-back's working record: what the
// readers read (or a caller made) put into the state's 1-based arrays, and
// vantorik's reading stages, which read the site's files as every method
// reads them and put each into the state as it is read.
#pragma once

#include <string>
#include <vector>

#include "input/reader.h"
#include "methods/pullback/state.h"
#include "vantorik/vantorik.h"

namespace vantorik::detail {

// Per-mode arrays: fn from 0 (fn(0) = 0 starts the search), the rest from 1.
void createmodes(AnalysisState& s, std::int32_t nmode);

// The rows, checked already, into the layer arrays (rows 1..nlayer+1, sized
// for s.nmode modes) with the values every method derives from them.
void putlayers(AnalysisState& s, const std::vector<Layer>& layers);

// The scale factor, the input row and the spectrum rows, checked already,
// into s_ag0, the accelerations scaled.
void putspectrum(AnalysisState& s, const Site& site);

// The listed depths in the column (s.zt filled), in their order, into zo(1..ndepth).
void putdepths(AnalysisState& s, const std::vector<double>& depths);

// A site made in memory into the state with the readers' checks: what
// analyse and transfer_amplitude start from.
void putlayerschecked(AnalysisState& s, const Site& site);
void putsite(AnalysisState& s, const Site& site);

// vantorik's stages 3, 4 and 5: "layer.csv", "S_AG.csv", "depth.csv" read
// into the site, checked, and put into the state; a failed check stops the
// run before the next file is opened. The site's warnings take what each
// file's text shows. The depths go straight into the state as they are read
// (a long list is held once), the site's list staying empty: s.ndropped and
// s.ndepth count them for the warnings.
void readlayer(AnalysisState& s, Site& site, InputFile f);
void readsag(AnalysisState& s, Site& site, InputFile f);
void readdepth(AnalysisState& s, Site& site, InputFile f);

// The same on their own, the site read kept by nobody.
void readlayer(AnalysisState& s, InputFile f);
void readsag(AnalysisState& s, InputFile f);
void readdepth(AnalysisState& s, InputFile f);

// The scaled input spectrum at period t, interpolated on logarithmic scales.
// At or below the first period: the first row's value; above the last period:
// the last row's; a period that is not a number gives NaN.
double s_agint(const AnalysisState& s, double t);

// The natural periods found (fn(1..nmode)) outside the periods of the
// spectrum, where its end value is held.
std::vector<std::string> periodnotes(const AnalysisState& s);

}  // namespace vantorik::detail
