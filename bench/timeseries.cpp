// The recorded-motion analysis timed: one linear analysis of the NGA record of
// the timeseries example (4,096 values) through the layered example's column,
// whole (transfer functions, transforms, peaks at every depth, the three
// response spectra) and without the spectra (the peaks alone); and the
// strain-compatible iteration of the eql example on the same record
// (vantorik::iterate with method timeseries, every pass's peak strains), then
// the whole of vantorik-eql --method timeseries in memory (the iteration and
// the converged profile's files, its spectra included). Best and median of
// 51 runs each (11 for the iterations), in processor time (the machine may
// be shared). The files are read once.
//
//   bench_timeseries [site folder] [record] [eql site folder]
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "timing.h"
#include "vantorik/vantorik.h"

namespace {

void timed(const char* what, int runs, const std::function<std::string()>& run) {
  std::vector<double> ms;
  std::string said;
  for (int i = 0; i < runs; ++i) {
    const std::clock_t t0 = std::clock();
    said = run();
    const std::clock_t t1 = std::clock();
    ms.push_back(1000.0 * static_cast<double>(t1 - t0) / CLOCKS_PER_SEC);
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%s%s: best %.2f ms, median %.2f ms\n", what, said.c_str(), ms.front(), ms[ms.size() / 2]);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : VANTORIK_SOURCE_DIR "/examples/layered";
  const std::string path = argc > 2 ? argv[2] : VANTORIK_SOURCE_DIR "/examples/timeseries/NIS090.AT2";
  const std::string eql = argc > 3 ? argv[3] : VANTORIK_SOURCE_DIR "/examples/eql";
  const vantorik::Site site = vantorik::read_site(folder);
  const vantorik::Record record = vantorik::read_motion(path);
  for (bool spectra : {true, false}) {
    vantorik::TimeseriesOptions o;
    o.spectra = spectra;
    timed(spectra ? "whole analysis" : "peaks alone", 51, [&] {
      const vantorik::TimeseriesResult r = vantorik::timeseries(site, record, o);
      char text[128];
      std::snprintf(text, sizeof text, " (%zu values, window %zu, %zu depths)", record.acceleration.size(), r.window,
                    r.z.size());
      return std::string(text);
    });
  }

  const std::string texts[4] = {bench::slurp(eql + "/layer.csv"), bench::slurp(eql + "/S_AG.csv"),
                                bench::slurp(eql + "/depth.csv"), bench::slurp(eql + "/curves.csv")};
  const vantorik::Site soft = vantorik::parse_site(texts[0], texts[1], texts[2]);
  const vantorik::Curves curves = vantorik::parse_curves(texts[3], static_cast<int>(soft.layers.size()) - 1);
  vantorik::EqlOptions o;
  o.method = "timeseries";
  o.motion = record;
  timed("strain-compatible iteration", 11, [&] {
    const vantorik::EqlResult r = vantorik::iterate(soft, curves, o);
    return " (" + std::to_string(r.passes.size()) + " passes" + (r.converged_flag ? ", converged)" : ", not converged)");
  });
  timed("vantorik-eql --method timeseries in memory", 11, [&] {
    const vantorik::EqlOutcome out = vantorik::eql_texts(texts[0], texts[1], texts[2], texts[3], o);
    return " (status " + std::to_string(out.status) + ")";
  });
  return 0;
}
