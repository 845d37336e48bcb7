// Arguments in: the conversions and checks of every Python argument.
#include "args.h"

#include <utility>
#include <vector>

#include "vantorik/vantorik.h"

namespace vpy {

py::array_t<double> numbers(py::handle obj, const char* name, int ndim, py::ssize_t cols) {
  py::array a;
  try {
    a = py::module_::import("numpy").attr("asarray")(obj);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_ValueError)) throw;
    throw py::value_error(std::string(name) + " cannot be made an array: " + e.what());
  }
  const char kind = a.dtype().kind();
  if (kind != 'f' && kind != 'i' && kind != 'u')
    throw py::type_error(std::string(name) + " must hold real numbers, not " +
                         py::str(a.dtype()).cast<std::string>() + " values");
  // An empty list is an empty table, whatever its columns.
  if (ndim == 2 && a.ndim() == 1 && a.size() == 0) a = a.attr("reshape")(0, cols);
  auto shape = [&] { return py::str(py::tuple(a.attr("shape"))).cast<std::string>(); };
  if (ndim == 2 && (a.ndim() != 2 || a.shape(1) != cols))
    throw py::value_error(std::string(name) + " must be a 2-D array of shape (n, " + std::to_string(cols) +
                          "), not of shape " + shape());
  if (ndim == 1 && a.ndim() != 1)
    throw py::value_error(std::string(name) + " must be a 1-D array, not of shape " + shape());
  auto out = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(a);
  if (!out) throw py::type_error(std::string(name) + " cannot be converted to float64 values");
  return out;
}

vantorik::Site makesite(py::handle layers, py::handle spectrum, py::handle depths, double scale, int input_row) {
  const auto l = numbers(layers, "layers", 2, 5);
  const auto s = numbers(spectrum, "spectrum", 2, 2);
  const auto d = numbers(depths, "depths", 1);
  vantorik::Site site;
  const auto lr = l.unchecked<2>();
  site.layers.reserve(static_cast<std::size_t>(lr.shape(0)));
  for (py::ssize_t i = 0; i < lr.shape(0); ++i)
    site.layers.push_back({lr(i, 0), lr(i, 1), lr(i, 2), lr(i, 3), lr(i, 4)});
  const auto sr = s.unchecked<2>();
  site.spectrum.reserve(static_cast<std::size_t>(sr.shape(0)));
  for (py::ssize_t j = 0; j < sr.shape(0); ++j) site.spectrum.push_back({sr(j, 0), sr(j, 1)});
  site.depths.assign(d.data(), d.data() + d.size());
  site.scale = scale;
  site.input_row = input_row;
  return site;
}

std::string filebytes(py::handle obj, const char* name) {
  if (py::isinstance<py::bytes>(obj)) return obj.cast<std::string>();
  if (PyByteArray_Check(obj.ptr()) || PyMemoryView_Check(obj.ptr())) {
    PyObject* b = PyBytes_FromObject(obj.ptr());
    if (!b) throw py::error_already_set();
    return py::reinterpret_steal<py::bytes>(b).cast<std::string>();
  }
  throw py::type_error(std::string(name) + " must be the file's bytes (e.g. open(path, 'rb').read()), not " +
                       py::str(py::type::of(obj).attr("__name__")).cast<std::string>());
}

vantorik::Curves makecurves(py::handle obj, const vantorik::Site& site) {
  const int nlayers = site.layers.empty() ? 0 : static_cast<int>(site.layers.size() - 1);
  if (py::isinstance<py::bytes>(obj) || PyByteArray_Check(obj.ptr()) || PyMemoryView_Check(obj.ptr())) {
    const std::string bytes = filebytes(obj, "curves");
    return vantorik::parse_curves(bytes, nlayers);
  }
  std::vector<std::pair<long long, py::object>> given;
  if (py::isinstance<py::dict>(obj)) {
    for (auto item : py::reinterpret_borrow<py::dict>(obj)) {
      // Any integer, numpy's too, but not a bool or a float.
      PyObject* index = PyBool_Check(item.first.ptr()) ? nullptr : PyNumber_Index(item.first.ptr());
      if (!index) {
        PyErr_Clear();
        throw py::type_error("curves: a mapping's keys must be layer rows (int, from 1), not " +
                             py::str(py::type::of(item.first).attr("__name__")).cast<std::string>());
      }
      const long long row = PyLong_AsLongLong(index);
      Py_DECREF(index);
      if (row == -1 && PyErr_Occurred()) throw py::error_already_set();
      given.emplace_back(row, py::reinterpret_borrow<py::object>(item.second));
    }
  } else if (py::isinstance<py::sequence>(obj) && !py::isinstance<py::str>(obj)) {
    long long row = 0;
    for (auto item : py::reinterpret_borrow<py::sequence>(obj))
      given.emplace_back(++row, py::reinterpret_borrow<py::object>(item));
  } else {
    throw py::type_error("curves must be the bytes of curves.csv, a dict {row: (k, 3) array} or a sequence of "
                         "(k, 3) arrays, not " + py::str(py::type::of(obj).attr("__name__")).cast<std::string>());
  }
  // The values are checked by the library, as those of curves.csv are.
  vantorik::Curves curves;
  curves.layer.resize(static_cast<std::size_t>(nlayers));
  for (const auto& [row, value] : given) {
    if (value.is_none()) continue;
    const std::string name = "curve of row " + std::to_string(row);
    const auto a = numbers(value, name.c_str(), 2, 3);
    if (a.shape(0) == 0) continue;
    if (row < 1 || row > nlayers) {
      vantorik::CheckFailure f;
      f.check = vantorik::Check::curve_layer;
      f.row = 1;
      f.layer = row;
      f.value = static_cast<double>(row);
      f.low = 1;
      f.high = nlayers;
      throw vantorik::CheckFailed(f, vantorik::check_console(f), vantorik::check_message(f) + "\n",
                                  vantorik::check_message(f));
    }
    const auto r = a.unchecked<2>();
    auto& curve = curves.layer[static_cast<std::size_t>(row - 1)];
    for (py::ssize_t k = 0; k < r.shape(0); ++k) curve.push_back({r(k, 0), r(k, 1), r(k, 2)});
  }
  return curves;
}

