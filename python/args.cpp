// Arguments in: the conversions and checks of every Python argument.
#include "args.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "vantorik/vantorik.h"

namespace vpy {

std::string type_name(py::handle obj) { return py::str(py::type::of(obj).attr("__name__")).cast<std::string>(); }

namespace {

// A bool is an int to Python, but True is no number of passes or thickness
// anyone means; numpy's bool is refused alike.
bool isbool(py::handle obj) {
  if (PyBool_Check(obj.ptr())) return true;
  const std::string t = Py_TYPE(obj.ptr())->tp_name;
  return t == "numpy.bool_" || t == "numpy.bool";
}

std::string shown(py::handle obj) { return py::repr(obj).cast<std::string>(); }

// 'a', 'b' or 'c' (or with another last word).
std::string list(std::initializer_list<const char*> allowed, const char* last = " or ") {
  std::string out;
  std::size_t i = 0;
  for (const char* a : allowed) {
    out += i == 0 ? "" : i + 1 == allowed.size() ? last : ", ";
    out += "'" + std::string(a) + "'";
    ++i;
  }
  return out;
}

}  // namespace

double real(py::handle obj, const char* name) {
  PyObject* o = obj.ptr();
  const PyNumberMethods* n = Py_TYPE(o)->tp_as_number;
  // An array is many numbers, even one of one value; a 0-d array is one.
  const bool array = py::isinstance<py::array>(obj) && py::reinterpret_borrow<py::array>(obj).ndim() != 0;
  const bool number = !isbool(obj) && !PyUnicode_Check(o) && !PyBytes_Check(o) && !array && n &&
                      (n->nb_float || n->nb_index);
  if (!number) throw py::type_error(std::string(name) + " must be a number, not " + type_name(obj));
  PyObject* f = PyNumber_Float(o);
  if (!f) {
    PyErr_Clear();
    throw py::value_error(std::string(name) + " must be a number that fits a float, not " + shown(obj));
  }
  const double v = PyFloat_AsDouble(f);
  Py_DECREF(f);
  return v;
}

double finite(py::handle obj, const char* name) {
  const double v = real(obj, name);
  if (!std::isfinite(v)) throw py::value_error(std::string(name) + " must be a finite number, not " + shown(obj));
  return v;
}

std::optional<double> maybe_real(py::handle obj, const char* name) {
  if (obj.is_none()) return std::nullopt;
  return real(obj, name);
}

long long integer(py::handle obj, const char* name, long long low, long long high) {
  const std::string range = " from " + std::to_string(low) + " to " + std::to_string(high);
  if (isbool(obj) || !PyIndex_Check(obj.ptr()))
    throw py::type_error(std::string(name) + " must be an integer" + range + ", not " + type_name(obj) +
                         (PyFloat_Check(obj.ptr()) || PyUnicode_Check(obj.ptr()) ? " " + shown(obj) : ""));
  PyObject* i = PyNumber_Index(obj.ptr());
  if (!i) throw py::error_already_set();
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(i, &overflow);
  Py_DECREF(i);
  if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
  if (overflow != 0 || v < low || v > high)
    throw py::value_error(std::string(name) + " must be an integer" + range + ", not " + shown(obj));
  return v;
}

std::optional<long long> maybe_integer(py::handle obj, const char* name, long long low, long long high) {
  if (obj.is_none()) return std::nullopt;
  return integer(obj, name, low, high);
}

std::uint64_t unsigned64(py::handle obj, const char* name) {
  const std::string range = " from 0 to 2**64 - 1";
  if (isbool(obj) || !PyIndex_Check(obj.ptr()))
    throw py::type_error(std::string(name) + " must be an integer" + range + ", not " + type_name(obj));
  PyObject* i = PyNumber_Index(obj.ptr());
  if (!i) throw py::error_already_set();
  const unsigned long long v = PyLong_AsUnsignedLongLong(i);
  Py_DECREF(i);
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    PyErr_Clear();
    throw py::value_error(std::string(name) + " must be an integer" + range + ", not " + shown(obj));
  }
  return v;
}

