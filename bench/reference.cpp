// The distance of this build's results from a converged reference, on every
// example: the same analyses made with a frequency grid four times finer
// (the random-vibration analysis's step in ln f, the recorded motion's
// transform spacing through a window four times longer) and peak factors
// integrated to 1e-12 of their value. The printed digits of a random-vibration
// or recorded-motion result carry the error of its grid and quadrature: a
// faster scheme is judged by how close it stays to this reference, not by the
// digits of the build before it. Run it on both builds and compare.
//
//   bench_reference [--parts] [source folder]
//
// With --parts, the same against the analyses with only the peak factors
// integrated to 1e-12 (the peak factors' own error) and with only the grid
// four times finer (the grid's). Prints, per case, the largest relative difference over its numbers (the
// depths' peaks and the spectra; for an iteration the converged layers' G/G0
// and damping and the last pass's peaks), where it is, and the rms of the
// relative differences. Takes a minute: the reference is slow on purpose.
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/accuracy.h"
#include "timing.h"
#include "vantorik/vantorik.h"

namespace {

// A result's numbers, each with a name saying where it is.
struct Numbers {
  std::vector<std::string> name;
  std::vector<double> value;
  void add(const std::string& what, const std::vector<double>& v) {
    for (std::size_t i = 0; i < v.size(); ++i) {
      name.push_back(what + "[" + std::to_string(i) + "]");
      value.push_back(v[i]);
    }
  }
};

Numbers ofrvt(const vantorik::RvtResult& r, bool spectra) {
  Numbers n;
  n.add("aabs", r.aabs);
  n.add("drel", r.drel);
  n.add("strain", r.strain);
  if (spectra) {
    n.add("S_input", r.input);
    n.add("S_basetop", r.basetop);
    n.add("S_surface", r.surface);
  }
  return n;
}

Numbers ofts(const vantorik::TimeseriesResult& r) {
  Numbers n;
  n.add("aabs", r.aabs);
  n.add("vrel", r.vrel);
  n.add("drel", r.drel);
  n.add("strain", r.strain);
  n.add("S_basetop", r.basetop);
  n.add("S_surface", r.surface);
  return n;
}

Numbers ofeql(const vantorik::EqlResult& r) {
  Numbers n;
  const vantorik::EqlPass& last = r.passes.back();
  std::vector<double> g, d;
  for (const vantorik::EqlLayer& l : last.layers) {
    g.push_back(l.modulus);
    d.push_back(l.damping);
  }
  n.add("G/G0", g);
  n.add("damping", d);
  if (last.rvt) {
    Numbers p = ofrvt(*last.rvt, false);
    n.name.insert(n.name.end(), p.name.begin(), p.name.end());
    n.value.insert(n.value.end(), p.value.begin(), p.value.end());
  }
  if (last.timeseries) {
    n.add("strain", last.timeseries->strain);
  }
  return n;
}

struct Case {
  std::string name;
  std::function<Numbers()> run;
};

}  // namespace

int main(int argc, char** argv) {
  bool parts = false;
  std::string root = VANTORIK_SOURCE_DIR;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--parts") parts = true;
    else root = argv[i];
  }
  const std::string ex = root + "/examples/";
  const vantorik::Site layered = vantorik::read_site(ex + "layered");
  const vantorik::Site uniform = vantorik::read_site(ex + "uniform");
  const vantorik::Site outcrop = vantorik::read_site(ex + "outcrop");
  const vantorik::Site eql = vantorik::read_site(ex + "eql");
  const vantorik::Site study = vantorik::read_site(ex + "study/site");
  const vantorik::Record record = vantorik::read_motion(ex + "timeseries/NIS090.AT2");
  const vantorik::Curves eqlcurves =
      vantorik::parse_curves(bench::slurp(ex + "eql/curves.csv"), static_cast<int>(eql.layers.size()) - 1);
  const vantorik::Curves studycurves =
      vantorik::parse_curves(bench::studycurves(ex + "study/site"), static_cast<int>(study.layers.size()) - 1);
  auto iterated = [&](const vantorik::Site& s, const vantorik::Curves& c, const char* method) {
    vantorik::EqlOptions o;
    o.method = method;
    if (vantorik::method_takes(method, "--motion")) o.motion = record;
    return ofeql(vantorik::iterate(s, c, o));
  };
  const std::vector<Case> cases = {
      {"layered rvt", [&] { return ofrvt(vantorik::rvt(layered), true); }},
      {"layered timeseries", [&] { return ofts(vantorik::timeseries(layered, record)); }},
      {"uniform rvt", [&] { return ofrvt(vantorik::rvt(uniform), true); }},
      {"outcrop rvt", [&] { return ofrvt(vantorik::rvt(outcrop), true); }},
      {"eql iterate rvt", [&] { return iterated(eql, eqlcurves, "rvt"); }},
      {"eql iterate timeseries", [&] { return iterated(eql, eqlcurves, "timeseries"); }},
      {"study site rvt", [&] { return ofrvt(vantorik::rvt(study), true); }},
      {"study site iterate rvt", [&] { return iterated(study, studycurves, "rvt"); }},
  };
  std::vector<Numbers> now;
  for (const Case& c : cases) now.push_back(c.run());
  struct Against {
    const char* what;
    int finer;
    bool exact;
  };
  std::vector<Against> against = {{"the reference (grid 4 times finer, peak factors to 1e-12)", 4, true}};
  if (parts) {
    against.push_back({"the peak factors to 1e-12 alone", 1, true});
    against.push_back({"the grid 4 times finer alone", 4, false});
  }
  for (const Against& to : against) {
  vantorik::detail::accuracy.finer = to.finer;
  vantorik::detail::accuracy.exact_peaks = to.exact;
  std::printf("against %s\n%-24s %12s %12s  %s\n", to.what, "case", "largest", "rms", "where the largest");
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Numbers ref = cases[k].run();
    const Numbers& n = now[k];
    if (ref.value.size() != n.value.size()) {
      std::printf("%-24s the reference has %zu numbers, the result %zu\n", cases[k].name.c_str(), ref.value.size(),
                  n.value.size());
      continue;
    }
    double largest = 0, squares = 0;
    std::size_t at = 0, counted = 0;
    for (std::size_t i = 0; i < n.value.size(); ++i) {
      if (ref.value[i] == 0 && n.value[i] == 0) continue;
      const double d = std::fabs(n.value[i] - ref.value[i]) / std::fabs(ref.value[i]);
      squares += d * d;
      ++counted;
      if (!(d <= largest)) {
        largest = d;
        at = i;
      }
    }
    std::printf("%-24s %12.6e %12.6e  %s\n", cases[k].name.c_str(), largest,
                std::sqrt(squares / static_cast<double>(counted ? counted : 1)), n.name[at].c_str());
    std::fflush(stdout);
  }
  }
  return 0;
}
