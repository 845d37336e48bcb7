// bench_fieldfallback: how often a number field of "response.csv" needs the
// exact decimal conversion instead of the one multiplication by a power of
// ten (see "Where the time goes" in README.md).
//
//   bench_fieldfallback <site folder>      (e.g. the large site of bench_gensite)
//
// It runs the analysis in memory and applies the fast path's test to every
// value of the six response columns: the scaled value's fraction within 1e-7
// of one half, or a power of ten beyond those a double holds exactly.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>

#include "vantorik/vantorik.h"

namespace {

// The test of the fast path of the 6-digit field, as the field makes it.
bool needsexact(double x) {
  if (x == 0 || !std::isfinite(x)) return false;
  const double a = std::fabs(x);
  constexpr int d = 6;
  constexpr int maxpow = 22;
  std::uint64_t bits;
  std::memcpy(&bits, &a, sizeof bits);
  const int e2 = static_cast<int>(bits >> 52) - 1023;
  int k = d - 1 - ((e2 * 1233) >> 12);
  double y = 0;
  for (int attempt = 0;; ++attempt) {
    if (k > maxpow || k < -maxpow) return true;
    y = k >= 0 ? a * std::pow(10.0, k) : a / std::pow(10.0, -k);
    if (y < 1e6) break;
    if (attempt == 1) return true;
    --k;
  }
  if (y < 1e5) return true;
  return std::fabs(y - std::floor(y) - 0.5) < 1e-7;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <site folder>\n", argv[0]);
    return 2;
  }
  try {
    const vantorik::Result r = vantorik::analyse(vantorik::read_site(argv[1]));
    std::int64_t fields = 0, exact = 0;
    const char* names[] = {"z", "amax", "vmax", "dmax", "strain", "stress"};
    int column = 0;
    for (const auto* v : {&r.depth, &r.amax, &r.vmax, &r.dmax, &r.strain, &r.stress}) {
      std::int64_t here = 0;
      for (double x : *v) here += needsexact(x) ? 1 : 0;
      std::printf("%-7s %9lld of %lld\n", names[column++], static_cast<long long>(here),
                  static_cast<long long>(v->size()));
      fields += static_cast<std::int64_t>(v->size());
      exact += here;
    }
    std::printf("%lld fields of response.csv, %lld by the exact conversion (one in %.3g)\n",
                static_cast<long long>(fields), static_cast<long long>(exact),
                exact > 0 ? static_cast<double>(fields) / static_cast<double>(exact) : 0.0);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
  return 0;
}