std::string text_of(py::handle obj, const char* name, std::initializer_list<const char*> allowed) {
  if (!PyUnicode_Check(obj.ptr()))
    throw py::type_error(std::string(name) + " must be a str" + (allowed.size() ? " (" + list(allowed) + ")" : "") +
                         ", not " + type_name(obj));
  const std::string v = obj.cast<std::string>();
  if (allowed.size() == 0) return v;
  for (const char* a : allowed)
    if (v == a) return v;
  throw py::value_error(std::string(name) + " must be " + list(allowed) + ", not " + shown(obj));
}

std::optional<std::string> maybe_text(py::handle obj, const char* name, std::initializer_list<const char*> allowed) {
  if (obj.is_none()) return std::nullopt;
  return text_of(obj, name, allowed);
}

std::string path(py::handle obj, const char* name) {
  py::object p;
  try {
    p = py::module_::import("os").attr("fspath")(obj);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_TypeError)) throw;
    throw py::type_error(std::string(name) + " must be a path (str, bytes or os.PathLike), not " + type_name(obj));
  }
  const std::string s = p.cast<std::string>();
  // The system would read the path only up to the NUL: another file.
  if (s.find('\0') != std::string::npos) throw py::value_error(std::string(name) + ": a path with a NUL byte");
  return s;
}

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

vantorik::Site makesite(py::handle layers, py::handle spectrum, py::handle depths, py::handle scale,
                        py::handle input_row) {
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
  // Their values are checked by the analyses, as the program checks its files.
  site.scale = real(scale, "scale");
  site.input_row = static_cast<int>(integer(input_row, "input_row", std::numeric_limits<int>::min(),
                                            std::numeric_limits<int>::max()));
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
                       type_name(obj));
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

vantorik::MotionOptions motionoptions(py::handle dt, py::handle scale, py::handle pga) {
  // The record's reader checks the values; here their types.
  vantorik::MotionOptions o;
  o.dt = maybe_real(dt, "dt");
  o.scale = maybe_real(scale, "scale");
  o.pga = maybe_real(pga, "pga");
  return o;
}

vantorik::Modulus modulus_of(py::handle obj, const char* name) {
  return *vantorik::modulus_named(text_of(obj, name, {"seed", "kramer", "udaka", "dormieux"}));
}

vantorik::RvtOptions rvtoptions(py::handle duration, py::handle peak_factor, py::handle modulus,
                                py::handle magnitude, py::handle distance) {
  // Their ranges are the library's to check, in the words of vantorik-rvt.
  vantorik::RvtOptions o;
  const auto d = maybe_real(duration, "duration");
  o.magnitude = maybe_real(magnitude, "magnitude");
  o.distance = maybe_real(distance, "distance");
  if (d && o.magnitude) throw py::value_error("give duration, or magnitude with distance, not both");
  if (d) o.duration = *d;
  const std::string peak = peak_factor.is_none() ? "vanmarcke" : text_of(peak_factor, "peak_factor", {"vanmarcke", "clh"});
  o.peak_factor = peak == "clh" ? vantorik::PeakFactor::clh : vantorik::PeakFactor::vanmarcke;
  o.modulus = modulus.is_none() ? vantorik::Modulus::seed : modulus_of(modulus, "modulus");
  return o;
}

namespace {

// A dict's keys: each one of `allowed`, else a ValueError naming it and them.
py::dict keyed(py::handle obj, const char* name, std::initializer_list<const char*> allowed) {
  auto d = py::reinterpret_borrow<py::dict>(obj);
  for (auto item : d) {
    bool known = false;
    if (PyUnicode_Check(item.first.ptr()))
      for (const char* a : allowed) known = known || item.first.cast<std::string>() == a;
    if (!known)
      throw py::value_error(std::string(name) + ": unknown key " + shown(item.first) + "; the keys are " +
                            list(allowed, " and "));
  }
  return d;
}

// The values a dict gives, each a finite number; keys not given keep theirs.
template <class T>
void fill(const py::dict& d, const char* name, std::initializer_list<std::pair<const char*, double T::*>> fields,
          T& out) {
  for (const auto& [key, field] : fields)
    if (d.contains(key)) out.*field = finite(d[key], (std::string(name) + "['" + key + "']").c_str());
}

// False (or None) for none, True for the defaults, a dict for some of them.
bool wanted(py::handle obj, const char* name, const char* what) {
  if (obj.is_none()) return false;
  if (isbool(obj)) return obj.cast<bool>();
  throw py::type_error(std::string(name) + " must be False, True or a dict of " + what + ", not " + type_name(obj));
}

}  // namespace

