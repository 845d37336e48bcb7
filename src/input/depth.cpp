#include "input/depth.h"

#include <cmath>

namespace vantorik::detail {

bool incolumn(double bottom, double z) { return !(std::isnan(z) || z < 0 || z > bottom); }

double basetop(const std::vector<Layer>& layers) { return layers.empty() ? 0.0 : layers.back().top; }

std::vector<double> readdepths(InputFile f) {
  std::vector<double> listed;
  readdepths(
      std::move(f), [&](std::int64_t rows) { makevector(listed, rows, sizeof(double), "zo", files::depth); },
      [&, i = std::size_t{0}](double z) mutable { listed[i++] = z; });
  return listed;
}

}  // namespace vantorik::detail
