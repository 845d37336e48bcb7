// Strain-compatible iteration: vantorik.iterate.
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "args.h"
#include "arrays.h"
#include "errors.h"
#include "rvt.h"
#include "site.h"
#include "timeseries.h"

namespace vpy {

namespace {

template <class T>
py::array_t<double> column(const std::vector<vantorik::EqlLayer>& layers, T vantorik::EqlLayer::*field) {
  std::vector<double> v;
  v.reserve(layers.size());
  for (const auto& l : layers) v.push_back(l.*field);
  return array(std::move(v));
}

struct Pass {
  vantorik::Site site;
  Analysis result;
  py::object rvt = py::none();  // method "rvt": the pass's vantorik.RvtResult
  py::object timeseries = py::none();  // method "timeseries": the pass's vantorik.TimeseriesResult
  py::array_t<double> rows, peak_strain, effective_strain, modulus, damping, change;
  double max_change = 0;
};

struct Iteration {
  py::list passes;
  vantorik::Site site;
  bool converged = false;
};

}  // namespace

Iteration convert(vantorik::EqlResult&& e) {
  Iteration it;
  for (auto& p : e.passes) {
    Pass q;
    q.rows = column(p.layers, &vantorik::EqlLayer::row);
    q.peak_strain = column(p.layers, &vantorik::EqlLayer::peak_strain);
    q.effective_strain = column(p.layers, &vantorik::EqlLayer::effective_strain);
    q.modulus = column(p.layers, &vantorik::EqlLayer::modulus);
    q.damping = column(p.layers, &vantorik::EqlLayer::damping);
    q.change = column(p.layers, &vantorik::EqlLayer::change);
    q.max_change = p.change;
    q.site = std::move(p.site);
    q.result = convert(std::move(p.result));
    if (p.rvt) q.rvt = py::cast(convert(std::move(*p.rvt)));
    if (p.timeseries) q.timeseries = py::cast(convert(std::move(*p.timeseries)));
    it.passes.append(py::cast(std::move(q)));
  }
  it.site = std::move(e.converged);
  it.converged = e.converged_flag;
  return it;
}

void bind_eql(py::module_& m) {
  // Strain-compatible iteration.
  py::class_<Pass>(m, "Pass", R"(One pass of vantorik.iterate(); arrays are read-only.

site         the site this pass analysed
result       its vantorik.Result, at the surface (depth 0) and at the middle
             of every layer with a curve, in that order
rows         the layer rows with a curve (from 1), and per such row:
peak_strain, effective_strain (ratio x peak strain), modulus (G/G0 read
             from the curve), damping (read from the curve), change (the
             larger relative change of the two against what the pass used)
max_change   the largest change of the pass)")
      .def_property_readonly("site", [](const Pass& p) { return p.site; }, "The site this pass analysed (a copy).")
      .def_readonly("result", &Pass::result, "The analysis of the pass: the surface, then the layers' middles.")
      .def_readonly("rvt", &Pass::rvt, "Method 'rvt': the pass's vantorik.RvtResult at the same depths; else None.")
      .def_readonly("timeseries", &Pass::timeseries,
                    "Method 'timeseries': the pass's vantorik.TimeseriesResult at the same depths (no spectra); "
                    "else None.")
      .def_readonly("rows", &Pass::rows, "Layer rows with a curve, from 1.")
      .def_readonly("peak_strain", &Pass::peak_strain, "Peak shear strain at the middle of each layer.")
      .def_readonly("effective_strain", &Pass::effective_strain, "ratio x peak strain.")
      .def_readonly("modulus", &Pass::modulus, "G/G0 read from each curve at the effective strain.")
      .def_readonly("damping", &Pass::damping, "Damping read from each curve at the effective strain.")
      .def_readonly("change", &Pass::change, "Relative change of each layer against what the pass used.")
      .def_readonly("max_change", &Pass::max_change, "The largest change of the pass.")
      .def("__repr__", [](const Pass& p) {
        return "<vantorik.Pass: " + std::to_string(p.rows.size()) + " layers with a curve, max change " +
               py::str(py::float_(p.max_change)).cast<std::string>() + ">";
      });

  py::class_<Iteration>(m, "Iteration", R"(What vantorik.iterate() finds: the passes, the converged site.)")
      .def_readonly("passes", &Iteration::passes, "Every pass, a list of vantorik.Pass.")
      .def_property_readonly(
          "site", [](const Iteration& it) { return it.site; },
          "The strain-compatible profile (a copy): the one the update takes from the converged pass's strains, or that pass's site (see vantorik-eql); not converged, the last pass's site.")
      .def_readonly("converged", &Iteration::converged, "False when the pass limit came first.")
      .def("__repr__", [](const Iteration& it) {
        return "<vantorik.Iteration: " + std::to_string(it.passes.size()) + " passes, " +
               (it.converged ? "converged" : "not converged") + ">";
      });

  m.def(
      "iterate",
      [](SiteArg site, py::object curves, Number ratio, Number tol, Integer max_passes, Name method,
         MaybeNumber duration, MaybeName peak_factor, MaybeName modulus, MaybeMotion motion, MaybeInteger input_row,
         MaybeNumber magnitude, MaybeNumber distance) {
        // Every option's type first, then the combinations; the values are
        // the library's to check, in the program's words.
        vantorik::EqlOptions o;
        o.ratio = real(ratio.obj, "ratio");
        o.tol = real(tol.obj, "tol");
        o.max_passes = static_cast<int>(
            integer(max_passes.obj, "max_passes", std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
        const std::string name = text_of(method.obj, "method");
        if (!vantorik::method_iterated(name))
          throw py::value_error("method must be " + quoted(vantorik::iterated_method_names()) + ", not '" + name + "'");
        o.method = name;
        o.rvt = rvtoptions(duration.obj, peak_factor.obj, modulus.obj, magnitude.obj, distance.obj);
        const auto row = maybe_integer(input_row.obj, "input_row", std::numeric_limits<int>::min(),
                                       std::numeric_limits<int>::max());
        const Motion* record = motion.obj.is_none() ? nullptr : &motion_of(motion.obj, "motion");
        const bool given[] = {!duration.obj.is_none(), !peak_factor.obj.is_none(), !magnitude.obj.is_none(),
                              !distance.obj.is_none()};
        // As vantorik-eql takes them: an option of another method is refused,
        // never left unused.
        if (!vantorik::method_takes(name, "--duration") && (given[0] || given[1] || given[2] || given[3]))
          throw py::value_error("duration, magnitude, distance and peak_factor go with method " +
                                quoted(vantorik::iterated_methods_taking("--duration")));
        if (!vantorik::method_takes(name, "--modulus") && !modulus.obj.is_none())
          throw py::value_error("modulus goes with method " + quoted(vantorik::iterated_methods_taking("--modulus")));
        if (given[2] != given[3]) throw py::value_error("magnitude and distance go together");
        if (vantorik::method_takes(name, "--motion")) {
          if (!record && vantorik::method_needs(name, "--motion"))
            throw py::value_error("method '" + name + "' needs a motion (from read_motion)");
          if (record) o.motion = record->record;
          o.timeseries.modulus = o.rvt.modulus;
          if (row) o.timeseries.input_row = static_cast<int>(*row);
        } else if (record || row) {
          throw py::value_error("motion and input_row go with method " + quoted(vantorik::iterated_methods_taking("--motion")));
        }
        const vantorik::Curves c = makecurves(curves, *site);
        vantorik::EqlResult e = released([&] { return vantorik::iterate(*site, c, o); });
        warn(e.warnings);
        return convert(std::move(e));
      },
      py::arg("site"), py::arg("curves"), py::arg("ratio") = 0.65, py::arg("tol") = 0.01,
      py::arg("max_passes") = 30, py::arg("method") = vantorik::default_method(), py::arg("duration") = py::none(),
      py::arg("peak_factor") = py::none(), py::arg("modulus") = py::none(), py::arg("motion") = py::none(),
      py::arg("input_row") = py::none(), py::kw_only(), py::arg("magnitude") = py::none(),
      py::arg("distance") = py::none(),
      R"(Strain-compatible layer properties, as vantorik-eql finds them. Each pass
analyses the site and reads the peak strain at the middle of every layer
with a curve; at ratio x that strain the curve gives G/G0 and damping (linear
in log strain); the next pass uses velocity coefficient sqrt(G/G0) and the
damping of each curve at the strain vantorik-eql's update chooses from the
passes so far (a secant model of the analysis solved with the curves, or the
strain just read after a pass whose change did not fall), until every value
read differs from the one the pass used by less than tol of the larger, or
max_passes is reached.

curves: the bytes of curves.csv (rows of layer, strain, G/G0, damping), a
dict {layer row (from 1): (k, 3) array of strain, G/G0, damping}, or a
sequence of such arrays, one per layer row from the surface (None: no
curve). Strains increase. Layers without a curve keep their values.

method: 'pullback' (the strains of vantorik's analysis) or 'rvt' (those of
the random-vibration analysis, its motion fitted once to the input site,
with duration (10 s unless given), or magnitude with distance, peak_factor
('vanmarcke' unless given) and modulus ('seed' unless given) as in
vantorik.rvt); each pass then carries its vantorik.RvtResult as rvt (peaks
at the surface and the layers' middles, no spectra). 'timeseries': the peak strains of a
recorded motion (motion, from read_motion; input_row and modulus as in
vantorik.timeseries); each pass then carries its vantorik.TimeseriesResult
(peaks, histories, no spectra) as timeseries.

Returns a vantorik.Iteration (passes, site, converged). Raises ValueError
for options out of range or given with a method that does not take them, what analyse raises, Error (status 4) for a strain
that is not a finite number; curves.csv bytes raise InputError or
CheckFailed as the program's reader does.)");

  for (const char* name : {"Pass", "Iteration"}) no_constructor(m, name);
}

}  // namespace vpy
