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
  std::vector<bool> strained; // per layer: cut for strains past its reference strain
  std::vector<double> mass;   // per node: half of each sublayer beside it
  double base_rho = 0, base_v = 0;  // the base row, for the dashpot
};

// The most sublayers a column may be cut into: the damping matrix of the
// modes and the factors of the steps are dense (18 MB each at this size).
inline constexpr int max_sublayers = 1500;

// The layers a record of peak acceleration `peak` takes past their
// reference strain (G/G0 = 0.5 on their curve): those where the stress a
// rigid column carries at the layer's bottom, the weight above times the
// peak, passes the curve's stress there (its largest where G/G0 stays
// above 0.5). A layer without a curve stays linear and is never among them.
std::vector<bool> strainedlayers(const Site& site, const Curves& curves, double peak);

// A layer of thickness H and design velocity V takes ceil(4 fmax H / V)
// equal sublayers, so that each sublayer's V / (4 h) is fmax or more. A
// layer strained past its reference strain (strained[l]) takes the next odd
// number, 3 at the least: its strain gathers toward its bottom, where the
// stress of its one soil is largest, and an even count puts the layer's
// middle, where its strain is read and its loop kept, on the node between
// a lightly and a heavily strained sublayer, whose mean overstates the
// middle's strain (by up to 30 % on examples/eql at 0.6 g); with an odd
// count the middle is a sublayer's middle.
// Throws UsageError for fmax not above 0 or a mesh beyond max_sublayers;
// what detail::column throws for a site the waves cannot cross.
Mesh mesh(const Site& site, double fmax, const std::vector<bool>& strained = {});

}  // namespace vantorik::detail::nl
