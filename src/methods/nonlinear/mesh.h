// The column in the time domain: the layers cut into sublayers thin enough
// for the highest frequency, as a chain of lumped masses joined by shear
// springs, on a rigid or an elastic base.
#pragma once

#include <vector>

#include "vantorik/vantorik.h"

namespace vantorik::detail::nl {

struct Mesh {
  int elements = 0;           // sublayers; nodes 0 .. elements, node `elements` the top of the base
  std::vector<double> z;      // node depths
  std::vector<double> h, rho, g0;  // per sublayer
  std::vector<int> layer;     // per sublayer: the layer (0 .. rows above the base - 1)
  std::vector<int> first;     // per layer: its first sublayer, and one past the last at the end
  std::vector<double> mass;   // per node: half of each sublayer beside it
  double base_rho = 0, base_v = 0;  // the base row, for the dashpot
};

// The most sublayers a column may be cut into: the damping matrix of the
// modes and the factors of the steps are dense (18 MB each at this size).
inline constexpr int max_sublayers = 1500;

// A layer of thickness H and design velocity V takes ceil(4 fmax H / V)
// equal sublayers, so that each sublayer's V / (4 h) is fmax or more.
// Throws UsageError for fmax not above 0 or a mesh beyond max_sublayers;
// what detail::column throws for a site the waves cannot cross.
Mesh mesh(const Site& site, double fmax);

}  // namespace vantorik::detail::nl
