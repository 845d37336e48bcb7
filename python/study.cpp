// Uncertainty: Toro's velocity model, randomised sites and the kernel of
// vantorik.study (whose Python half is vantorik_study.py).
#include <algorithm>
#include <cstdint>
#include <cstddef>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "args.h"
#include "arrays.h"
#include "errors.h"
#include "timeseries.h"

namespace vpy {

namespace {

py::list curvelist(const vantorik::Curves& curves) {
  py::list out;
  for (const auto& c : curves.layer) {
    if (c.empty()) {
      out.append(py::none());
      continue;
    }
    std::vector<double> v;
    for (const auto& p : c) v.insert(v.end(), {p.strain, p.modulus, p.damping});
    out.append(array(std::move(v), {static_cast<py::ssize_t>(c.size()), 3}));
  }
  return out;
}

// A warning with its numbers left out, as vantorik.study counts them: each
// run of an optional minus, digits, an optional fraction (a point and
// digits) and an optional exponent (e, an optional sign, digits) becomes #.
std::string numbersleftout(const std::string& w) {
  const auto digit = [&](std::size_t i) { return i < w.size() && w[i] >= '0' && w[i] <= '9'; };
  std::string out;
  std::size_t i = 0;
  while (i < w.size()) {
    std::size_t j = i;
    if (w[j] == '-' && digit(j + 1)) ++j;
    if (!digit(j)) {
      out += w[i++];
      continue;
    }
    while (digit(j)) ++j;
    if (j < w.size() && w[j] == '.' && digit(j + 1)) {
      ++j;
      while (digit(j)) ++j;
    }
    if (j < w.size() && w[j] == 'e') {
      std::size_t k = j + 1;
      if (k < w.size() && (w[k] == '-' || w[k] == '+') && digit(k + 1)) ++k;
      if (digit(k)) {
        while (digit(k)) ++k;
        j = k;
      }
    }
    out += '#';
    i = j;
  }
  return out;
}

// The rows of a chunk as columns, made without the interpreter: a row per
// realisation in each, the profiles (count, depths) and the spectra (count,
// periods) as matrices, NaN where a row has none of that width, and the
// warnings with their numbers left out, counted once a row, in the order
// first given.
struct Columns {
  std::vector<int> status, passes, layers;
  std::vector<char> converged;
  std::vector<double> base_depth, acceleration, strain, stress, period, surface, ratio;
  std::vector<std::string> message;
  std::vector<std::pair<std::string, long>> warnings;
  std::size_t depths = 0;
};

Columns columns(std::vector<vantorik::StudyRow>& rows, std::size_t depths) {
  Columns c;
  const std::size_t n = rows.size();
  c.depths = depths;
  for (const auto& r : rows)
    if (!r.period.empty()) {
      c.period = r.period;
      break;
    }
  const std::size_t np = c.period.size();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (auto* v : {&c.acceleration, &c.strain, &c.stress}) v->assign(n * depths, nan);
  for (auto* v : {&c.surface, &c.ratio}) v->assign(n * np, nan);
  std::vector<std::string> seen;
  for (std::size_t i = 0; i < n; ++i) {
    vantorik::StudyRow& r = rows[i];
    c.status.push_back(r.status);
    c.passes.push_back(r.passes);
    c.layers.push_back(r.layers);
    c.converged.push_back(r.converged ? 1 : 0);
    c.base_depth.push_back(r.base_depth);
    c.message.push_back(std::move(r.message));
    const auto put = [](std::vector<double>& into, std::size_t at, std::size_t width, const std::vector<double>& v) {
      if (v.size() == width) std::copy(v.begin(), v.end(), into.begin() + static_cast<std::ptrdiff_t>(at * width));
    };
    put(c.acceleration, i, depths, r.acceleration);
    put(c.strain, i, depths, r.strain);
    put(c.stress, i, depths, r.stress);
    put(c.surface, i, np, r.surface);
    put(c.ratio, i, np, r.ratio);
    seen.clear();
    for (const std::string& w : r.warnings) {
      std::string k = numbersleftout(w);
      if (std::find(seen.begin(), seen.end(), k) != seen.end()) continue;
      seen.push_back(k);
      auto at = std::find_if(c.warnings.begin(), c.warnings.end(), [&](const auto& e) { return e.first == k; });
      if (at == c.warnings.end())
        c.warnings.emplace_back(std::move(k), 1);
      else
        ++at->second;
    }
  }
  return c;
}

// The curves of a study's chunk: the bytes of curves.csv parsed once for the
// chunks of the same bytes and site (parsing them is a millisecond, with the
// interpreter held), other forms as makecurves takes them.
std::shared_ptr<const vantorik::Curves> studycurves(py::handle obj, const vantorik::Site& site) {
  if (obj.is_none()) return std::make_shared<const vantorik::Curves>();
  if (!(py::isinstance<py::bytes>(obj) || PyByteArray_Check(obj.ptr()) || PyMemoryView_Check(obj.ptr())))
    return std::make_shared<const vantorik::Curves>(makecurves(obj, site));
  static std::mutex guard;
  static std::string kept_bytes;
  static std::size_t kept_layers = 0;
  static std::shared_ptr<const vantorik::Curves> kept;
  std::string bytes = filebytes(obj, "curves");
  const std::size_t layers = site.layers.size();
  {
    const std::lock_guard<std::mutex> lock(guard);
    if (kept && kept_layers == layers && kept_bytes == bytes) return kept;
  }
  auto parsed = std::make_shared<const vantorik::Curves>(makecurves(obj, site));
  const std::lock_guard<std::mutex> lock(guard);
  kept_bytes = std::move(bytes);
  kept_layers = layers;
  kept = parsed;
  return parsed;
}

template <class T, class From>
py::array_t<T> small(const std::vector<From>& v) {
  py::array_t<T> a(static_cast<py::ssize_t>(v.size()));
  auto out = a.template mutable_unchecked<1>();
  for (std::size_t i = 0; i < v.size(); ++i) out(static_cast<py::ssize_t>(i)) = static_cast<T>(v[i]);
  return a;
}

}  // namespace

void bind_study(py::module_& m) {
  m.def(
      "toro_velocity",
      [](Name site_class) {
        const auto t = vantorik::toro_velocity(text_of(site_class.obj, "site_class"));
        py::dict d;
        d["ln_std"] = t.ln_std, d["rho0"] = t.rho0, d["delta"] = t.delta;
        d["rho200"] = t.rho200, d["h0"] = t.h0, d["b"] = t.b;
        return d;
      },
      py::arg("site_class"),
      R"(Toro's (1995) velocity parameters of a site class ('GeoMatrix AB',
'GeoMatrix CD', 'USGS AB', 'USGS CD', 'USGS A' .. 'USGS D') as a dict:
ln_std, rho0, delta, rho200, h0, b.)");
  m.def(
      "toro_correlation",
      [](py::object params, Number depth, Number distance) {
        // The depth and distance are the library's to check.
        const vantorik::ToroVelocity v = velocity_of(params, "params");
        return vantorik::toro_correlation(v, real(depth.obj, "depth"), real(distance.obj, "distance"));
      },
      py::arg("params"), py::arg("depth"), py::arg("distance"),
      R"(Toro's layer-to-layer correlation at a depth (m) for layers whose middles
are distance (m) apart. params: a site class or a dict, as realise's
velocity takes them. ValueError for a depth or distance that is not a
finite number of 0 or more, or parameters out of range.)");
  m.def(
      "realise",
      [](SiteArg site, py::object curves, Integer seed, Integer index, py::object velocity, py::object layering,
         py::object base, py::object curve_variation, Number sublayer) {
        const std::uint64_t s = unsigned64(seed.obj, "seed"), i = unsigned64(index.obj, "index");
        const vantorik::Variation v = makevariation(velocity, layering, base, curve_variation, sublayer.obj);
        const vantorik::Curves c = curves.is_none() ? vantorik::Curves{} : makecurves(curves, *site);
        vantorik::Realisation r = released([&] { return vantorik::realise(*site, c, v, s, i); });
        return py::make_tuple(py::cast(std::move(r.site)), curvelist(r.curves));
      },
      py::arg("site"), py::arg("curves") = py::none(), py::arg("seed") = 0, py::arg("index") = 0,
      py::arg("velocity") = py::none(), py::arg("layering") = false, py::arg("base") = py::none(),
      py::arg("curve_variation") = false, py::arg("sublayer") = 0.0,
      R"(Realisation `index` of a seed of a randomised site: returns (Site, curves),
curves a list per layer of (k, 3) arrays (strain, G/G0, damping) or None.

velocity         None (as given), a site class ('USGS C', ...) or a dict of
                 Toro's parameters (ln_std, rho0, delta, rho200, h0, b):
                 with 'site_class' those given replace the class's, without
                 it all six are needed
layering         False, True (Toro's layering) or a dict of c1, c2, c3 (those
                 not given Toro's: 10.86, -0.89, 1.98)
base             None, ('uniform', low, high) or ('normal', mean, sd)
curve_variation  False, True or a dict of correlation, modulus_min,
                 modulus_max, damping_min, damping_max (those not given
                 True's: -0.5, 0.05, 1, 0, 0.3)
sublayer         0, or the largest layer thickness: thicker layers are
                 split into equal sublayers (one strain each in an iteration)

A key of a dict not among these, a value that is not a finite number, or an
argument of another type is refused (ValueError, TypeError) naming it.

Every variate is clipped at two standard deviations; the same seed and
index give the same site on every machine.)");
  m.def(
      "_study_rows",
      [](SiteArg site, py::object curves, Integer seed, Integer first, Integer count, Name method,
         py::object velocity, py::object layering, py::object base, py::object curve_variation, Number sublayer,
         Number ratio, Number tol, Integer max_passes, Number duration, Name peak_factor, Name modulus,
         py::object motion) {
        // Every argument checked before any realisation, those of the
        // iteration and the random vibration by the library's own checks;
        // vantorik.study calls this with count 0 to check them once.
        const std::uint64_t s = unsigned64(seed.obj, "seed"), f = unsigned64(first.obj, "first");
        const std::uint64_t n = unsigned64(count.obj, "count");
        vantorik::StudyOptions o = vantorik::study_method(text_of(method.obj, "method"));
        o.eql.ratio = real(ratio.obj, "ratio");
        o.eql.tol = real(tol.obj, "tol");
        o.eql.max_passes = static_cast<int>(
            integer(max_passes.obj, "max_passes", std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
        o.rvt = rvtoptions(duration.obj, peak_factor.obj, modulus.obj);
        const vantorik::Variation v = makevariation(velocity, layering, base, curve_variation, sublayer.obj);
        if (o.iterated && curves.is_none())
          throw py::value_error("curves: the method " + py::repr(method.obj).cast<std::string>() +
                                " iterates on the layers' curves, and none are given");
        const std::shared_ptr<const vantorik::Curves> kept = studycurves(curves, *site);
        const vantorik::Curves& c = *kept;
        if (!motion.is_none()) o.motion = motion.cast<const Motion&>().record;
        vantorik::check_study_options(o);
        std::vector<vantorik::StudyRow> rows(static_cast<std::size_t>(n));
        Columns cols = released([&] {
          for (std::uint64_t i = 0; i < n; ++i) {
            vantorik::interruption_point();
            rows[static_cast<std::size_t>(i)] = vantorik::study_realisation(*site, c, v, s, f + i, o);
          }
          return columns(rows, (*site).depths.size());
        });
        // The columns handed over whole: the interpreter is held for a few
        // objects a chunk, not for every row.
        const auto nrows = static_cast<py::ssize_t>(n);
        const auto nd = static_cast<py::ssize_t>(cols.depths), np = static_cast<py::ssize_t>(cols.period.size());
        py::dict d;
        d["status"] = small<int>(cols.status), d["converged"] = small<bool>(cols.converged);
        d["passes"] = small<int>(cols.passes), d["layers"] = small<int>(cols.layers);
        d["base_depth"] = small<double>(cols.base_depth);
        py::list messages;
        for (const std::string& t : cols.message) messages.append(text(t));
        d["message"] = messages;
        d["acceleration"] = array(std::move(cols.acceleration), {nrows, nd});
        d["strain"] = array(std::move(cols.strain), {nrows, nd});
        d["stress"] = array(std::move(cols.stress), {nrows, nd});
        d["period"] = array(std::move(cols.period));
        d["surface"] = array(std::move(cols.surface), {nrows, np});
        d["ratio"] = array(std::move(cols.ratio), {nrows, np});
        py::dict warnings;
        for (const auto& [k, times] : cols.warnings) warnings[text(k)] = times;
        d["warnings"] = warnings;
        return d;
      },
      py::arg("site"), py::arg("curves"), py::arg("seed"), py::arg("first"), py::arg("count"), py::arg("method"),
      py::arg("velocity"), py::arg("layering"), py::arg("base"), py::arg("curve_variation"), py::arg("sublayer"),
      py::arg("ratio"),
      py::arg("tol"), py::arg("max_passes"), py::arg("duration"), py::arg("peak_factor"), py::arg("modulus"),
      py::arg("motion") = py::none(),
      "Realisations first .. first+count-1 of a study as columns, a row each (vantorik.study runs it per "
      "chunk): status, converged, passes, layers, base_depth, message; acceleration, strain, stress (rows, "
      "depths); period, and surface, ratio (rows, periods); warnings: each with its numbers left out, and "
      "how many rows gave it.");
  m.def("_default_study_method", &vantorik::default_study_method,
        "The study's method when none is named (vantorik.study's default).");
  m.def(
      "_study_methods",
      [] {
        py::dict out;
        for (const std::string& name : vantorik::study_method_names()) {
          const vantorik::StudyOptions o = vantorik::study_method(name);
          py::dict d;
          d["iterated"] = o.iterated;
          d["record"] = vantorik::method_needs(o.method, "--motion");
          d["random_vibration"] =
              vantorik::method_takes(o.method, "--duration") || vantorik::method_takes(o.strains, "--duration");
          out[py::str(name)] = d;
        }
        return out;
      },
      "The study's methods by name, in order: whether each iterates and whether a step takes the "
      "random-vibration options (vantorik.study checks its arguments with them).");
  m.def(
      "study",
      [](py::args args, py::kwargs kwargs) {
        return py::module_::import("vantorik_study").attr("study")(*args, **kwargs);
      },
      R"(study(site, realisations, method='analyse', curves=None, seed=0, velocity=None,
      layering=False, base=None, curve_variation=False, sublayer=0, client=None,
      threads=None, chunk=None, ratio=None, tol=None, max_passes=None,
      duration=None, peak_factor=None, modulus=None)

Runs a method on every realisation of a randomised site (see realise) and
returns a vantorik_study.Study: per depth the median and the logarithmic
standard deviation of the peak acceleration, strain and stress; per period
those of the surface spectrum and of its ratio to the design spectrum (rvt
methods); every realisation's outcome (status, converged, passes, message),
the counts of failed and not converged ones, and the time taken.

method: 'analyse' (pull-back), 'rvt', 'iterate' (the strain-compatible
iteration, pull-back), 'iterate+rvt' (the same iteration, the converged site
analysed by random vibration), 'eql-rvt' (the iteration on random-vibration
strains, as vantorik-eql --method rvt, and the converged site's
random-vibration peaks and spectra); any other method of the registry that
needs no record by its name ('pullback', the same as 'analyse'). duration, peak_factor and modulus are
those of vantorik.rvt (10 s, 'vanmarcke' and 'seed' unless given), for the
methods with a random-vibration step; given with 'analyse' or 'iterate' they
raise ValueError. ratio, tol and max_passes are those of vantorik.iterate
(0.65, 0.01 and 30 unless given), for the methods that iterate; given with
'analyse' or 'rvt' they raise ValueError. Realisations run on threads of this machine
(threads=None: every core; else a count of 1 or more), the analyses without
the interpreter lock; given a dask distributed.Client they run on its
cluster. Either way they go in chunks of `chunk` realisations (a count of
1 or more; None: chunks that shrink to the end, each a quarter of what is
left for every thread, 50 at most, so that the last ones are short), taken
by whichever thread is free. The results depend on the seed alone,
not on how they were run. Ctrl-C or an error stops the study's
realisations: on threads those running, on a cluster every task of the
study not yet done is cancelled.

Every argument is checked before any realisation runs, as realise and
iterate check theirs: realisations, threads and chunk must be integers (not
1.9 or "3"); the methods that iterate need curves; ratio, tol, max_passes
and duration out of range are refused in vantorik.iterate's and
vantorik.rvt's words. A realisation whose results are not all finite
numbers (a NaN damping, say) fails with status 4, as run_files gives it.)");
}

}  // namespace vpy
