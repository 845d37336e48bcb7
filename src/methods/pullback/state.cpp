#include "methods/pullback/state.h"

#include <new>
#include <string>

#include "core/stop.h"

namespace vantorik::detail {

namespace {

template <class Vec>
void allocate(Vec& v, std::int64_t count, std::size_t elem, const char* name, const char* sizedby) {
  if (count < 0) count = 0;
  // The diagnostic starts with the input file whose rows set the size.
  const std::string from = sizedby ? std::string(sizedby) + ": " : std::string();
  if (count > max_array_bytes / static_cast<std::int64_t>(elem)) {
    stoprun(exit_runtime, from + "array " + name + " of " + std::to_string(count) +
                              " elements is larger than 2147483647 bytes");
  }
  try {
    v.assign(static_cast<std::size_t>(count), 0.0);
  } catch (const std::bad_alloc&) {
    stoprun(exit_memory, from + "out of memory creating array " + name + " of " + std::to_string(count) +
                             " elements");
  }
}

}  // namespace

void create(Array<double>& a, std::int64_t lo, std::int64_t hi, const char* name, const char* sizedby) {
  allocate(a.v, hi - lo + 1, sizeof(double), name, sizedby);
  a.lo = lo;
  a.hi = hi < lo ? lo - 1 : hi;
}

void create(Matrix& m, std::int64_t rows, std::int64_t cols, const char* name, const char* sizedby) {
  if (rows < 0) rows = 0;
  if (cols < 0) cols = 0;
  // rows * cols cannot overflow here: both come from 32-bit counts.
  allocate(m.v, rows * cols, sizeof(double), name, sizedby);
  m.rows = rows;
  m.cols = cols;
}

}  // namespace vantorik::detail