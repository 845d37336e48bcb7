// bench_rvt: the random-vibration analysis (Google Benchmark).
//
//   bench_rvt [Google Benchmark options]
//
// One linear analysis of examples/layered with each peak factor (the fit of
// the motion, the propagation to every depth, the peaks and the output
// spectra), and its parts: the fit alone and one peak factor; and the
// strain-compatible iteration of examples/eql by the random-vibration method.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "methods/rvt/motion.h"
#include "methods/rvt/peak.h"
#include "vantorik/vantorik.h"

namespace {

const vantorik::Site& layered() {
  static const vantorik::Site site = vantorik::read_site(VANTORIK_SOURCE_DIR "/examples/layered");
  return site;
}

void BM_RvtLayered(benchmark::State& state) {
  vantorik::RvtOptions o;
  o.peak_factor = state.range(0) ? vantorik::PeakFactor::clh : vantorik::PeakFactor::vanmarcke;
  const vantorik::Site& site = layered();
  for (auto _ : state) benchmark::DoNotOptimize(vantorik::rvt(site, o).surface_acceleration);
  state.SetLabel(vantorik::detail::peakfactorname(o.peak_factor));
}
BENCHMARK(BM_RvtLayered)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The fit of the layered example's motion on its propagation grid (0.005 in ln f).
void BM_MotionFit(benchmark::State& state) {
  const vantorik::detail::Design d = vantorik::detail::fitteddesign(layered());
  const auto kind = state.range(0) ? vantorik::PeakFactor::clh : vantorik::PeakFactor::vanmarcke;
  int corrections = 0;
  for (auto _ : state) {
    const vantorik::detail::Motion m = vantorik::detail::compatible(d, 10, kind, 0.005);
    corrections = m.corrections;
    benchmark::DoNotOptimize(m.misfit);
  }
  state.SetLabel(std::string(vantorik::detail::peakfactorname(kind)) + ", " + std::to_string(corrections) + " corrections");
}
BENCHMARK(BM_MotionFit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One peak factor of a 5 %-damped oscillator's response (N about 60).
void BM_PeakFactor(benchmark::State& state) {
  const vantorik::detail::Moments m{1, 60, 4000, 2.2e7};
  const auto kind = state.range(0) ? vantorik::PeakFactor::clh : vantorik::PeakFactor::vanmarcke;
  for (auto _ : state) benchmark::DoNotOptimize(vantorik::detail::peakfactor(m, 10, kind));
  state.SetLabel(vantorik::detail::peakfactorname(kind));
}
BENCHMARK(BM_PeakFactor)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// vantorik-eql --method rvt on examples/eql, in memory: the fit of the motion,
// the passes (27 to convergence), the full analysis of the converged profile
// and the pull-back's files on it; the texts are read beforehand.
void BM_EqlRvt(benchmark::State& state) {
  const std::string dir = VANTORIK_SOURCE_DIR "/examples/eql/";
  std::string texts[4];
  const char* names[4] = {"layer.csv", "S_AG.csv", "depth.csv", "curves.csv"};
  for (int i = 0; i < 4; ++i) {
    std::ifstream f(dir + names[i], std::ios::binary);
    texts[i].assign(std::istreambuf_iterator<char>(f), {});
  }
  vantorik::EqlOptions o;
  o.method = "rvt";
  int status = -1;
  for (auto _ : state) {
    const vantorik::EqlOutcome out = vantorik::eql_texts(texts[0], texts[1], texts[2], texts[3], o);
    status = out.status;
    benchmark::DoNotOptimize(out.rvt_csv);
  }
  if (status != 0) state.SkipWithError("vantorik-eql --method rvt did not end with status 0");
}
BENCHMARK(BM_EqlRvt)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
