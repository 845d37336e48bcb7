// Micro-benchmarks of the program's two hot paths, and the whole program set
// side by side with a bare loop that does only the unavoidable work.
//
//   bench_micro <site folder> [Google Benchmark flags]
//
// - Reader: the site's depth.csv and layer.csv, counted and read one
//   readlist call per record, from memory, and depth.csv also opened and
//   read from the file (values and bytes per second).
// - Fields: sci13_6 and sci13_7 over numbers spread like the program's
//   results (fields per second).
// - Program: one whole run in the site folder, in-process, console to
//   /dev/null.
// - BareLoop: reads the same depth.csv, parses every record with
//   std::from_chars, formats as many 13-character fields as the run writes
//   (with the program's own sci13_6, the fastest field at hand) and writes as
//   many bytes as the run's two result files hold.
// At the end the best Program time over the best BareLoop time is printed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "input/reader.h"
#include "output/fields.h"
#include "programs/run.h"

namespace fs = std::filesystem;

namespace {

fs::path site;

std::string slurp(const fs::path& p) {
  std::FILE* f = std::fopen(p.c_str(), "rb");
  if (!f) throw std::runtime_error("cannot open " + p.string());
  std::string s;
  char block[1 << 16];
  std::size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) s.append(block, n);
  std::fclose(f);
  return s;
}

// --- reader

// The reader on a file already in memory (countrows, rewind, one readlist
// call per record), or, with fromdisk, with openinput reading the file and
// closeinput releasing it, as an input stage does.
void readfile(benchmark::State& state, const char* name, int per_row, bool fromdisk) {
  const std::string data = slurp(site / name);
  std::vector<double> v(static_cast<std::size_t>(per_row));
  std::vector<vantorik::detail::Target> targets;
  for (double& x : v) targets.emplace_back(&x);
  vantorik::detail::InputFile inmemory;
  inmemory.name = name;
  inmemory.data = data;
  inmemory.open = true;
  std::int64_t values = 0;
  for (auto _ : state) {
    vantorik::detail::InputFile opened;
    if (fromdisk) opened = vantorik::detail::openinput(name);
    vantorik::detail::InputFile& f = fromdisk ? opened : inmemory;
    const std::int32_t rows = vantorik::detail::countrows(f);
    vantorik::detail::rewind(f);
    for (std::int32_t i = 0; i < rows; ++i) vantorik::detail::readlist(f, targets);
    if (fromdisk) vantorik::detail::closeinput(f);
    benchmark::DoNotOptimize(v.data());
    values += static_cast<std::int64_t>(rows) * per_row;
  }
  state.SetItemsProcessed(values);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(data.size()));
  state.counters["values/s"] = benchmark::Counter(static_cast<double>(values), benchmark::Counter::kIsRate);
}

void BM_ReaderDepth(benchmark::State& state) { readfile(state, "depth.csv", 1, false); }
void BM_ReaderLayer(benchmark::State& state) { readfile(state, "layer.csv", 5, false); }
void BM_ReaderDepthFromFile(benchmark::State& state) { readfile(state, "depth.csv", 1, true); }
BENCHMARK(BM_ReaderDepth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderLayer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReaderDepthFromFile)->Unit(benchmark::kMillisecond);

