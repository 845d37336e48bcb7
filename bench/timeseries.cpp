// One linear analysis of a recorded motion: the NGA record of the timeseries
// example (4,096 values) through the layered example's column, timed whole
// (transfer functions, transforms, peaks at every depth, the three response
// spectra) and without the spectra (the peaks an iteration needs), best and
// median of 51 runs each, in processor time (the machine may be shared). The
// record is read once.
//
//   bench_timeseries [site folder] [record]
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <string>
#include <vector>

#include "vantorik/vantorik.h"

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : VANTORIK_SOURCE_DIR "/examples/layered";
  const std::string path = argc > 2 ? argv[2] : VANTORIK_SOURCE_DIR "/examples/timeseries/NIS090.AT2";
  const vantorik::Site site = vantorik::read_site(folder);
  const vantorik::Record record = vantorik::read_motion(path);
  for (bool spectra : {true, false}) {
    vantorik::TimeseriesOptions o;
    o.spectra = spectra;
    std::vector<double> ms;
    std::size_t window = 0;
    for (int i = 0; i < 51; ++i) {
      const std::clock_t t0 = std::clock();
      const vantorik::TimeseriesResult r = vantorik::timeseries(site, record, o);
      const std::clock_t t1 = std::clock();
      window = r.window;
      ms.push_back(1000.0 * static_cast<double>(t1 - t0) / CLOCKS_PER_SEC);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%s: %zu values, window %zu, %zu depths: best %.2f ms, median %.2f ms\n",
                spectra ? "whole analysis" : "peaks alone", record.acceleration.size(), window, site.depths.size(),
                ms.front(), ms[ms.size() / 2]);
  }
  return 0;
}
