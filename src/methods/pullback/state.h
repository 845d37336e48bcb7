// AnalysisState: every array and scalar of one run. The stages share data only
// through it. Arrays keep the index ranges the algorithms are written in:
// from 1, except fn, which runs from 0.
#pragma once

#include <cassert>
#include <optional>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/column.h"
#include "input/reader.h"

namespace vantorik::detail {

// The accessors check their indices only where NDEBUG is not defined (the
// sanitizer build); the normal and release builds define it and pay nothing.

// A one-dimensional array with the index range lo..hi (empty when hi < lo).
template <class T>
struct Array {
  std::int64_t lo = 1;
  std::int64_t hi = 0;
  std::vector<T> v;

  T& operator()(std::int64_t i) {
    assert(i >= lo && i <= hi && i - lo < size());
    return v[static_cast<std::size_t>(i - lo)];
  }
  const T& operator()(std::int64_t i) const {
    assert(i >= lo && i <= hi && i - lo < size());
    return v[static_cast<std::size_t>(i - lo)];
  }
  std::int64_t size() const { return static_cast<std::int64_t>(v.size()); }
};

// A two-dimensional array (row, column), rows and columns from 1, stored row
// by row.
struct Matrix {
  std::int64_t rows = 0;
  std::int64_t cols = 0;
  std::vector<double> v;

  double& operator()(std::int64_t i, std::int64_t k) {
    assert(i >= 1 && i <= rows && k >= 1 && k <= cols);
    return v[static_cast<std::size_t>((i - 1) * cols + (k - 1))];
  }
  double operator()(std::int64_t i, std::int64_t k) const {
    assert(i >= 1 && i <= rows && k >= 1 && k <= cols);
    return v[static_cast<std::size_t>((i - 1) * cols + (k - 1))];
  }
};

// Creating an array: a size in bytes beyond 32 bits (signed) is refused with
// exit status 2 before any memory is asked for; memory that cannot be had
// ends the run with exit status 1. Every element starts at zero.
// sizedby names the input file whose rows set the size, for the diagnostic
// of an array that cannot be had.
void create(Array<double>& a, std::int64_t lo, std::int64_t hi, const char* name, const char* sizedby = nullptr);
void create(Matrix& m, std::int64_t rows, std::int64_t cols, const char* name, const char* sizedby = nullptr);


struct AnalysisState {
  // Scalars.
  std::int32_t nmode = 0;
  std::int32_t nlayer = 0;
  double tg = 0;
  double msum = 0;
  double sfac = 0;
  std::int32_t inputlayer = 0;
  std::int32_t nper = 0;
  std::int32_t ndepth = 0;
  double df = 0;

  // Layer rows 1..nlayer+1 (the last row is the base), layers 1..nlayer.
  Array<double> zt, rho, vs, cv, vsd, he;
  Array<double> th, r;
  Array<double> a0, b0;  // standing-wave coefficients of the last frequency evaluated
  Matrix a, b;           // (1..nlayer+1, 1..nmode): a0, b0 kept at fn(k)

  // Spectrum rows (1..nper, 1..2): period, scaled acceleration.
  Matrix s_ag0;

  // Depth points 1..ndepth (room for every record of the depth file).
  Array<double> zo;

  // Per mode: fn from 0, the rest from 1.
  Array<double> fn, hm, cd, beta, rme, absh, s_ag, s_db;

  // Mode shapes (1..ndepth, 1..nmode).
  Matrix phi, dphi, gdphi;

  // The column of the layer rows under the format's complex modulus, made
  // at the first transfer amplitude and kept for the rest.
  mutable std::optional<Column> column;

  // How many depth records lie outside the column: the run keeps the depths
  // in the column alone, and the warnings count the others.
  std::int64_t ndropped = 0;
};

}  // namespace vantorik::detail