// What every method gives: its peaks by depth and its spectra, in one layout
// for every method's files.
// Included by <vantorik/vantorik.h> with the others.
#pragma once

#include <vantorik/site.h>

namespace vantorik {

// ---------------------------------------------------------------------------
// The spectra files
//
// Every method's spectra file has the same columns: the period, the design
// spectrum (scaled), the input motion's, and the motion's at the top of the
// base and at the surface, 5 %-damped. A site without a design spectrum (a
// recorded motion needs none) leaves the design column out.

namespace labels {
inline constexpr const char* spectra_header = "T,S_design,S_input,S_basetop,S_surface";
inline constexpr int spectra_columns = 5;
inline constexpr const char* spectra_nodesign_header = "T,S_input,S_basetop,S_surface";
inline constexpr int spectra_nodesign_columns = 4;
}  // namespace labels

// A spectra file read back; design is empty when the file has no design column.
struct SpectraTable {
  std::vector<double> period, design, input, basetop, surface;
};

}  // namespace vantorik
