// The small-strain viscous damping of the column: a constant ratio over its
// modes, or Rayleigh damping at two frequencies (Kwok et al. 2007).
#pragma once

#include <vector>

#include "methods/nonlinear/mesh.h"
#include "vantorik/vantorik.h"

namespace vantorik::detail::nl {

// The eigenvalues (increasing) and orthonormal eigenvectors of a symmetric
// tridiagonal matrix: diagonal d (n), off-diagonal e (n - 1). vectors[k * n + i]
// is component i of vector k. Implicit QL with Wilkinson's shift; each
// eigenvalue takes at most 60 sweeps, else UsageError.
void tridiagonaleigen(std::vector<double> d, std::vector<double> e, std::vector<double>& values,
                      std::vector<double>& vectors);

// The unknowns of the column: nodes 0 .. elements - 1 on a rigid base (the
// top of the base moves with the record), 0 .. elements on an elastic one.
inline int unknowns(const Mesh& m, bool rigid) { return rigid ? m.elements : m.elements + 1; }

// The column's first mode on a rigid base from the travel time, Hz.
double firstfrequency(const Mesh& m);

// The damping matrix (dense, row-major, unknowns squared) for the damping
// ratio of each sublayer, acting on the motion relative to the top of the
// base: frequency_independent, 2 xi_n omega_n in every mode of the column on
// a rigid base, xi_n the sublayers' ratios weighted by the strain energy each
// holds in the mode; rayleigh, each sublayer's a0 M + a1 K with its ratio at
// the first frequency and at multiple times it.
std::vector<double> dampingmatrix(const Mesh& m, const std::vector<double>& xi, bool rigid, ViscousDamping kind,
                                  double multiple);

}  // namespace vantorik::detail::nl