vantorik::ToroVelocity velocity_of(py::handle obj, const char* name) {
  static constexpr const char* site_class = "site_class";
  if (PyUnicode_Check(obj.ptr())) return vantorik::toro_velocity(obj.cast<std::string>());
  if (!py::isinstance<py::dict>(obj))
    throw py::type_error(std::string(name) + " must be a site class (e.g. 'USGS C') or a dict of Toro's parameters, "
                         "not " + type_name(obj));
  const py::dict d = keyed(obj, name, {site_class, "ln_std", "rho0", "delta", "rho200", "h0", "b"});
  vantorik::ToroVelocity t;
  const std::initializer_list<std::pair<const char*, double vantorik::ToroVelocity::*>> fields = {
      {"ln_std", &vantorik::ToroVelocity::ln_std}, {"rho0", &vantorik::ToroVelocity::rho0},
      {"delta", &vantorik::ToroVelocity::delta},   {"rho200", &vantorik::ToroVelocity::rho200},
      {"h0", &vantorik::ToroVelocity::h0},         {"b", &vantorik::ToroVelocity::b}};
  if (d.contains(site_class)) {
    t = vantorik::toro_velocity(text_of(d[site_class], (std::string(name) + "['site_class']").c_str()));
  } else {
    // No site class: nothing to take the parameters not given from.
    std::string missing;
    for (const auto& f : fields)
      if (!d.contains(f.first)) missing += (missing.empty() ? "" : ", ") + std::string(f.first);
    if (!missing.empty())
      throw py::value_error(std::string(name) + ": without 'site_class' every one of Toro's parameters is needed "
                            "(ln_std, rho0, delta, rho200, h0, b); missing: " + missing);
  }
  fill(d, name, fields, t);
  return t;
}

vantorik::Variation makevariation(py::handle velocity, py::handle layering, py::handle base, py::handle curves,
                                  py::handle sublayer) {
  vantorik::Variation v;
  const double thickness = real(sublayer, "sublayer");
  if (!(thickness >= 0) || !std::isfinite(thickness))
    throw py::value_error("sublayer must be a thickness of 0 (none) or more, not " + shown(sublayer));
  v.max_thickness = thickness;
  if (!velocity.is_none()) v.velocity = velocity_of(velocity, "velocity");
  if (py::isinstance<py::dict>(layering)) {
    vantorik::ToroLayering t;
    fill(keyed(layering, "layering", {"c1", "c2", "c3"}), "layering",
         {{"c1", &vantorik::ToroLayering::c1}, {"c2", &vantorik::ToroLayering::c2}, {"c3", &vantorik::ToroLayering::c3}},
         t);
    v.layering = t;
  } else if (wanted(layering, "layering", "c1, c2, c3")) {
    v.layering = vantorik::ToroLayering{};
  }
  if (!base.is_none()) {
    static const char* form = "base must be None, ('uniform', low, high) or ('normal', mean, sd)";
    if (!PyTuple_Check(base.ptr()) && !PyList_Check(base.ptr()))
      throw py::type_error(std::string(form) + ", not " + type_name(base));
    const auto t = py::reinterpret_borrow<py::sequence>(base);
    if (t.size() != 3) throw py::value_error(std::string(form) + ", not " + std::to_string(t.size()) + " items");
    const std::string kind = text_of(t[0], "base[0]", {"uniform", "normal"});
    v.base.kind = kind == "uniform" ? vantorik::BaseVariation::uniform : vantorik::BaseVariation::normal;
    v.base.a = finite(t[1], "base[1]");
    v.base.b = finite(t[2], "base[2]");
  }
  if (py::isinstance<py::dict>(curves)) {
    vantorik::CurveVariation c;
    using C = vantorik::CurveVariation;
    fill(keyed(curves, "curve_variation", {"correlation", "modulus_min", "modulus_max", "damping_min", "damping_max"}),
         "curve_variation",
         {{"correlation", &C::correlation}, {"modulus_min", &C::modulus_min}, {"modulus_max", &C::modulus_max},
          {"damping_min", &C::damping_min}, {"damping_max", &C::damping_max}},
         c);
    v.curves = c;
  } else if (wanted(curves, "curve_variation", "correlation, modulus_min, modulus_max, damping_min, damping_max")) {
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
