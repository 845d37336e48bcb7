#pragma once

#include <complex>
#include <vector>

#include "vantorik/vantorik.h"

namespace vantorik {

using complex = std::complex<double>;

// The column as the waves see it: rows 0 .. n, row n the base.
struct Column {
  int n = 0;                       // layers above the base
  std::vector<double> top, h;      // top depth; thickness (layers only)
  std::vector<double> rho, v;      // density, design velocity cv * vs
  std::vector<complex> vstar;      // V sqrt(1 + 2 i damping)
  std::vector<complex> alpha;      // impedance ratio of each layer to the row below it
};

// Throws UsageError for a row the waves cannot cross.
Column column(const Site& site);

// Up- and down-going amplitudes a[m], b[m] at the top of every row, with
// a[0] = b[0] = 1 at the free surface.
void waves(const Column& c, double f, std::vector<complex>& a, std::vector<complex>& b);

// The displacement the input motion is given as: the outcrop of row q
// (1-based), or within the column at the top of the base for q = 0.
complex inputmotion(const Column& c, int q, const std::vector<complex>& a, const std::vector<complex>& b);

// A point of the column: the layer holding depth z and the depth below its
// top. A point on an interface belongs to the layer above.
struct Point {
  double z = 0;
  int layer = 0;
  double local = 0;
};

// The depths of the list kept as "response.csv" keeps them: numbers from 0
// down to the top of the base.
std::vector<Point> points(const Column& c, const std::vector<double>& depths);

// Displacement and shear strain at a point, for the waves a, b at circular
// frequency omega.
struct Wave {
  complex u, strain;
};
Wave wave(const Column& c, const Point& p, double omega, const std::vector<complex>& a, const std::vector<complex>& b);

}  // namespace vantorik
