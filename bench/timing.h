// What the plain benchmark programs share: a file's bytes, the study site's
// curves, and calls per second taken the same way by each of them.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "vantorik/vantorik.h"

namespace bench {

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + p.string());
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The bytes of curves.csv of examples/study's site, made from its soils.csv
// with the water table at 1.5 m as examples/study/study.py makes them.
inline std::string studycurves(const std::filesystem::path& site) {
  vantorik::CurvesOptions co;
  co.water_table = 1.5;
  const vantorik::CurvesOutcome made = vantorik::curves_texts(slurp(site / "layer.csv"), slurp(site / "soils.csv"), co);
  if (!made.curves_csv) throw std::runtime_error("the curves of " + site.string() + " were not made: " + made.diagnostic);
  return *made.curves_csv;
}

// Calls per second: the call repeated until a span of the given seconds is
// spent, the best of several such spans, so that a moment of load from
// elsewhere on the machine does not count.
template <class Call>
double rate(int spans, double seconds, Call&& call) {
  using clock = std::chrono::steady_clock;
  double best = 0;
  for (int span = 0; span < spans; ++span) {
    long n = 0;
    const auto start = clock::now();
    double elapsed = 0;
    do {
      call();
      ++n;
      elapsed = std::chrono::duration<double>(clock::now() - start).count();
    } while (elapsed < seconds);
    best = std::max(best, static_cast<double>(n) / elapsed);
  }
  return best;
}

}  // namespace bench
