// The column stepped through a record: Newmark's average acceleration
// (Newmark 1959) with equilibrium iterations on Newton's tangent, the
// step's matrix taken tridiagonal (the damping by its band) and the residual
// whole; steps halved where the strains move fast or the iterations do not
// converge, every loop bounded.
#pragma once

#include <cstdint>
#include <vector>

#include "methods/nonlinear/damping.h"
#include "methods/nonlinear/mesh.h"
#include "methods/nonlinear/soil.h"

namespace vantorik::detail::nl {

struct Setup {
  const Mesh* mesh = nullptr;
  std::vector<Material> material;   // per sublayer
  std::vector<double> damping;      // viscous damping matrix, unknowns squared
  bool rigid = true;                // the record within the column at the top of the base
  std::vector<double> input;        // the record, then the tail's zeros
  std::size_t record_samples = 0;   // the record's own
  // The tail ends early where a window of this many samples stays below
  // quiet times the peak accelerations at the surface and the top of the base.
  std::size_t quiet_samples = 1;
  double quiet = 0;
  double dt = 0;                    // the record's step
  int divisions = 1;                // steps per record step before any halving
  double tolerance = 1e-7;
  int max_iterations = 40;
  int max_halvings = 6;
  double strain_step = 0.5;
  std::vector<int> points;          // sublayer of each depth point
  std::vector<double> weight;       // where the point lies in it, 0 at its top to 1 at its bottom
  // The strain and stress of a point: on the line through the middles of
  // two sublayers of its layer, (1 - w) of the upper's and w of the lower's;
  // w falls outside 0 to 1 where the line is carried beyond those middles to
  // the layer's top or bottom.
  std::vector<int> upper, lower;
  std::vector<double> between;
  std::vector<int> loops;           // sublayers whose stress-strain histories are kept
  std::size_t loop_samples = 0;     // kept over this many record samples
};

struct Histories {
  // Per record sample (the record and the tail stepped): absolute accelerations.
  std::vector<double> surface, basetop;
  // Per depth point: peaks.
  std::vector<double> aabs, vrel, drel, strain, stress;
  // Per sublayer: the largest |strain| and |stress| over every step.
  std::vector<double> element_strain, element_stress;
  std::vector<std::vector<double>> loop_strain, loop_stress;
  std::int64_t steps = 0, substeps = 0, unconverged = 0, iterations = 0;
  int max_iterations = 0;
  double max_residual = 0, worst_time = 0;
};

// Throws Error (exit_nonfinite) when a step's numbers stop being finite.
Histories integrate(const Setup& s);

}  // namespace vantorik::detail::nl