vantorik::MotionOptions motionoptions(std::optional<double> dt, std::optional<double> scale,
                                      std::optional<double> pga) {
  vantorik::MotionOptions o;
  o.dt = dt;
  o.scale = scale;
  o.pga = pga;
  return o;
}

vantorik::RvtOptions rvtoptions(std::optional<double> duration, const std::string& peak_factor,
                                const std::string& modulus, std::optional<double> magnitude,
                                std::optional<double> distance) {
  vantorik::RvtOptions o;
  if (duration && magnitude) throw py::value_error("give duration, or magnitude with distance, not both");
  if (duration) o.duration = *duration;
  o.magnitude = magnitude;
  o.distance = distance;
  if (peak_factor == "vanmarcke")
    o.peak_factor = vantorik::PeakFactor::vanmarcke;
  else if (peak_factor == "clh")
    o.peak_factor = vantorik::PeakFactor::clh;
  else
    throw py::value_error("peak_factor must be 'vanmarcke' or 'clh', not '" + peak_factor + "'");
  const auto named = vantorik::modulus_named(modulus);
  if (!named) throw py::value_error("modulus must be 'seed', 'kramer', 'udaka' or 'dormieux', not '" + modulus + "'");
  o.modulus = *named;
  return o;
}

vantorik::Variation makevariation(py::handle velocity, py::handle layering, py::handle base, py::handle curves,
                                  double sublayer) {
  vantorik::Variation v;
  if (!(sublayer >= 0)) throw py::value_error("sublayer must be a thickness of 0 (none) or more");
  v.max_thickness = sublayer;
  if (py::isinstance<py::str>(velocity)) {
    v.velocity = vantorik::toro_velocity(velocity.cast<std::string>());
  } else if (py::isinstance<py::dict>(velocity)) {
    vantorik::ToroVelocity t;
    auto d = py::reinterpret_borrow<py::dict>(velocity);
    if (d.contains("site_class")) t = vantorik::toro_velocity(py::str(d["site_class"]).cast<std::string>());
    for (auto [name, field] : {std::pair{"ln_std", &t.ln_std}, {"rho0", &t.rho0}, {"delta", &t.delta},
                               {"rho200", &t.rho200}, {"h0", &t.h0}, {"b", &t.b}})
      if (d.contains(name)) *field = d[name].cast<double>();
    v.velocity = t;
  } else if (!velocity.is_none()) {
    throw py::type_error("velocity must be None, a site class (e.g. 'USGS C') or a dict of Toro's parameters");
  }
  if (py::isinstance<py::dict>(layering)) {
    vantorik::ToroLayering t;
    auto d = py::reinterpret_borrow<py::dict>(layering);
    for (auto [name, field] : {std::pair{"c1", &t.c1}, {"c2", &t.c2}, {"c3", &t.c3}})
      if (d.contains(name)) *field = d[name].cast<double>();
    v.layering = t;
  } else if (!layering.is_none() && layering.cast<bool>()) {
    v.layering = vantorik::ToroLayering{};
  }
  if (!base.is_none()) {
    auto t = base.cast<py::tuple>();
    if (t.size() != 3) throw py::value_error("base must be ('uniform', low, high) or ('normal', mean, sd)");
    const std::string kind = py::str(t[0]).cast<std::string>();
    if (kind == "uniform")
      v.base.kind = vantorik::BaseVariation::uniform;
    else if (kind == "normal")
      v.base.kind = vantorik::BaseVariation::normal;
    else
      throw py::value_error("base must be ('uniform', low, high) or ('normal', mean, sd), not '" + kind + "'");
    v.base.a = t[1].cast<double>();
    v.base.b = t[2].cast<double>();
  }
  if (py::isinstance<py::dict>(curves)) {
    vantorik::CurveVariation c;
    auto d = py::reinterpret_borrow<py::dict>(curves);
    for (auto [name, field] : {std::pair{"correlation", &c.correlation}, {"modulus_min", &c.modulus_min},
                               {"modulus_max", &c.modulus_max}, {"damping_min", &c.damping_min},
                               {"damping_max", &c.damping_max}})
      if (d.contains(name)) *field = d[name].cast<double>();
    v.curves = c;
  } else if (!curves.is_none() && curves.cast<bool>()) {
    v.curves = vantorik::CurveVariation{};
  }
  return v;
}

std::string quoted(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i)
    out += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + ("'" + names[i] + "'");
  return out;
}

}  // namespace vpy
