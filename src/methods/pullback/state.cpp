#include "methods/pullback/state.h"

#include <new>
#include <string>

#include "core/stop.h"
#include "input/reader.h"

namespace vantorik::detail {

namespace {

void allocate(std::vector<double>& v, std::int64_t count, const char* name, const char* sizedby) {
  makevector(v, count, sizeof(double), name, sizedby, 0.0);
}

}  // namespace

void create(Array<double>& a, std::int64_t lo, std::int64_t hi, const char* name, const char* sizedby) {
  allocate(a.v, hi - lo + 1, name, sizedby);
  a.lo = lo;
  a.hi = hi < lo ? lo - 1 : hi;
}

void create(Matrix& m, std::int64_t rows, std::int64_t cols, const char* name, const char* sizedby) {
  if (rows < 0) rows = 0;
  if (cols < 0) cols = 0;
  // rows * cols cannot overflow here: both come from 32-bit counts.
  allocate(m.v, rows * cols, name, sizedby);
  m.rows = rows;
  m.cols = cols;
}

}  // namespace vantorik::detail