// The nonlinear analysis timed beside the linear one: examples/eql under the
// NGA record of the timeseries example (4,096 values at 0.01 s), at its
// recorded peak and scaled to 0.3 g and 0.6 g, by vantorik::nonlinear
// (defaults: fmax 25 Hz, MKZ with MRDF, frequency-independent damping) and
// by vantorik::timeseries on the same site and record. Best and median of
// 15 runs each after a first, by turns, in processor time (the machine may be shared),
// at fmax 25 and 50 Hz; then the arithmetic floor of the nonlinear run: its
// steps, residuals and sublayers, and the operations a step needs.
//
// With --reference, the distance of each run from its converged reference
// (the same mesh and step, the equilibrium held to 1e-11).
//
// With --convergence, instead, the table of the method notes: at 0.3 g and
// 0.6 g, the surface peak acceleration and the peak strains at the middles
// of the soft layers (3 and 5), the worst of every layer's middle and of the
// listed depths, and the largest, for fmax 25, 50 and 100 Hz and for halved
// steps, each against the finest (fmax 100 Hz, its step halved).
//
// With --eql, the comparison with vantorik-eql --method timeseries at 0.003,
// 0.01 and 0.03 g: surface peak acceleration, the peak strains at the
// layers' middles, and the 5 % spectra at 0.1, 0.2 and 1 s of the converged
// profile's linear analysis against the nonlinear one.
//
// With --depths, the peak strains and stresses at every listed depth of
// examples/eql and examples/layered at the linear limit (the record at 1e-5
// of its peak) against vantorik::timeseries: the surface's, and the largest
// difference on an interface and inside the layers.
//
// With --harmonic, the same comparison under steady harmonic loading: a
// sine at half the column's first mode, 0.75 of it and at it (1.6 Hz on
// examples/eql), its amplitude raised over 5 s, held for 15 s and let down
// over 2 s, at peaks from 0.003 to 0.05 g; the equivalent-linear profile at
// 0.65 of the peak strain (vantorik-eql's default) and at the peak strain
// itself (ratio 1, the steady cycles' own amplitude).
//
//   bench_nonlinear [--convergence | --eql | --depths | --harmonic] [eql site folder] [record]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "timing.h"
#include "vantorik/vantorik.h"

