// The nonlinear analysis in time: vantorik.nonlinear on a site, its curves
// and a record. Only conversions: the analysis is the library's.
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "args.h"
#include "arrays.h"
#include "errors.h"
#include "timeseries.h"

namespace vpy {

namespace {

struct Nonlinear {
  int input_row = 0, sublayers = 0;
  double dt = 0, step = 0, fmax = 0, duration = 0, surface_peak = 0, max_strain = 0, max_residual = 0;
  double first_frequency = 0;
  long long steps = 0, substeps = 0, unconverged = 0;
  py::array_t<double> depth, aabs, vrel, drel, strain, stress, period, input, basetop, surface, design, time,
      input_acceleration, surface_acceleration, basetop_acceleration;
  // Per loop row, over the record's samples: (loops, samples).
  py::array_t<long long> loop_rows;
  py::array_t<double> loop_strain, loop_stress;
  // Per layer above the base.
  py::list models;
  py::array_t<double> layer_sublayers, g0, reference_strain, small_damping, modulus_error, damping_error,
      layer_max_strain, layer_max_stress, strength;
};

// The loops as one (loops, samples) array.
py::array_t<double> rows(const std::vector<std::vector<double>>& loops, std::size_t samples) {
  std::vector<double> flat;
  flat.reserve(loops.size() * samples);
  for (const std::vector<double>& l : loops) flat.insert(flat.end(), l.begin(), l.end());
  return array(std::move(flat), {static_cast<py::ssize_t>(loops.size()), static_cast<py::ssize_t>(samples)});
}

Nonlinear convert(vantorik::NonlinearResult&& r) {
  Nonlinear n;
  n.input_row = r.input_row;
  n.sublayers = r.sublayers;
  n.dt = r.dt;
  n.step = r.step;
  n.fmax = r.fmax;
  n.duration = r.duration;
  n.surface_peak = r.surface_peak;
  n.max_strain = r.max_strain;
  n.max_residual = r.max_residual;
  n.first_frequency = r.first_frequency;
  n.steps = r.steps;
  n.substeps = r.substeps;
  n.unconverged = r.unconverged;
  const std::size_t samples = r.time.size();
  n.loop_strain = rows(r.loop_strain, samples);
  n.loop_stress = rows(r.loop_stress, samples);
  n.loop_rows = py::array_t<long long>(static_cast<py::ssize_t>(r.loop_rows.size()));
  for (std::size_t i = 0; i < r.loop_rows.size(); ++i) n.loop_rows.mutable_at(static_cast<py::ssize_t>(i)) = r.loop_rows[i];
  n.loop_rows.attr("setflags")(py::arg("write") = false);
  std::vector<double> sub, g0, gref, h0, fitg, fitd, gmax, tmax, strength;
  for (const vantorik::LayerFit& f : r.layers) {
    const std::optional<vantorik::SoilModel> model = vantorik::layer_model(f);
    n.models.append(model ? vantorik::soil_model_name(*model) : "linear");
    sub.push_back(f.sublayers);
    g0.push_back(f.g0);
    gref.push_back(f.reference_strain);
    h0.push_back(f.small_damping);
    fitg.push_back(f.modulus_error);
    fitd.push_back(f.damping_error);
    gmax.push_back(f.max_strain);
    tmax.push_back(f.max_stress);
    strength.push_back(f.strength);
  }
  std::pair<py::array_t<double>*, std::vector<double>*> pairs[] = {
      {&n.depth, &r.z},
      {&n.aabs, &r.aabs},
      {&n.vrel, &r.vrel},
      {&n.drel, &r.drel},
      {&n.strain, &r.strain},
      {&n.stress, &r.stress},
      {&n.period, &r.period},
      {&n.input, &r.input},
      {&n.basetop, &r.basetop},
      {&n.surface, &r.surface},
      {&n.design, &r.design},
      {&n.time, &r.time},
      {&n.input_acceleration, &r.input_acceleration},
      {&n.surface_acceleration, &r.surface_acceleration},
      {&n.basetop_acceleration, &r.basetop_acceleration},
      {&n.layer_sublayers, &sub},
      {&n.g0, &g0},
      {&n.reference_strain, &gref},
      {&n.small_damping, &h0},
      {&n.modulus_error, &fitg},
      {&n.damping_error, &fitd},
      {&n.layer_max_strain, &gmax},
      {&n.layer_max_stress, &tmax},
      {&n.strength, &strength},
  };
  for (auto& [out, in] : pairs) *out = array(std::move(*in));
  return n;
}

// One of the names the library gives a choice, by its own name-to-value
// reader; ValueError naming the argument and the names otherwise.
template <class T>
T named(py::handle obj, const char* name, std::optional<T> (*read)(std::string_view), const char* (*show)(T),
        std::initializer_list<T> values) {
  const std::string t = text_of(obj, name);
  if (const std::optional<T> v = read(t)) return *v;
  std::vector<std::string> names;
  for (T v : values) names.emplace_back(show(v));
  throw py::value_error(std::string(name) + " must be " + quoted(names) + ", not '" + t + "'");
}

// A list of numbers, one a layer; empty for None.
std::vector<double> perlayer(py::handle obj, const char* name) {
  if (obj.is_none()) return {};
  const py::array_t<double> a = numbers(obj, name, 1);
  return std::vector<double>(a.data(), a.data() + a.size());
}

}  // namespace

void bind_nonlinear(py::module_& m) {
  py::class_<Nonlinear>(m, "NonlinearResult", R"(What vantorik.nonlinear() finds; arrays are read-only.

Per depth point kept (depth): aabs, vrel, drel, strain, stress, as
vantorik.TimeseriesResult's (the stress the soil's). 5 %-damped spectra over
period: input, basetop, surface, design (empty without a design spectrum).
Time histories at the record's step: time, input_acceleration,
surface_acceleration, basetop_acceleration. The stress-strain histories at
the middle of the layers of loop_rows: loop_strain and loop_stress, one row
per loop. Per layer above the base: models ('linear', 'mkz', 'gqh'),
layer_sublayers, g0, reference_strain (G/G0 = 0.5), small_damping,
modulus_error and damping_error (the fit's largest), layer_max_strain,
layer_max_stress, strength (GQ/H). The stepping: steps, substeps (from
halving), max_residual, unconverged; step (s), sublayers, fmax,
first_frequency, duration.)")
      .def_readonly("input_row", &Nonlinear::input_row)
      .def_readonly("sublayers", &Nonlinear::sublayers)
      .def_readonly("dt", &Nonlinear::dt)
      .def_readonly("step", &Nonlinear::step)
      .def_readonly("fmax", &Nonlinear::fmax)
      .def_readonly("duration", &Nonlinear::duration)
      .def_readonly("surface_peak", &Nonlinear::surface_peak)
      .def_readonly("max_strain", &Nonlinear::max_strain)
      .def_readonly("max_residual", &Nonlinear::max_residual)
      .def_readonly("first_frequency", &Nonlinear::first_frequency)
      .def_readonly("steps", &Nonlinear::steps)
      .def_readonly("substeps", &Nonlinear::substeps)
      .def_readonly("unconverged", &Nonlinear::unconverged)
      .def_readonly("depth", &Nonlinear::depth)
      .def_readonly("aabs", &Nonlinear::aabs)
      .def_readonly("vrel", &Nonlinear::vrel)
      .def_readonly("drel", &Nonlinear::drel)
      .def_readonly("strain", &Nonlinear::strain)
      .def_readonly("stress", &Nonlinear::stress)
      .def_readonly("period", &Nonlinear::period)
      .def_readonly("input", &Nonlinear::input)
      .def_readonly("basetop", &Nonlinear::basetop)
      .def_readonly("surface", &Nonlinear::surface)
      .def_readonly("design", &Nonlinear::design)
      .def_readonly("time", &Nonlinear::time)
      .def_readonly("input_acceleration", &Nonlinear::input_acceleration)
      .def_readonly("surface_acceleration", &Nonlinear::surface_acceleration)
      .def_readonly("basetop_acceleration", &Nonlinear::basetop_acceleration)
      .def_readonly("loop_rows", &Nonlinear::loop_rows)
      .def_readonly("loop_strain", &Nonlinear::loop_strain)
      .def_readonly("loop_stress", &Nonlinear::loop_stress)
      .def_property_readonly("models", [](const Nonlinear& n) { return py::tuple(n.models); })
      .def_readonly("layer_sublayers", &Nonlinear::layer_sublayers)
      .def_readonly("g0", &Nonlinear::g0)
      .def_readonly("reference_strain", &Nonlinear::reference_strain)
      .def_readonly("small_damping", &Nonlinear::small_damping)
      .def_readonly("modulus_error", &Nonlinear::modulus_error)
      .def_readonly("damping_error", &Nonlinear::damping_error)
      .def_readonly("layer_max_strain", &Nonlinear::layer_max_strain)
      .def_readonly("layer_max_stress", &Nonlinear::layer_max_stress)
      .def_readonly("strength", &Nonlinear::strength)
      .def("__repr__", [](const Nonlinear& n) {
        return "<vantorik.NonlinearResult: " + std::to_string(n.depth.size()) + " depth points, " +
               std::to_string(n.sublayers) + " sublayers, surface " +
               py::str(py::float_(n.surface_peak)).cast<std::string>() + ">";
      });

  m.def(
      "nonlinear",
      [](SiteArg site, py::object curves, MotionGiven motion, MaybeInteger input_row, Number fmax, Name model,
         Name unloading, Name damping, py::object strength, py::object friction, py::object cohesion,
         MaybeNumber water_table, py::object loops) {
        using namespace vantorik;
        const Motion& record = motion_of(motion.obj, "motion");
        NonlinearOptions o;
        if (const auto row = maybe_integer(input_row.obj, "input_row", std::numeric_limits<int>::min(),
                                           std::numeric_limits<int>::max()))
          o.input_row = static_cast<int>(*row);
        o.fmax = finite(fmax.obj, "fmax");
        o.model = named<SoilModel>(model.obj, "model", soil_model_named, soil_model_name, {SoilModel::mkz, SoilModel::gqh});
        o.unloading = named<Unloading>(unloading.obj, "unloading", unloading_named, unloading_name,
                                       {Unloading::masing, Unloading::mrdf});
        o.damping = named<ViscousDamping>(damping.obj, "damping", viscous_damping_named, viscous_damping_name,
                                          {ViscousDamping::frequency_independent, ViscousDamping::rayleigh});
        o.strength = perlayer(strength, "strength");
        o.friction = perlayer(friction, "friction");
        o.cohesion = perlayer(cohesion, "cohesion");
        o.water_table = maybe_real(water_table.obj, "water_table");
        if (!loops.is_none()) {
          if (!py::isinstance<py::sequence>(loops) || py::isinstance<py::str>(loops))
            throw py::type_error("loops must be a sequence of layer rows, not " + type_name(loops));
          for (py::handle row : loops)
            o.loops.push_back(static_cast<int>(integer(row, "loops", 1, std::numeric_limits<int>::max())));
        }
        const Curves c = makecurves(curves, *site);
        NonlinearResult r = released([&] { return vantorik::nonlinear(*site, c, record.record, o); });
        warn(r.warnings);
        return convert(std::move(r));
      },
      py::arg("site"), py::arg("curves"), py::arg("motion"), py::kw_only(), py::arg("input_row") = py::none(),
      py::arg("fmax") = 25.0, py::arg("model") = "mkz", py::arg("unloading") = "mrdf",
      py::arg("damping") = "frequency-independent", py::arg("strength") = py::none(),
      py::arg("friction") = py::none(), py::arg("cohesion") = py::none(), py::arg("water_table") = py::none(),
      py::arg("loops") = py::none(),
      R"(The nonlinear analysis of a site under a record (from read_motion), as
vantorik-timeseries --method nonlinear makes it: the column cut into
sublayers that carry fmax (Hz), each layer with a curve a hysteretic soil
fitted to it (model 'mkz' or 'gqh'; unloading 'mrdf' or 'masing'), the
small-strain damping 'frequency-independent' or 'rayleigh', stepped through
the record in time. curves as vantorik.iterate takes them. input_row: 0
within the column at the top of the base (a rigid base), the base row at
its outcrop (the default, an elastic base), or an inner row from 2 at its
outcrop (the rows above it on an elastic base of its own, the depths below
its top dropped with a warning). GQ/H: strength (kPa),
friction (degrees) and cohesion (kPa), one a layer from the surface, and
water_table (a depth). loops: the layer rows whose stress-strain history at
the middle is kept. Returns a vantorik.NonlinearResult. Raises CheckFailed
for a curve the model cannot take, ValueError for options out of range.)");

  no_constructor(m, "NonlinearResult");
}

}  // namespace vpy
