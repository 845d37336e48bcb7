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

// ---------------------------------------------------------------------------
// What every method gives
//
// The pull-back, the random-vibration analysis, a recorded motion and any
// method of the registry (methods.h) analyse a site into this one type; the
// iteration reads its strains, a study its peaks and spectra. Each method's
// own result (Result, RvtResult, TimeseriesResult) keeps the rest.

struct Response {
  std::string method;  // the registry's name of the method that gave it
  // Per depth point kept (the depths and interface rule of "response.csv").
  std::vector<double> depth;
  std::vector<double> acceleration;  // peak acceleration (the pull-back's relative to the top of the base, the others' absolute)
  std::vector<double> displacement;  // peak displacement relative to the top of the base
  std::vector<double> strain;        // peak shear strain
  std::vector<double> stress;        // peak shear stress
  double surface_acceleration = 0;   // peak acceleration at the ground surface, as the method tells it
  // 5 %-damped spectra, the columns of every spectra file; empty for a
  // method without them or an analysis asked for peaks alone.
  SpectraTable spectra;
  // The surface's acceleration history, where the method has one (a record).
  std::vector<double> time, surface_history;
  // The site's warnings, then the method's own.
  std::vector<Warning> warnings;
};

}  // namespace vantorik
