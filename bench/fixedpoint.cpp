// How close the strain-compatible iteration ends to its fixed point: each
// case iterated at the default tolerance and again to 1e-10 (the fixed point
// within the reach of the analysis), with the passes each took. Run it on two
// builds to judge a change of the update rule: it must not end farther from
// the fixed point for the passes it saves.
//
//   bench_fixedpoint [--passes | --scan] [source folder]
//
// Prints, per case: the layers with a curve, the passes to the tolerance and
// to 1e-4, the passes to 1e-10, the largest relative difference over the
// layers of the converged velocity coefficient or damping from the fixed
// point's (the profile), and of the converged profile's peak strains (the
// strains).
// With --passes, every pass of the default tolerance too: its change, the
// profile it analysed and the profile its curves read (the plain step's),
// each as far from the fixed point's as above. With --scan instead, the
// unsplit sites by each method at eight scalings of the spectrum (and of the
// record) from 0.1 to 2 and tolerances 0.03, 0.01 and 0.003: for each, how
// much nearer the fixed point the converged site is than the converged
// pass's own (the gain, 1 where they are the same site), and how often it
// is farther.
// The cases: examples/eql and examples/study's site (its curves made with the
// water table at 1.5 m, as the example does), bench/soft8, and the first two
// split into sublayers of at most 1 m (and 0.25 m), each sublayer with its
// layer's curve; methods pullback, rvt and timeseries (NIS090.AT2).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "methods/method.h"
#include "timing.h"
#include "vantorik/vantorik.h"

namespace {

struct Profile {
  vantorik::Site site;
  vantorik::Curves curves;
};

// Every layer above the base in equal sublayers no thicker than h, each with
// its layer's curve and properties.
Profile sublayered(const Profile& p, double h) {
  Profile out;
  out.site = p.site;
  out.site.layers.clear();
  for (std::size_t i = 0; i + 1 < p.site.layers.size(); ++i) {
    const vantorik::Layer& l = p.site.layers[i];
    const double thickness = p.site.layers[i + 1].top - l.top;
    const int n = std::max(1, static_cast<int>(std::ceil(thickness / h - 1e-9)));
    for (int k = 0; k < n; ++k) {
      vantorik::Layer s = l;
      s.top = l.top + thickness * k / n;
      out.site.layers.push_back(s);
      out.curves.layer.push_back(i < p.curves.layer.size() ? p.curves.layer[i] : std::vector<vantorik::CurvePoint>{});
    }
  }
  out.site.layers.push_back(p.site.layers.back());
  return out;
}

double reldiff(double a, double b) {
  if (a == b) return 0;
  return std::fabs(a - b) / std::max(std::fabs(a), std::fabs(b));
}

}  // namespace

