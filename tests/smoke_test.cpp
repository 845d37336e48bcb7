// The whole program on the smallest site with a closed-form answer: one
// uniform layer over its base, the spectrum given at the base.
#include "testutil.h"

using namespace testutil;

TEST(Smoke, UniformLayerRunsToCompletion) {
  TempDir site;
  writefile(site.path / "layer.csv", "0,1.8,200,1,0.05\r\n20,2.0,400,1,0.02\r\n");
  writefile(site.path / "S_AG.csv", "1,0\r\n0.1,6\r\n0.4,6\r\n1.0,6\r\n");
  writefile(site.path / "depth.csv", "0\r\n5\r\n");
  Result r = runprogram(site.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, bannerbytes() + completionbytes());
  EXPECT_EQ(readfile(site.path / "response.csv"),
            "z,Amax,Vmax,Dmax,gmamax,taumax\r\n"
            " 0.000000E+00, 0.763944E+01, 0.486342E+00, 0.309615E-01, 0.000000E+00, 0.000000E+00,\r\n"
            " 0.500000E+01, 0.705792E+01, 0.449321E+00, 0.286047E-01, 0.930575E-03, 0.670014E+02,\r\n");
}
