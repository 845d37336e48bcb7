#include "input/depth.h"

#include <cmath>

namespace vantorik::detail {

bool incolumn(const AnalysisState& s, double z) {
  const double bottom = s.nlayer >= 0 ? s.zt(s.nlayer + 1) : 0.0;
  return !(std::isnan(z) || z < 0 || z > bottom);
}

void readdepth(AnalysisState& s, InputFile f, std::vector<double>* listed) {
  const std::int32_t rows = countrows(f);
  s.ndepth = 0;
  s.ndropped = 0;
  create(s.zo, 1, rows, "zo", "depth.csv");

  rewind(f);
  // One working depth for the whole file: a record whose only field is empty
  // repeats the depth before it.
  double z = 0;
  for (std::int32_t rec = 0; rec < rows; ++rec) {
    readlist(f, {&z});
    if (listed) listed->push_back(z);
    if (!incolumn(s, z)) {
      ++s.ndropped;
      continue;
    }
    ++s.ndepth;
    s.zo(s.ndepth) = z;
  }
  closeinput(f);
}

}  // namespace vantorik::detail