// bench_eql: the speed of the strain-compatible iteration. Each pass is one
// in-memory analysis of the site at the surface and the mid-layer depths, so
// a whole iteration should stay far below the time of reading the files.
//
//   bench_eql [source folder]      (default: the source tree it was built from)
//
// Two sites: examples/eql as it stands (eleven layers, nine with curves), and
// examples/layered (six layers) with the same clay curve on its two clay
// layers and the sand curve on the fill and the two sand layers.
#include <cstdio>
#include <exception>
#include <string>

#include "timing.h"
#include "vantorik/vantorik.h"

namespace {

void report(const char* name, const vantorik::Site& site, const vantorik::Curves& curves) {
  // Seconds per iteration: the best of five rounds of whole iterations.
  std::size_t passes = 0;
  const double t = 1 / bench::rate(5, 0.2, [&] { passes = vantorik::iterate(site, curves).passes.size(); });
  std::printf("%-26s %2zu layers, %2zu passes: %8.3f ms per iteration, %8.1f us per pass, %9.0f passes/s\n", name,
              site.layers.size() - 1, passes, t * 1e3, t / static_cast<double>(passes) * 1e6,
              static_cast<double>(passes) / t);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string root = std::string(argc > 1 ? argv[1] : VANTORIK_SOURCE_DIR) + "/examples/";
  try {
    const std::string eql = root + "eql";
    const vantorik::Site site = vantorik::read_site(eql);
    const vantorik::Curves curves =
        vantorik::parse_curves(bench::slurp(eql + "/" + vantorik::files::curves), static_cast<int>(site.layers.size()) - 1);
    report("examples/eql", site, curves);

    const std::string layered = root + "layered";
    const vantorik::Site plain = vantorik::read_site(layered);
    // Rows 1 (fill) and 2 (soft clay) of examples/eql carry the sand and the clay curve.
    const auto& sand = curves.layer[0];
    const auto& clay = curves.layer[1];
    const vantorik::Curves assigned{{sand, clay, clay, sand, sand, {}}};
    report("examples/layered + curves", plain, assigned);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_eql: %s\n", e.what());
    return 2;
  }
  return 0;
}
