#include "input/depth.h"

#include <cmath>

namespace vantorik::detail {

bool incolumn(double bottom, double z) { return !(std::isnan(z) || z < 0 || z > bottom); }

double basetop(const std::vector<Layer>& layers) { return layers.empty() ? 0.0 : layers.back().top; }

std::vector<double> readdepths(InputFile f) {
  const std::int32_t rows = countrows(f);
  std::vector<double> listed;
  makevector(listed, rows, sizeof(double), "zo", files::depth);
  rewind(f);
  // One working depth for the whole file: a record whose only field is empty
  // repeats the depth before it.
  double z = 0;
  for (double& d : listed) {
    readlist(f, {&z});
    d = z;
  }
  closeinput(f);
  return listed;
}

}  // namespace vantorik::detail