namespace {

// Processor time of one call, ms.
template <class Call>
double cputime(Call&& call) {
  const std::clock_t t0 = std::clock();
  call();
  return 1000.0 * static_cast<double>(std::clock() - t0) / CLOCKS_PER_SEC;
}
double median(std::vector<double> x) {
  std::sort(x.begin(), x.end());
  return x[x.size() / 2];
}
double best(const std::vector<double>& x) { return *std::min_element(x.begin(), x.end()); }

// Each run of the default and the reference: the meshes of fmax 25 and
// 50 Hz under the record as it is and scaled to 0.3 and 0.6 g.
template <class Run>
void eachrun(const std::string& path, Run&& run) {
  for (double fmax : {25.0, 50.0})
    for (double pga : {0.0, 0.3, 0.6}) {
      vantorik::MotionOptions mo;
      if (pga > 0) mo.pga = pga * vantorik::units::gravity;
      const vantorik::Record record = vantorik::read_motion(path, mo);
      vantorik::NonlinearOptions o;
      o.fmax = fmax;
      run(record, o);
    }
}

// The distance of the defaults' run from the same mesh and step with the
// equilibrium held to 1e-11 (the converged reference of the scheme): the
// largest relative difference of the surface peak, the peak strains at the
// depths and the largest strain, and of the surface spectrum.
void towardreference(const vantorik::Site& site, const vantorik::Curves& curves, const std::string& path) {
  eachrun(path, [&](const vantorik::Record& record, vantorik::NonlinearOptions o) {
      const vantorik::NonlinearResult r = vantorik::nonlinear(site, curves, record, o);
      o.tolerance = 1e-11;
      const vantorik::NonlinearResult f = vantorik::nonlinear(site, curves, record, o);
      auto off = [](double x, double y) { return std::fabs(x / y - 1); };
      double strains = off(r.max_strain, f.max_strain), spectra = 0;
      for (std::size_t i = 0; i < r.strain.size(); ++i) strains = std::max(strains, off(r.strain[i], f.strain[i]));
      for (std::size_t i = 0; i < r.surface.size(); ++i) spectra = std::max(spectra, off(r.surface[i], f.surface[i]));
      std::printf("%.3g g, fmax %g Hz: surface peak %.2e, strains %.2e, surface spectrum %.2e (%d sublayers)\n",
                  record.peak / vantorik::units::gravity, o.fmax, off(r.surface_peak, f.surface_peak), strains, spectra,
                  r.sublayers);
  });
}

void convergence(const vantorik::Site& given, const vantorik::Curves& curves, const std::string& path) {
  vantorik::Site site = given;
  // The middles of every layer above the base, then every depth listed.
  std::vector<double> depths;
  for (std::size_t l = 0; l + 1 < site.layers.size(); ++l) depths.push_back((site.layers[l].top + site.layers[l + 1].top) / 2);
  const std::size_t middles = depths.size();
  depths.insert(depths.end(), site.depths.begin(), site.depths.end());
  site.depths = depths;
  struct Mesh {
    double fmax, step;
  } meshes[] = {{25, 0}, {50, 0}, {100, 0}, {100, 0.00025}, {25, 0.001}};
  const std::size_t finest = 3;
  std::printf("| PGA | fmax, step | unknowns, steps | surface peak | strain, layer 3 | strain, layer 5 | middles, worst | "
              "depths, worst | largest strain |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|\n");
  for (double pga : {0.3, 0.6}) {
    vantorik::MotionOptions mo;
    mo.pga = pga * vantorik::units::gravity;
    const vantorik::Record record = vantorik::read_motion(path, mo);
    std::vector<vantorik::NonlinearResult> runs;
    for (const Mesh& m : meshes) {
      vantorik::NonlinearOptions o;
      o.fmax = m.fmax;
      o.step = m.step;
      runs.push_back(vantorik::nonlinear(site, curves, record, o));
    }
    const vantorik::NonlinearResult& f = runs[finest];
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const vantorik::NonlinearResult& r = runs[i];
      auto off = [](double x, double y) { return 100 * (x / y - 1); };
      // The worst of the middles, and of the depths below the surface (whose
      // strain is a free surface's, nought, on every mesh).
      double middle = 0, depth = 0;
      for (std::size_t k = 0; k < r.strain.size(); ++k) {
        const double d = off(r.strain[k], f.strain[k]);
        double& worst = k < middles ? middle : depth;
        if ((k < middles || r.z[k] > 0) && std::fabs(d) > std::fabs(worst)) worst = d;
      }
      std::printf("| %.1f g | %g Hz, %g s | %d, %lld | %.3f m/s² (%+.1f %%) | %.2f %% (%+.0f %%) | %.2f %% (%+.0f %%) | "
                  "%+.0f %% | %+.0f %% | %.2f %% (%+.0f %%) |\n",
                  pga, meshes[i].fmax, r.step, r.sublayers + (r.input_row == 0 ? 0 : 1),
                  static_cast<long long>(r.steps), r.surface_peak, off(r.surface_peak, f.surface_peak),
                  100 * r.strain[2], off(r.strain[2], f.strain[2]), 100 * r.strain[4], off(r.strain[4], f.strain[4]),
                  middle, depth, 100 * r.max_strain, off(r.max_strain, f.max_strain));
    }
  }
}

