// A small site analysed on numbers and run whole in memory, through the
// installed header alone. Exit status 0 when both give the expected results.
#include <vantorik/vantorik.h>

#include <cmath>
#include <cstdio>

#ifndef VANTORIK_VERSION
#error "<vantorik/vantorik.h> gives no VANTORIK_VERSION"
#endif

int main() {
  std::printf("vantorik %s\n", VANTORIK_VERSION);
  vantorik::Site site;
  site.layers = {{0, 1.8, 200, 1, 0.05}, {20, 2.0, 400, 1, 0.02}};
  site.spectrum = {{0.1, 6}, {1.0, 6}};
  site.depths = {0, 5};
  const vantorik::Result r = vantorik::analyse(site, 2);
  std::printf("fs %.6f %.6f\n", r.frequency[0], r.frequency[1]);
  if (std::fabs(r.frequency[0] - 2.5) > 1e-9 || std::fabs(r.frequency[1] - 7.5) > 1e-9) return 1;

  const vantorik::RunOutcome run = vantorik::run_texts("0,1.8,200,1,0.05\r\n20,2.0,400,1,0.02\r\n",
                                                       "1,0\r\n0.1,6\r\n1.0,6\r\n", "0\r\n5\r\n");
  std::printf("status %d, %zu console bytes\n", run.status, run.console.size());
  if (run.status != vantorik::exit_done || !run.mode_csv || !run.response_csv) return 1;
  if (run.mode_csv->rfind("mode,  1,\r\nfs, 0.250000E+01,\r\n", 0) != 0) return 1;
  return 0;
}
