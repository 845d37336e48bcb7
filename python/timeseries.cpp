// Recorded motions: reading a record and the analysis under it.
#include "timeseries.h"

#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "args.h"
#include "arrays.h"
#include "errors.h"

namespace vpy {

Motion convert(vantorik::Record&& r) {
  Motion m;
  m.name = r.name;
  m.format = r.format == vantorik::Record::Format::at2          ? "at2"
             : r.format == vantorik::Record::Format::two_column ? "two-column"
                                                                 : "one-column";
  m.dt = r.dt;
  m.scale = r.scale;
  m.peak = r.peak;
  m.in_g = r.in_g;
  m.acceleration = array(std::vector<double>(r.acceleration));
  m.record = std::move(r);
  return m;
}

Timeseries convert(vantorik::TimeseriesResult&& r) {
  Timeseries t;
  t.input_row = r.input_row;
  t.dt = r.dt;
  t.window = r.window;
  t.surface_peak = r.surface_peak;
  t.max_strain = r.max_strain;
  std::pair<py::array_t<double>*, std::vector<double>*> pairs[] = {
      {&t.depth, &r.z},
      {&t.aabs, &r.aabs},
      {&t.vrel, &r.vrel},
      {&t.drel, &r.drel},
      {&t.strain, &r.strain},
      {&t.stress, &r.stress},
      {&t.period, &r.period},
      {&t.input, &r.input},
      {&t.basetop, &r.basetop},
      {&t.surface, &r.surface},
      {&t.design, &r.design},
      {&t.frequency, &r.frequency},
      {&t.ratio, &r.ratio},
      {&t.time, &r.time},
      {&t.input_acceleration, &r.input_acceleration},
      {&t.surface_acceleration, &r.surface_acceleration},
      {&t.basetop_acceleration, &r.basetop_acceleration},
  };
  for (auto& [out, in] : pairs) *out = array(std::move(*in));
  return t;
}

const Motion& motion_of(py::handle obj, const char* name) {
  if (!py::isinstance<Motion>(obj))
    throw py::type_error(std::string(name) + " must be a vantorik.Motion (from read_motion or parse_motion), not " +
                         type_name(obj));
  return obj.cast<const Motion&>();
}

void bind_timeseries(py::module_& m) {
  py::class_<Motion>(m, "Motion", R"(An acceleration record at a uniform step, scaled to the site's units.

name (as read), format ('at2', 'two-column' or 'one-column'), dt (s),
acceleration (read-only array, the values times scale), scale (the factor
applied), in_g (the file gives g), peak (largest absolute acceleration).)")
      .def_readonly("name", &Motion::name)
      .def_readonly("format", &Motion::format)
      .def_readonly("dt", &Motion::dt)
      .def_readonly("acceleration", &Motion::acceleration)
      .def_readonly("scale", &Motion::scale)
      .def_readonly("in_g", &Motion::in_g)
      .def_readonly("peak", &Motion::peak)
      .def("__repr__", [](const Motion& r) {
        return "<vantorik.Motion " + r.name + ": " + std::to_string(r.record.acceleration.size()) + " values at " +
               py::str(py::float_(r.dt)).cast<std::string>() + " s>";
      });

  m.def(
      "read_motion",
      [](py::object file, MaybeNumber dt, MaybeNumber scale, MaybeNumber pga) {
        // A path as read_site takes one: a str or a pathlib.Path.
        const std::string p = path(file, "path");
        const vantorik::MotionOptions o = motionoptions(dt.obj, scale.obj, pga.obj);
        return convert(released([&] { return vantorik::read_motion(p, o); }));
      },
      py::arg("path"), py::kw_only(), py::arg("dt") = py::none(), py::arg("scale") = py::none(),
      py::arg("pga") = py::none(),
      R"(A record from its file, as vantorik-timeseries --motion reads it: a PEER
NGA .AT2 file (in g: scale defaults to 9.80665), two columns of time and
acceleration, or one column of accelerations with dt. scale multiplies the
values; pga scales them to that peak instead. Raises InputError naming the
file, the line and the cause; ValueError for options out of range.)");

  m.def(
      "parse_motion",
      [](Bytes data, Name name, MaybeNumber dt, MaybeNumber scale, MaybeNumber pga) {
        const std::string bytes = filebytes(data.obj, "data");
        const std::string n = text_of(name.obj, "name");
        const vantorik::MotionOptions o = motionoptions(dt.obj, scale.obj, pga.obj);
        return convert(released([&] { return vantorik::parse_motion(bytes, n, o); }));
      },
      py::arg("data"), py::arg("name"), py::kw_only(), py::arg("dt") = py::none(), py::arg("scale") = py::none(),
      py::arg("pga") = py::none(), R"(The same from the bytes of a file named name.)");

  py::class_<Timeseries>(m, "TimeseriesResult", R"(What vantorik.timeseries() finds; arrays are read-only.

Per depth point kept (depth): aabs (peak absolute acceleration), vrel and
drel (peak velocity and displacement relative to the top of the base),
strain, stress. 5 %-damped spectra over period: input, basetop, surface, and
design (empty without a design spectrum). The surface over the input Fourier
amplitude: ratio over frequency. Time histories over the record's duration:
time, input_acceleration, surface_acceleration, basetop_acceleration.)")
      .def_readonly("input_row", &Timeseries::input_row)
      .def_readonly("dt", &Timeseries::dt)
      .def_readonly("window", &Timeseries::window, "Samples of the analysis, the record and its trailing zeros.")
      .def_readonly("surface_peak", &Timeseries::surface_peak)
      .def_readonly("max_strain", &Timeseries::max_strain)
      .def_readonly("depth", &Timeseries::depth)
      .def_readonly("aabs", &Timeseries::aabs)
      .def_readonly("vrel", &Timeseries::vrel)
      .def_readonly("drel", &Timeseries::drel)
      .def_readonly("strain", &Timeseries::strain)
      .def_readonly("stress", &Timeseries::stress)
      .def_readonly("period", &Timeseries::period)
      .def_readonly("input", &Timeseries::input)
      .def_readonly("basetop", &Timeseries::basetop)
      .def_readonly("surface", &Timeseries::surface)
      .def_readonly("design", &Timeseries::design)
      .def_readonly("frequency", &Timeseries::frequency)
      .def_readonly("ratio", &Timeseries::ratio)
      .def_readonly("time", &Timeseries::time)
      .def_readonly("input_acceleration", &Timeseries::input_acceleration)
      .def_readonly("surface_acceleration", &Timeseries::surface_acceleration)
      .def_readonly("basetop_acceleration", &Timeseries::basetop_acceleration)
      .def("__repr__", [](const Timeseries& t) {
        return "<vantorik.TimeseriesResult: " + std::to_string(t.depth.size()) + " depth points, surface " +
               py::str(py::float_(t.surface_peak)).cast<std::string>() + ">";
      });

  m.def(
      "timeseries",
      [](SiteArg site, MotionGiven motion, MaybeInteger input_row, Name modulus) {
        const Motion& record = motion_of(motion.obj, "motion");
        vantorik::TimeseriesOptions o;
        if (const auto row = maybe_integer(input_row.obj, "input_row", std::numeric_limits<int>::min(),
                                           std::numeric_limits<int>::max()))
          o.input_row = static_cast<int>(*row);
        o.modulus = modulus_of(modulus.obj, "modulus");
        vantorik::TimeseriesResult r = released([&] { return vantorik::timeseries(*site, record.record, o); });
        warn(r.warnings);
        return convert(std::move(r));
      },
      py::arg("site"), py::arg("motion"), py::kw_only(), py::arg("input_row") = py::none(),
      py::arg("modulus") = "seed",
      R"(The linear analysis of a site under a record (from read_motion), as
vantorik-timeseries makes it: the record's Fourier transform times the
column's transfer function to every depth. input_row: where the record is
applied, as S_AG.csv's input row (0 within the column at the top of the
base; default the outcrop of the base row). modulus: the complex modulus of
the soils, as vantorik.rvt takes it ('seed', 'kramer', 'udaka' or
'dormieux'). Returns a
vantorik.TimeseriesResult. Raises ValueError for an input row outside the
site or a site the waves cannot cross.)");

  for (const char* name : {"Motion", "TimeseriesResult"}) no_constructor(m, name);
}

}  // namespace vpy