int main(int argc, char** argv) {
  bool each = false, scan = false;
  std::string root = VANTORIK_SOURCE_DIR;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--passes") each = true;
    else if (std::string(argv[i]) == "--scan") scan = true;
    else root = argv[i];
  }
  const std::string ex = root + "/examples/";
  auto load = [](const std::string& folder, const std::string& curves) {
    Profile p;
    p.site = vantorik::read_site(folder);
    p.curves = vantorik::parse_curves(curves, static_cast<int>(p.site.layers.size()) - 1);
    return p;
  };
  const Profile eql = load(ex + "eql", bench::slurp(ex + "eql/curves.csv"));
  const Profile soft8 = load(root + "/bench/soft8", bench::slurp(root + "/bench/soft8/curves.csv"));
  const Profile study = load(ex + "study/site", bench::studycurves(ex + "study/site"));
  const vantorik::Record record = vantorik::read_motion(ex + "timeseries/NIS090.AT2");

  struct Case {
    std::string name;
    Profile profile;
    std::vector<std::string> methods;
  };
  const std::vector<std::string> all = {"pullback", "rvt", "timeseries"};
  if (scan) {
    int total = 0, kept = 0, farther = 0;
    std::printf("%-6s %-10s %5s %5s %6s %11s %11s %8s\n", "site", "method", "scale", "tol", "passes", "pass", "end",
                "gain");
    for (const auto& [name, p] : {std::pair{"eql", &eql}, std::pair{"study", &study}, std::pair{"soft8", &soft8}})
      for (const std::string& method : all)
        for (double scale : {0.1, 0.2, 0.35, 0.5, 0.7, 1.0, 1.4, 2.0})
          for (double tol : {0.03, 0.01, 0.003}) {
            vantorik::Site site = p->site;
            site.scale *= scale;
            auto run = [&](double t) {
              vantorik::EqlOptions o;
              o.method = method;
              o.tol = t;
              o.max_passes = t < 1e-6 ? 1000 : 100;
              if (vantorik::method_takes(method, "--motion")) {
                o.motion = record;
                for (double& a : o.motion->acceleration) a *= scale;
              }
              return vantorik::iterate(site, p->curves, o);
            };
            const vantorik::EqlResult at = run(tol), ref = run(1e-10);
            if (!at.converged_flag || !ref.converged_flag) {
              std::printf("%-6s %-10s %5.2f %5.3f not converged\n", name, method.c_str(), scale, tol);
              continue;
            }
            double end = 0, pass = 0;
            for (const vantorik::EqlLayer& l : at.passes.back().layers) {
              const auto row = static_cast<std::size_t>(l.row - 1);
              const vantorik::Layer& a = at.converged.layers[row];
              const vantorik::Layer& q = at.passes.back().site.layers[row];
              const vantorik::Layer& b = ref.converged.layers[row];
              end = std::max({end, reldiff(a.coefficient, b.coefficient), reldiff(a.damping, b.damping)});
              pass = std::max({pass, reldiff(q.coefficient, b.coefficient), reldiff(q.damping, b.damping)});
            }
            ++total;
            if (end == pass) ++kept;
            if (end > pass) ++farther;
            std::printf("%-6s %-10s %5.2f %5.3f %6zu %11.4e %11.4e %8.2f\n", name, method.c_str(), scale, tol,
                        at.passes.size(), pass, end, end > 0 ? pass / end : 1.0);
          }
    std::printf("%d cases: %d on the converged pass's site, %d farther than it\n", total, kept, farther);
    return 0;
  }
  const std::vector<Case> cases = {
      {"eql", eql, all},
      {"eql 1 m", sublayered(eql, 1.0), all},
      {"study", study, all},
      {"study 1 m", sublayered(study, 1.0), all},
      {"study 0.25 m", sublayered(study, 0.25), all},
      {"soft8", soft8, {"pullback", "rvt"}},
  };
  std::printf("%-14s %-10s %6s %6s %6s %6s %11s %11s\n", "case", "method", "layers", "passes", "1e-4", "1e-10",
              "profile", "strains");
  for (const Case& c : cases)
    for (const std::string& method : c.methods) {
      auto run = [&](double tol) {
        vantorik::EqlOptions o;
        o.method = method;
        o.tol = tol;
        o.max_passes = tol < 1e-6 ? 1000 : 100;
        if (vantorik::method_takes(method, "--motion")) o.motion = record;
        return vantorik::iterate(c.profile.site, c.profile.curves, o);
      };
      const vantorik::EqlResult at = run(vantorik::EqlOptions().tol), tight = run(1e-4), ref = run(1e-10);
      // The strains of the converged profile: the last pass's, unless the
      // iteration ends on another profile than it analysed; then that
      // profile's, under the motion fitted to the site as given.
      auto strainsof = [&](const vantorik::EqlResult& r) {
        std::vector<double> s;
        const vantorik::EqlPass* p = &r.passes.back();
        vantorik::EqlResult again;
        if (vantorik::layer_text(r.converged) != vantorik::layer_text(p->site)) {
          vantorik::EqlOptions o;
          o.method = method;
          o.max_passes = 1;
          if (vantorik::method_takes(method, "--motion")) o.motion = record;
          const std::unique_ptr<vantorik::detail::Method> m = vantorik::detail::makemethod(method, o);
          m->prepare(c.profile.site);
          again = vantorik::detail::iterate(r.converged, c.profile.curves, o, *m);
          p = &again.passes.back();
        }
        for (const vantorik::EqlLayer& l : p->layers) s.push_back(l.peak_strain);
        return s;
      };
      const std::vector<double> gotstrain = strainsof(at), wantstrain = strainsof(ref);
      double profile = 0, strains = 0;
      const std::vector<vantorik::EqlLayer>& got = at.passes.back().layers;
      const std::vector<vantorik::EqlLayer>& want = ref.passes.back().layers;
      for (std::size_t k = 0; k < got.size() && k < want.size(); ++k) {
        const auto row = static_cast<std::size_t>(got[k].row - 1);
        const vantorik::Layer& a = at.converged.layers[row];
        const vantorik::Layer& b = ref.converged.layers[row];
        profile = std::max({profile, reldiff(a.coefficient, b.coefficient), reldiff(a.damping, b.damping)});
        strains = std::max(strains, reldiff(gotstrain[k], wantstrain[k]));
      }
      auto passes = [](const vantorik::EqlResult& r) {
        return std::to_string(r.passes.size()) + (r.converged_flag ? "" : "!");
      };
      std::printf("%-14s %-10s %6zu %6s %6s %6s %11.4e %11.4e\n", c.name.c_str(), method.c_str(), got.size(),
                  passes(at).c_str(), passes(tight).c_str(), passes(ref).c_str(), profile, strains);
      if (each)
        for (std::size_t i = 0; i < at.passes.size(); ++i) {
          const vantorik::EqlPass& p = at.passes[i];
          double analysed = 0, read = 0;
          for (std::size_t k = 0; k < p.layers.size() && k < want.size(); ++k) {
            const auto row = static_cast<std::size_t>(p.layers[k].row - 1);
            const vantorik::Layer& a = p.site.layers[row];
            const vantorik::Layer& b = ref.converged.layers[row];
            analysed = std::max({analysed, reldiff(a.coefficient, b.coefficient), reldiff(a.damping, b.damping)});
            read = std::max({read, reldiff(std::sqrt(p.layers[k].modulus), b.coefficient),
                             reldiff(p.layers[k].damping, b.damping)});
          }
          std::printf("    pass %3zu change %11.4e analysed %11.4e read %11.4e\n", i + 1, p.change, analysed, read);
        }
      std::fflush(stdout);
    }
  std::printf("(! the pass limit was reached first)\n");
  return 0;
}
