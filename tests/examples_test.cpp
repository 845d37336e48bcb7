// The bundled example sites run end to end: each folder under examples/ holds
// the three input files and the mode.csv and response.csv the program writes
// for them, byte for byte. Also a large generated site, run to completion.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "testutil.h"

using namespace testutil;
namespace fs = std::filesystem;

TEST(ExampleSites, ReproduceTheirResultFilesExactly) {
  const std::vector<fs::path> sites = examplesites();
  ASSERT_GE(sites.size(), 3u);  // uniform, layered, outcrop at least
  for (const fs::path& site : sites) {
    SCOPED_TRACE(site.filename().string());
    TempDir run;
    // A site with curves holds the results of its converged profile.
    const bool iterated = fs::exists(site / "curves.csv");
    fs::copy_file(site / (iterated ? "layer_eq.csv" : "layer.csv"), run.path / "layer.csv");
    for (const char* input : {"S_AG.csv", "depth.csv"})
      fs::copy_file(site / input, run.path / input);
    const Result r = runprogram(run.path);
    EXPECT_EQ(r.status, 0);
    // The iterated site's converged profile strains its soft clay by 2 %.
    EXPECT_EQ(r.err, site.filename() == "eql" ? "vantorik: warning: response.csv: the largest peak shear strain, 0.020369 at depth 11, exceeds 0.01 (1 %), beyond what a linear analysis can represent; the usual cause is a spectrum in other units than the depths (gal with depths in m: scale factor 0.01)\n" : "");
    EXPECT_EQ(r.out, bannerbytes() + completionbytes());
    for (const char* result : {"mode.csv", "response.csv"}) {
      ASSERT_TRUE(fs::exists(run.path / result)) << result;
      EXPECT_EQ(readfile(run.path / result), readfile(site / result)) << result;
    }
  }
}

// 1,000 layers over a base and 100,000 depth points: the run completes and
// writes every row. (Its speed is measured on the optimised build.)
TEST(LargeSite, ThousandLayersAndHundredThousandDepthsComplete) {
  TempDir site;
  std::string layer;
  char line[160];
  const int nlayer = 1000;
  const double thick = 0.5;
  for (int i = 0; i <= nlayer; ++i) {
    // Stiffening with depth, with a soft band every 50 layers; the last row is the base.
    const double vs = i == nlayer ? 700 : 100 + 0.5 * i - (i % 50 < 5 ? 40 : 0);
    const double rho = i == nlayer ? 2.1 : 1.6 + 0.0004 * i;
    const double h = i == nlayer ? 0.02 : 0.03 + 0.00001 * (i % 7);
    std::snprintf(line, sizeof line, "%.17g,%.17g,%.17g,0.95,%.17g\r\n", i * thick, rho, vs, h);
    layer += line;
  }
  writefile(site.path / "layer.csv", layer);
  writefile(site.path / "S_AG.csv", "1,1001\r\n0.02,3.8\r\n0.16,8\r\n0.64,8\r\n5,1.024\r\n");
  std::string depth;
  const int ndepth = 100000;
  for (int j = 0; j < ndepth; ++j) {
    std::snprintf(line, sizeof line, "%.17g\r\n", j * (nlayer * thick) / (ndepth - 1));
    depth += line;
  }
  writefile(site.path / "depth.csv", depth);

  const Result r = runprogram(site.path);
  EXPECT_EQ(r.status, 0);
  // A column this deep rings longer than the spectrum reaches.
  EXPECT_EQ(r.err, "vantorik: warning: mode.csv: the natural period 5.3281 of mode 1 lies outside the periods of "
                   "S_AG.csv (0.02 to 5): the spectrum's last value is held there\n");
  EXPECT_EQ(r.out, bannerbytes() + completionbytes());
  const std::string response = readfile(site.path / "response.csv");
  EXPECT_EQ(response.size(), 32 + static_cast<std::size_t>(ndepth) * 86);  // header, then 84 + CR LF per row
  const std::string mode = readfile(site.path / "mode.csv");
  EXPECT_EQ(mode.find("NaN"), std::string::npos);
}
