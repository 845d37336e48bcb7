// bench_eql: the speed of the strain-compatible iteration. Each pass is one
// in-memory analysis of the site at the surface and the mid-layer depths, so
// a whole iteration should stay far below the time of reading the files.
//
//   bench_eql [source folder]      (default: the source tree it was built from)
//
// Two sites: examples/eql as it stands (eleven layers, nine with curves), and
// examples/layered (six layers) with the same clay curve on its two clay
// layers and the sand curve on the fill and the two sand layers.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "vantorik/vantorik.h"

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Best of several rounds of whole iterations: seconds per iteration.
double timeiteration(const vantorik::Site& site, const vantorik::Curves& curves, std::size_t& passes) {
  using clock = std::chrono::steady_clock;
  double best = 1e30;
  for (int round = 0; round < 5; ++round) {
    int n = 0;
    const auto start = clock::now();
    double elapsed = 0;
    do {
      const vantorik::EqlResult r = vantorik::iterate(site, curves);
      passes = r.passes.size();
      ++n;
      elapsed = std::chrono::duration<double>(clock::now() - start).count();
    } while (elapsed < 0.2);
    best = std::min(best, elapsed / n);
  }
  return best;
}

void report(const char* name, const vantorik::Site& site, const vantorik::Curves& curves) {
  std::size_t passes = 0;
  const double t = timeiteration(site, curves, passes);
  std::printf("%-26s %2zu layers, %2zu passes: %8.3f ms per iteration, %8.1f us per pass, %9.0f passes/s\n", name,
              site.layers.size() - 1, passes, t * 1e3, t / static_cast<double>(passes) * 1e6,
              static_cast<double>(passes) / t);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string root = std::string(argc > 1 ? argv[1] : VANTORIK_SOURCE_DIR) + "/examples/";
  try {
    const std::string eql = root + "eql/";
    const vantorik::Site site = vantorik::parse_site(slurp(eql + "layer.csv"), slurp(eql + "S_AG.csv"), slurp(eql + "depth.csv"));
    const vantorik::Curves curves = vantorik::parse_curves(slurp(eql + "curves.csv"), static_cast<int>(site.layers.size()) - 1);
    report("examples/eql", site, curves);

    const std::string layered = root + "layered/";
    const vantorik::Site plain =
        vantorik::parse_site(slurp(layered + "layer.csv"), slurp(layered + "S_AG.csv"), slurp(layered + "depth.csv"));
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
