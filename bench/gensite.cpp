// Writes a large site for the benchmark into a folder: 1,000 layers over a
// base, a 10,000-row design spectrum and 1,000,000 output depths. Values vary
// as in real soil profiles (velocity and density growing with depth, scattered
// thicknesses and damping), with a fixed seed so every run sees the same files.
//
//   bench_gensite <folder> [layers] [depths] [spectrum rows]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

std::FILE* create(const std::string& dir, const char* name) {
  const std::string path = dir + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::perror(path.c_str());
    std::exit(1);
  }
  return f;
}

void finish(std::FILE* f) {
  if (std::fclose(f) != 0) {
    std::perror("close");
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder> [layers] [depths] [spectrum rows]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const long nlayer = argc > 2 ? std::atol(argv[2]) : 1000;
  const long ndepth = argc > 3 ? std::atol(argv[3]) : 1000000;
  const long nper = argc > 4 ? std::atol(argv[4]) : 10000;
  std::mt19937_64 rng(20220428);
  std::uniform_real_distribution<double> unit(0.0, 1.0);

  // Layers: thickness 0.5 to 3.5, velocity rising from about 100 with depth,
  // density 1.5 to 2.2, velocity coefficient mostly 1, damping 1 % to 15 %.
  std::FILE* layer = create(dir, "layer.csv");
  double z = 0;
  for (long i = 0; i <= nlayer; ++i) {
    const bool base = i == nlayer;
    const double vs = base ? 800.0 : std::round(100 + 0.25 * z + 60 * unit(rng));
    const double rho = base ? 2.1 : std::round((1.5 + 0.0003 * z + 0.3 * unit(rng)) * 100) / 100;
    const double cv = unit(rng) < 0.8 ? 1.0 : std::round((0.8 + 0.4 * unit(rng)) * 100) / 100;
    const double he = base ? 0.01 : std::round((0.01 + 0.14 * unit(rng)) * 1000) / 1000;
    std::fprintf(layer, "%.2f,%.2f,%.0f,%.2f,%.3f\r\n", z, std::min(rho, 2.2), vs, cv, he);
    z += std::round((0.5 + 3.0 * unit(rng)) * 100) / 100;
  }
  finish(layer);
  double bottom = 0;
  {
    // The top of the base is the last depth written.
    std::FILE* f = std::fopen((dir + "/layer.csv").c_str(), "rb");
    char line[128];
    while (std::fgets(line, sizeof line, f)) bottom = std::atof(line);
    std::fclose(f);
  }

  // Spectrum: periods 0.01 to 10 on a logarithmic scale, a plateau between a
  // rising and a falling branch, with a scatter of a few per cent.
  std::FILE* sag = create(dir, "S_AG.csv");
  // The spectrum is given at the outcrop of the base, so it is pulled back.
  std::fprintf(sag, "1.0,%ld\r\n", nlayer + 1);
  for (long j = 0; j < nper; ++j) {
    const double t = 0.01 * std::pow(1000.0, static_cast<double>(j) / static_cast<double>(nper - 1));
    double a = t < 0.16 ? 3.2 + (8.0 - 3.2) * (t - 0.01) / 0.15 : t < 0.64 ? 8.0 : 5.12 / t;
    a *= 1 + 0.05 * (unit(rng) - 0.5);
    std::fprintf(sag, "%.6g,%.5g\r\n", t, a);
  }
  finish(sag);

  // Depths: from the surface to the top of the base in small irregular steps,
  // a few outside the column (dropped by the program), written with as many
  // decimals as a survey would give.
  std::FILE* depth = create(dir, "depth.csv");
  const double step = bottom / static_cast<double>(ndepth);
  for (long k = 0; k < ndepth; ++k) {
    double d = step * (static_cast<double>(k) + unit(rng));
    if (k % 100000 == 99999) d = -1;
    std::fprintf(depth, k % 3 == 0 ? "%.4f\r\n" : "%.3f\r\n", d);
  }
  finish(depth);
  return 0;
}
