// One linear analysis of a recorded motion: the NGA record of the timeseries
// example (4,096 values) through the layered example's column, timed whole
// (transfer functions, transforms, peaks at every depth, the three response
// spectra), best and median of 51 runs. The record is read once.
//
//   bench_timeseries [site folder] [record]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "vantorik/vantorik.h"

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : VANTORIK_SOURCE_DIR "/examples/layered";
  const std::string path = argc > 2 ? argv[2] : VANTORIK_SOURCE_DIR "/examples/timeseries/NIS090.AT2";
  const vantorik::Site site = vantorik::read_site(folder);
  const vantorik::Record record = vantorik::read_motion(path);
  std::vector<double> ms;
  std::size_t window = 0;
  for (int i = 0; i < 51; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    const vantorik::TimeseriesResult r = vantorik::timeseries(site, record);
    const auto t1 = std::chrono::steady_clock::now();
    window = r.window;
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%zu values, window %zu, %zu depths: best %.3f ms, median %.3f ms\n", record.acceleration.size(),
              window, site.depths.size(), ms.front(), ms[ms.size() / 2]);
  return 0;
}