void againsteql(const vantorik::Site& site, const vantorik::Curves& curves, const std::string& path) {
  std::printf("| PGA | largest effective strain | surface peak | strains at the middles | Sa(0.1 s) | Sa(0.2 s) | Sa(1 s) |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  for (double pga : {0.003, 0.01, 0.03}) {
    vantorik::MotionOptions mo;
    mo.pga = pga * vantorik::units::gravity;
    const vantorik::Record record = vantorik::read_motion(path, mo);
    vantorik::EqlOptions eo;
    eo.method = "timeseries";
    eo.motion = record;
    const vantorik::EqlResult eql = vantorik::iterate(site, curves, eo);
    const vantorik::EqlPass& last = eql.passes.back();
    vantorik::Site middles = site;
    middles.depths.clear();
    for (const vantorik::EqlLayer& l : last.layers) {
      const std::size_t i = static_cast<std::size_t>(l.row - 1);
      middles.depths.push_back((site.layers[i].top + site.layers[i + 1].top) / 2);
    }
    const vantorik::NonlinearResult nl = vantorik::nonlinear(middles, curves, record);
    const vantorik::TimeseriesResult lin = vantorik::timeseries(eql.converged, record);
    double effective = 0, low = 1e9, high = -1e9;
    for (std::size_t i = 0; i < last.layers.size(); ++i) {
      effective = std::max(effective, last.layers[i].effective_strain);
      const double d = 100 * (nl.strain[i] / last.layers[i].peak_strain - 1);
      low = std::min(low, d), high = std::max(high, d);
    }
    std::printf("| %g g | %.3f %% | %+.1f %% | %+.1f to %+.1f %% |", pga, 100 * effective,
                100 * (nl.surface_peak / last.timeseries->surface_peak - 1), low, high);
    for (double t : {0.1, 0.2, 1.0})
      for (std::size_t i = 0; i < nl.period.size(); ++i)
        if (std::fabs(nl.period[i] - t) < 1e-9) std::printf(" %+.1f %% |", 100 * (nl.surface[i] / lin.surface[i] - 1));
    std::printf("\n");
  }
}

// A sine of frequency f (Hz) and peak a at a step of 0.01 s: its amplitude
// raised as sin² over `ramp` seconds, held over `steady`, let down as cos²
// over `down`, so that the column's response settles into steady cycles.
vantorik::Record harmonic(double f, double a, double ramp = 5, double steady = 15, double down = 2) {
  vantorik::Record r;
  r.name = "harmonic";
  r.dt = 0.01;
  const double pi = 3.14159265358979323846;
  const int n = static_cast<int>(std::lround((ramp + steady + down) / r.dt));
  for (int i = 0; i < n; ++i) {
    const double t = i * r.dt;
    double envelope = 1;
    if (t < ramp) envelope = std::pow(std::sin(pi / 2 * t / ramp), 2);
    else if (t > ramp + steady) envelope = std::pow(std::cos(pi / 2 * (t - ramp - steady) / down), 2);
    r.acceleration.push_back(a * envelope * std::sin(2 * pi * f * t));
    r.peak = std::max(r.peak, std::fabs(r.acceleration.back()));
  }
  return r;
}