// The number syntax alone, on the depth file's values.
void BM_ParseReal(benchmark::State& state) {
  const std::string data = slurp(site / "depth.csv");
  std::vector<std::string> tokens;
  for (std::size_t p = 0; p < data.size() && tokens.size() < 100000;) {
    std::size_t e = data.find_first_of("\r\n", p);
    tokens.push_back(data.substr(p, e - p));
    p = data.find('\n', e) + 1;
  }
  std::int64_t n = 0;
  for (auto _ : state) {
    for (const std::string& t : tokens) {
      double x;
      benchmark::DoNotOptimize(vantorik::detail::parsereal(t, x));
      benchmark::DoNotOptimize(x);
    }
    n += static_cast<std::int64_t>(tokens.size());
  }
  state.counters["values/s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseReal)->Unit(benchmark::kMillisecond);

// --- number fields

// Numbers like the program's results: magnitudes from 1e-9 to 1e4, both
// signs, a few zeros, and values that round at the sixth or seventh digit.
std::vector<double> fieldvalues() {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<double> v(1 << 16);
  for (std::size_t i = 0; i < v.size(); ++i) {
    double x = std::pow(10.0, -9 + 13 * u(rng)) * (u(rng) < 0.5 ? -1 : 1);
    if (i % 97 == 0) x = 0;
    if (i % 89 == 0) x = std::round(x * 1e4) / 1e4;
    v[i] = x;
  }
  return v;
}

template <void (*field)(char*, double)>
void fields(benchmark::State& state) {
  const std::vector<double> v = fieldvalues();
  char out[16];
  std::int64_t n = 0;
  for (auto _ : state) {
    for (double x : v) {
      field(out, x);
      benchmark::DoNotOptimize(out);
    }
    n += static_cast<std::int64_t>(v.size());
  }
  state.SetItemsProcessed(n);
  state.counters["fields/s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
}
void BM_Sci13_6(benchmark::State& state) { fields<vantorik::detail::sci13_6>(state); }
void BM_Sci13_7(benchmark::State& state) { fields<vantorik::detail::sci13_7>(state); }
BENCHMARK(BM_Sci13_6);
BENCHMARK(BM_Sci13_7);

// --- the whole program and the bare loop

struct RunSize {
  std::int64_t fields = 0;
  std::int64_t bytes = 0;
};
RunSize runsize;

int runonce() {
  static std::FILE* devnull = std::fopen("/dev/null", "wb");
  vantorik::detail::Console con;
  con.out = devnull;
  return vantorik::detail::runmain(con);
}

void BM_Program(benchmark::State& state) {
  for (auto _ : state) {
    if (runonce() != 0) state.SkipWithError("the run did not complete");
  }
}

void BM_BareLoop(benchmark::State& state) {
  for (auto _ : state) {
    const std::string data = slurp("depth.csv");
    std::vector<double> depths;
    depths.reserve(data.size() / 4);
    const char* p = data.data();
    const char* end = p + data.size();
    while (p < end) {
      double x = 0;
      auto res = std::from_chars(p, end, x);
      depths.push_back(x);
      p = static_cast<const char*>(std::memchr(res.ptr, '\n', static_cast<std::size_t>(end - res.ptr)));
      p = p ? p + 1 : end;
    }
    std::FILE* f = std::fopen("bare.csv", "wb");
    std::setvbuf(f, nullptr, _IONBF, 0);
    std::string out;
    out.reserve((1 << 16) + 64);
    std::int64_t written = 0;
    const std::size_t nd = depths.size();
    for (std::int64_t i = 0; i < runsize.fields; ++i) {
      out.resize(out.size() + 14);
      vantorik::detail::sci13_6(out.data() + out.size() - 14, depths[static_cast<std::size_t>(i) % nd] * 1.37);
      out.back() = ',';
      if (out.size() >= (1 << 16)) {
        std::fwrite(out.data(), 1, out.size(), f);
        written += static_cast<std::int64_t>(out.size());
        out.clear();
      }
    }
    // The labels and line ends of the result files: as many bytes again.
    out.append(static_cast<std::size_t>(std::max<std::int64_t>(0, runsize.bytes - written - static_cast<std::int64_t>(out.size()))), '\n');
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
    benchmark::DoNotOptimize(depths.data());
  }
  std::remove("bare.csv");
}

BENCHMARK(BM_BareLoop)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_Program)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

// Console output as usual, and the best time of each whole-run benchmark kept
// for the ratio printed at the end.
class Reporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> best;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      const std::string name = r.run_name.function_name;
      const double t = r.GetAdjustedRealTime();
      if (!best.count(name) || t < best[name]) best[name] = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <site folder> [benchmark flags]\n", argv[0]);
    return 2;
  }
  site = fs::absolute(argv[1]);
  fs::current_path(site);
  // One run first: it tells the bare loop how many fields and bytes to write.
  if (runonce() != 0) return 1;
  const std::int64_t mode = static_cast<std::int64_t>(fs::file_size("mode.csv"));
  const std::int64_t response = static_cast<std::int64_t>(fs::file_size("response.csv"));
  runsize.bytes = mode + response;
  // Every field of both files is 13 characters and a comma; the few labels
  // and line ends are the rest.
  const std::string m = slurp("mode.csv");
  const std::string r = slurp("response.csv");
  runsize.fields = static_cast<std::int64_t>(std::count(m.begin(), m.end(), ',') + std::count(r.begin(), r.end(), ','));
  std::printf("site: %s; the run writes %lld fields, %lld bytes\n", site.c_str(),
              static_cast<long long>(runsize.fields), static_cast<long long>(runsize.bytes));
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (reporter.best.count("BM_Program") && reporter.best.count("BM_BareLoop")) {
    const double prog = reporter.best["BM_Program"];
    const double bare = reporter.best["BM_BareLoop"];
    std::printf("whole run %.0f ms, bare loop %.0f ms (best of each): ratio %.2f\n", prog, bare, prog / bare);
  }
  benchmark::Shutdown();
  return 0;
}
