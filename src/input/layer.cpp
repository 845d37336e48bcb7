#include "input/layer.h"

#include "core/stop.h"

namespace vantorik::detail {

std::vector<Layer> readlayers(InputFile f) {
  const std::int64_t rows = countrows(f);
  std::vector<Layer> layers;
  // The rows' five values are sized as five arrays of the run, named by the first.
  makevector(layers, rows, sizeof(double), "zt", files::layer);
  rewind(f);
  for (Layer& l : layers) readlist(f, {&l.top, &l.density, &l.velocity, &l.coefficient, &l.damping});
  closeinput(f);
  return layers;
}

void checklayers(const std::vector<Layer>& layers) {
  const std::int64_t nl = static_cast<std::int64_t>(layers.size()) - 1;
  // An empty file has no first row: it fails like a first row not at depth 0.
  if (nl < 0) failcheck(failure(Check::top_depth, files::layer));
  if (!(layers[0].top == 0)) failcheck(failure(Check::top_depth, files::layer, 1, layers[0].top));
  for (std::int64_t i = 1; i <= nl; ++i) {
    // A difference that is not a number passes: only a real overlap stops.
    const double h = layers[static_cast<std::size_t>(i)].top - layers[static_cast<std::size_t>(i - 1)].top;
    if (h <= 0) {
      CheckFailure f = failure(Check::thickness, files::layer, i + 1, h);
      f.layer = i;
      failcheck(std::move(f));
    }
  }
}

}  // namespace vantorik::detail