void harmonicloading(const vantorik::Site& site, const vantorik::Curves& curves) {
  vantorik::Site middles = site;
  middles.depths.clear();
  for (std::size_t i = 0; i + 1 < site.layers.size(); ++i)
    middles.depths.push_back((site.layers[i].top + site.layers[i + 1].top) / 2);
  // The column's first mode at small strains, from a run at 1e-5 g.
  const double first = vantorik::nonlinear(middles, curves, harmonic(1, 1e-5)).first_frequency;
  std::printf("first mode %.3f Hz\n", first);
  std::printf("| frequency | PGA | effective strain, 0.65 / 1 | surface peak, 0.65 / 1 | strains at the middles, 0.65 | "
              "strains at the middles, 1 |\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (double share : {0.5, 0.75, 1.0})
    for (double pga : {0.003, 0.01, 0.02, 0.03, 0.05}) {
      const double f = share * first;
      const vantorik::Record record = harmonic(f, pga * vantorik::units::gravity);
      const vantorik::NonlinearResult nl = vantorik::nonlinear(middles, curves, record);
      std::string effective, peak, strains[2];
      char buf[128];
      int k = 0;
      for (double ratio : {0.65, 1.0}) {
        vantorik::EqlOptions eo;
        eo.method = "timeseries";
        eo.motion = record;
        eo.ratio = ratio;
        const vantorik::EqlResult eql = vantorik::iterate(site, curves, eo);
        const vantorik::EqlPass& last = eql.passes.back();
        double largest = 0, low = 1e9, high = -1e9;
        for (const vantorik::EqlLayer& l : last.layers) {
          largest = std::max(largest, l.effective_strain);
          const double d = 100 * (nl.strain[static_cast<std::size_t>(l.row - 1)] / l.peak_strain - 1);
          low = std::min(low, d), high = std::max(high, d);
        }
        std::snprintf(buf, sizeof buf, "%s%.3f %%%s", k ? " / " : "", 100 * largest, eql.converged_flag ? "" : " (not converged)");
        effective += buf;
        std::snprintf(buf, sizeof buf, "%s%+.1f %%", k ? " / " : "", 100 * (nl.surface_peak / last.timeseries->surface_peak - 1));
        peak += buf;
        std::snprintf(buf, sizeof buf, "%+.1f to %+.1f %%", low, high);
        strains[k++] = buf;
      }
      std::printf("| %.2f Hz (%.2f f1) | %g g | %s | %s | %s | %s |\n", f, share, pga, effective.c_str(), peak.c_str(),
                  strains[0].c_str(), strains[1].c_str());
    }
}

// The linear limit by depth: each example's layers with a curve damped by
// the curve's first value, as the nonlinear analysis damps them at small
// strains; the worst difference of the peaks on an interface (read in the
// layer above by both) and inside the layers, and the depth of each.
void lineardepths(const std::string& path) {
  std::printf("| site | input | fmax | surface strain, the larger | interfaces, strain | inside, strain | interfaces, stress | "
              "inside, stress |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  vantorik::MotionOptions mo;
  mo.scale = 9.80665e-5;
  const vantorik::Record record = vantorik::read_motion(path, mo);
  for (const char* name : {"eql", "layered"}) {
    const std::string folder = std::string(VANTORIK_SOURCE_DIR "/examples/") + name;
    vantorik::Site site = vantorik::read_site(folder);
    vantorik::Curves curves;
    if (std::filesystem::exists(folder + "/curves.csv"))
      curves = vantorik::parse_curves(bench::slurp(folder + "/curves.csv"), static_cast<int>(site.layers.size()) - 1);
    for (std::size_t i = 0; i < curves.layer.size(); ++i)
      if (!curves.layer[i].empty()) site.layers[i].damping = curves.layer[i].front().damping;
    for (int input : {-1, 0})
      for (double fmax : {25.0, 50.0}) {
        vantorik::TimeseriesOptions lo;
        vantorik::NonlinearOptions no;
        if (input >= 0) lo.input_row = no.input_row = input;
        no.fmax = fmax;
        const vantorik::TimeseriesResult lin = vantorik::timeseries(site, record, lo);
        const vantorik::NonlinearResult nl = vantorik::nonlinear(site, curves, record, no);
        struct Worst {
          double off = 0, z = 0;
          void take(double d, double at) {
            if (std::fabs(d) > std::fabs(off)) off = d, z = at;
          }
        } face[2], inside[2];
        double surface = 0;
        for (std::size_t k = 0; k < nl.z.size(); ++k) {
          const double z = nl.z[k];
          if (z == 0) {
            surface = std::max(surface, std::max(nl.strain[k], lin.strain[k]));
            continue;
          }
          const bool interface = std::any_of(site.layers.begin(), site.layers.end(),
                                             [&](const vantorik::Layer& l) { return l.top == z; });
          (interface ? face : inside)[0].take(100 * (nl.strain[k] / lin.strain[k] - 1), z);
          (interface ? face : inside)[1].take(100 * (nl.stress[k] / lin.stress[k] - 1), z);
        }
        std::printf("| %s | %s | %g Hz | %.2g | %+.1f %% (%g m) | %+.1f %% (%g m) | "
                    "%+.1f %% (%g m) | %+.1f %% (%g m) |\n",
                    name, input < 0 ? "outcrop" : "within", fmax, surface, face[0].off, face[0].z, inside[0].off,
                    inside[0].z, face[1].off, face[1].z, inside[1].off, inside[1].z);
      }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool table = argc > 1 && std::string(argv[1]) == "--convergence";
  const bool compare = argc > 1 && std::string(argv[1]) == "--eql";
  const bool steady = argc > 1 && std::string(argv[1]) == "--harmonic";
  const bool reference = argc > 1 && std::string(argv[1]) == "--reference";
  const bool bydepth = argc > 1 && std::string(argv[1]) == "--depths";
  if (table || compare || steady || reference || bydepth) --argc, ++argv;
  const std::string folder = argc > 1 ? argv[1] : VANTORIK_SOURCE_DIR "/examples/eql";
  const std::string path = argc > 2 ? argv[2] : VANTORIK_SOURCE_DIR "/examples/timeseries/NIS090.AT2";
  if (bydepth) {
    lineardepths(path);
    return 0;
  }
  const vantorik::Site site = vantorik::read_site(folder);
  const vantorik::Curves curves =
      vantorik::parse_curves(bench::slurp(folder + "/curves.csv"), static_cast<int>(site.layers.size()) - 1);
  if (table) {
    convergence(site, curves, path);
    return 0;
  }
  if (compare) {
    againsteql(site, curves, path);
    return 0;
  }
  if (steady) {
    harmonicloading(site, curves);
    return 0;
  }
  if (reference) {
    towardreference(site, curves, path);
    return 0;
  }
  eachrun(path, [&](const vantorik::Record& record, const vantorik::NonlinearOptions& o) {
      std::printf("record at %.3g g, fmax %g Hz\n", record.peak / vantorik::units::gravity, o.fmax);
      // The two analyses by turns, so that both see the same load.
      std::vector<double> linear, nonlinear;
      vantorik::NonlinearResult last;
      // A first call of each, not counted: the memory and caches they take.
      vantorik::timeseries(site, record);
      vantorik::nonlinear(site, curves, record, o);
      for (int round = 0; round < 15; ++round) {
        linear.push_back(cputime([&] { const vantorik::TimeseriesResult r = vantorik::timeseries(site, record); }));
        nonlinear.push_back(cputime([&] { last = vantorik::nonlinear(site, curves, record, o); }));
      }
      const double lm = median(linear), nm = median(nonlinear);
      std::printf("  timeseries (linear)  best %7.2f ms, median %7.2f ms\n", best(linear), lm);
      std::printf("  nonlinear            best %7.2f ms, median %7.2f ms\n", best(nonlinear), nm);
      // The floor: each residual takes the trial stresses of the sublayers
      // (some 8 operations each) and its loops (5 n), and but for a step's
      // first (from the committed state's) the damping product (n^2
      // multiply-adds, n the unknowns); each correction the product with
      // the damping's far part (n^2) and the tridiagonal factors and two
      // solves (about 10 n).
      const double n = last.sublayers + 1.0, steps = static_cast<double>(last.steps);
      const double residuals = static_cast<double>(last.iterations) / steps, corrections = residuals - 1;
      const double perstep = residuals * (8 * last.sublayers + 5 * n) + corrections * n * n +
                             corrections * (n * n + 10 * n);
      std::printf("  nonlinear / linear %.2f (medians); %d sublayers, %g unknowns, %lld steps (%lld from halving), "
                  "%.2f residuals a step, at most %d; floor %.0f operations a step, %.3g a run\n",
                  nm / lm, last.sublayers, n, static_cast<long long>(last.steps), static_cast<long long>(last.substeps),
                  residuals, last.max_iterations, perstep, perstep * steps);
  });
}
