#pragma once

#include <vector>

#include "input/reader.h"
#include "vantorik/vantorik.h"

namespace vantorik::detail {

// Whether a listed depth is a point of the column whose base's top is at
// bottom: a number from the surface down to the top of the base.
bool incolumn(double bottom, double z);

// The top of the base of the rows (0 for none).
double basetop(const std::vector<Layer>& layers);

// Reads "depth.csv" (one depth a row), every depth as listed, those outside
// the column too (the analyses drop them; the warnings count them): size(n)
// is told the number of records first, then each(z) takes every depth in
// turn. A long list then goes where it is kept without a copy between.
template <class Size, class Each>
void readdepths(InputFile f, Size size, Each each) {
  const std::int32_t rows = countrows(f);
  size(rows);
  rewind(f);
  // One working depth for the whole file: a record whose only field is empty
  // repeats the depth before it.
  double z = 0;
  for (std::int32_t rec = 0; rec < rows; ++rec) {
    readlist(f, {&z});
    each(z);
  }
  closeinput(f);
}

// The same into a vector.
std::vector<double> readdepths(InputFile f);

}  // namespace vantorik::detail
