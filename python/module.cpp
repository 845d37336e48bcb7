// The Python module `vantorik`: numpy arrays and bytes in, the library's
// types, numpy arrays and bytes out. Every number comes from the library;
// this file only converts, checks shapes and types, and turns the library's
// exceptions into the module's.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/failure.h"
#include "vantorik/vantorik.h"

namespace py = pybind11;

// A site argument: a vantorik.Site whose __init__ has run. Site.__new__ alone
// makes an instance with no site in it; reading it would read freed or
// uninitialised memory, so it is refused here, before any use.
struct SiteArg {
  const vantorik::Site* site = nullptr;
  const vantorik::Site& operator*() const { return *site; }
};

namespace pybind11::detail {
template <>
struct type_caster<SiteArg> {
  PYBIND11_TYPE_CASTER(SiteArg, const_name("vantorik.Site"));
  bool load(handle src, bool) {
    if (!isinstance<vantorik::Site>(src)) return false;
    auto vh = reinterpret_cast<instance*>(src.ptr())->get_value_and_holder(get_type_info(typeid(vantorik::Site)));
    if (!vh.holder_constructed()) throw type_error("this vantorik.Site was made without its __init__");
    value.site = vh.value_ptr<vantorik::Site>();
    return true;
  }
  static handle cast(const SiteArg&, return_value_policy, handle) { return none().release(); }
};
}  // namespace pybind11::detail

namespace {

// The module's exception classes, held for the life of the process.
PyObject* error_type = nullptr;
PyObject* checkfailed_type = nullptr;
PyObject* inputerror_type = nullptr;
PyObject* usageerror_type = nullptr;
PyObject* warning_type = nullptr;

// The library's warnings as Python warnings of the module's category, one per
// line; under -W error the first becomes the exception.
void warn(const std::vector<std::string>& warnings) {
  for (const std::string& w : warnings)
    if (PyErr_WarnEx(warning_type, w.c_str(), 2) < 0) throw py::error_already_set();
}

// ---------------------------------------------------------------------------
// Long calls: run without the GIL, and stopped by Ctrl-C within a fraction of
// a second. On the main thread the library's interrupt check runs Python's
// signal handlers every 50 ms; what they raise (KeyboardInterrupt) stays set
// on the thread and is raised when the call has unwound. Calls on other
// threads, where Python runs no handlers, stop when interrupt_calls() is
// called (vantorik.study does so when its main thread is interrupted).

std::atomic<std::uint64_t> interrupts{0};
unsigned long main_thread = 0;

template <class F>
auto released(F&& call) -> decltype(call()) {
  const std::uint64_t seen = interrupts.load();
  const bool main = PyThread_get_thread_ident() == main_thread;
  auto last = std::chrono::steady_clock::now();
  const vantorik::InterruptCheck check([&]() {
    if (interrupts.load(std::memory_order_relaxed) != seen) return true;
    if (!main) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now - last < std::chrono::milliseconds(50)) return false;
    last = now;
    py::gil_scoped_acquire hold;
    return PyErr_CheckSignals() != 0;
  });
  try {
    py::gil_scoped_release unlocked;
    return call();
  } catch (const vantorik::Interrupted&) {
    if (!PyErr_Occurred()) PyErr_SetNone(PyExc_KeyboardInterrupt);
    throw py::error_already_set();
  }
}

// Library text as a Python str. A diagnostic may quote input bytes that are
// not UTF-8; they must not turn an error report into a decoding error.
py::str text(const std::string& s) {
  PyObject* o = PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "replace");
  if (!o) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(o);
}

void raise(PyObject* type, const std::string& message, int status) {
  py::object e = py::reinterpret_borrow<py::object>(type)(text(message));
  e.attr("status") = status;
  PyErr_SetObject(type, e.ptr());
}

// The check's name as Python sees it: the enumerator's own spelling.
const char* checkname(vantorik::Check c) {
  using vantorik::Check;
  switch (c) {
    case Check::top_depth: return "top_depth";
    case Check::thickness: return "thickness";
    case Check::input_row: return "input_row";
    case Check::period_order: return "period_order";
    case Check::no_spectrum: return "no_spectrum";
    case Check::no_frequency: return "no_frequency";
    case Check::curve_layer: return "curve_layer";
    case Check::curve_strain: return "curve_strain";
    case Check::curve_modulus: return "curve_modulus";
    case Check::curve_damping: return "curve_damping";
    case Check::curve_order: return "curve_order";
    case Check::curve_points: return "curve_points";
    case Check::companion: return "companion";
  }
  return "unknown";
}

// The library's failure as the module's exception: the status and the
// message are the library's mapping, only the class is the module's.
void translate(std::exception_ptr p) {
  using Kind = vantorik::detail::Failure::Kind;
  const vantorik::detail::Failure f = vantorik::detail::failure(p);
  const std::string message = vantorik::detail::unlined(f.diagnostic);
  switch (f.kind) {
    case Kind::check: {
      std::string console = f.console;
      while (!console.empty() && console.back() == '\n') console.pop_back();
      py::object x = py::reinterpret_borrow<py::object>(checkfailed_type)(text(console));
      x.attr("status") = f.status;
      x.attr("console") = py::bytes(f.bytes);
      x.attr("message") = text(message);
      x.attr("check") = checkname(f.check->check);
      x.attr("file") = text(f.check->file);
      x.attr("row") = f.check->row;
      x.attr("layer") = f.check->layer;
      x.attr("value") = f.check->value;
      x.attr("low") = f.check->low;
      x.attr("high") = f.check->high;
      PyErr_SetObject(checkfailed_type, x.ptr());
      return;
    }
    case Kind::input: return raise(inputerror_type, message, f.status);
    case Kind::usage: return raise(usageerror_type, message, f.status);
    case Kind::error:
    case Kind::memory: return raise(error_type, message, f.status);
    case Kind::other: break;
  }
  // Not the library's: pybind11's own translation (ValueError for an
  // invalid argument, and so on).
  std::rethrow_exception(p);
}

// ---------------------------------------------------------------------------
// Arrays in

// Any array-like of real numbers as a C-contiguous float64 array of the given
// number of dimensions (and, for 2, columns). Strings, objects, booleans and
// complex numbers are a TypeError; a wrong shape is a ValueError.
py::array_t<double> numbers(py::handle obj, const char* name, int ndim, py::ssize_t cols = 0) {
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

// ---------------------------------------------------------------------------
// Arrays out

// A vector handed to numpy without a copy, read-only, of the given shape.
py::array_t<double> array(std::vector<double>&& v, std::vector<py::ssize_t> shape) {
  py::ssize_t n = 1;
  for (py::ssize_t k : shape) n *= k;
  if (static_cast<std::size_t>(n) != v.size())
    throw std::runtime_error("vantorik: a result array has " + std::to_string(v.size()) +
                             " values where " + std::to_string(n) + " were expected");
  auto* owned = new std::vector<double>(std::move(v));
  py::capsule base(owned, [](void* p) { delete static_cast<std::vector<double>*>(p); });
  py::array_t<double> a(shape, owned->data(), base);
  // As pybind11 itself marks arrays read-only: a flag, without a call into Python.
  py::detail::array_proxy(a.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
  return a;
}

py::array_t<double> array(std::vector<double>&& v) {
  const auto n = static_cast<py::ssize_t>(v.size());
  return array(std::move(v), {n});
}

struct Analysis {
  int nmode = 0;
  py::array_t<double> frequency, period, damping, cd, beta, rme, absh, s_ag, s_db;
  py::array_t<double> depth, phi, dphi, gdphi, amax, vmax, dmax, strain, stress;
};

Analysis convert(vantorik::Result&& r) {
  Analysis a;
  const auto points = static_cast<py::ssize_t>(r.depth.size());
  a.nmode = r.nmode;
  a.frequency = array(std::move(r.frequency));
  a.period = array(std::move(r.period));
  a.damping = array(std::move(r.damping));
  a.cd = array(std::move(r.cd));
  a.beta = array(std::move(r.beta));
  a.rme = array(std::move(r.rme));
  a.absh = array(std::move(r.absh));
  a.s_ag = array(std::move(r.s_ag));
  a.s_db = array(std::move(r.s_db));
  a.depth = array(std::move(r.depth));
  a.phi = array(std::move(r.phi), {points, r.nmode});
  a.dphi = array(std::move(r.dphi), {points, r.nmode});
  a.gdphi = array(std::move(r.gdphi), {points, r.nmode});
  a.amax = array(std::move(r.amax));
  a.vmax = array(std::move(r.vmax));
  a.dmax = array(std::move(r.dmax));
  a.strain = array(std::move(r.strain));
  a.stress = array(std::move(r.stress));
  return a;
}

py::array_t<double> rows(const vantorik::Site& site) {
  std::vector<double> v;
  v.reserve(site.layers.size() * 5);
  for (const auto& l : site.layers) v.insert(v.end(), {l.top, l.density, l.velocity, l.coefficient, l.damping});
  return array(std::move(v), {static_cast<py::ssize_t>(site.layers.size()), 5});
}

py::array_t<double> points(const vantorik::Site& site) {
  std::vector<double> v;
  v.reserve(site.spectrum.size() * 2);
  for (const auto& p : site.spectrum) v.insert(v.end(), {p.period, p.acceleration});
  return array(std::move(v), {static_cast<py::ssize_t>(site.spectrum.size()), 2});
}

// ---------------------------------------------------------------------------
// Bytes

// The bytes of an input file: bytes, bytearray or memoryview. A str is refused:
// the program reads bytes, and an encoding guessed here would change them.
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

py::object optionalbytes(const std::optional<std::string>& s) {
  if (!s) return py::none();
  return py::bytes(*s);
}

// ---------------------------------------------------------------------------
// Strain-compatible iteration and random-vibration analysis

// Curves from the bytes of curves.csv (read by the library's reader and
// checked), from a mapping of layer row (from 1) to an (k, 3) array, or from
// a sequence of such arrays, one per row from the surface, None for none.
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

template <class T>
py::array_t<double> column(const std::vector<vantorik::EqlLayer>& layers, T vantorik::EqlLayer::*field) {
  std::vector<double> v;
  v.reserve(layers.size());
  for (const auto& l : layers) v.push_back(l.*field);
  return array(std::move(v));
}

struct Rvt {
  double duration = 0, misfit = 0, misfit_max = 0, misfit_period = 0, surface_acceleration = 0, max_strain = 0;
  int corrections = 0;
  std::string peak_factor;
  py::array_t<double> depth, aabs, drel, strain, stress, period, design, input, basetop, surface;
};

Rvt convert(vantorik::RvtResult&& r) {
  Rvt o;
  o.duration = r.duration;
  o.misfit = r.misfit;
  o.misfit_max = r.misfit_max;
  o.misfit_period = r.misfit_period;
  o.surface_acceleration = r.surface_acceleration;
  o.max_strain = r.max_strain;
  o.corrections = r.corrections;
  o.peak_factor = r.peak_factor;
  o.depth = array(std::move(r.z));
  o.aabs = array(std::move(r.aabs));
  o.drel = array(std::move(r.drel));
  o.strain = array(std::move(r.strain));
  o.stress = array(std::move(r.stress));
  o.period = array(std::move(r.period));
  o.design = array(std::move(r.design));
  o.input = array(std::move(r.input));
  o.basetop = array(std::move(r.basetop));
  o.surface = array(std::move(r.surface));
  return o;
}

// ---------------------------------------------------------------------------
// Recorded motions: vantorik.read_motion, vantorik.parse_motion,
// vantorik.timeseries. Only conversions: the record and the analysis are the
// library's.

struct Motion {
  std::string name, format;
  double dt = 0, scale = 1, peak = 0;
  bool in_g = false;
  py::array_t<double> acceleration;
  vantorik::Record record;  // the library's record, handed back to timeseries()
};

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

vantorik::MotionOptions motionoptions(std::optional<double> dt, std::optional<double> scale,
                                      std::optional<double> pga) {
  vantorik::MotionOptions o;
  o.dt = dt;
  o.scale = scale;
  o.pga = pga;
  return o;
}

struct Timeseries {
  int input_row = 0;
  double dt = 0, surface_peak = 0, max_strain = 0;
  std::size_t window = 0;
  py::array_t<double> depth, aabs, vrel, drel, strain, stress, period, input, basetop, surface, design, frequency,
      ratio, time, input_acceleration, surface_acceleration, basetop_acceleration;
};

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

void bindtimeseries(py::module_& m) {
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
      [](py::object file, std::optional<double> dt, std::optional<double> scale, std::optional<double> pga) {
        // A path as read_site takes one: a str or a pathlib.Path.
        const std::string path = py::module_::import("os").attr("fspath")(file).cast<std::string>();
        // The system would read the path only up to the NUL: another file.
        if (path.find('\0') != std::string::npos) throw py::value_error("path: a path with a NUL byte");
        return convert(vantorik::read_motion(path, motionoptions(dt, scale, pga)));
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
      [](py::bytes data, const std::string& name, std::optional<double> dt, std::optional<double> scale,
         std::optional<double> pga) {
        return convert(vantorik::parse_motion(std::string(data), name, motionoptions(dt, scale, pga)));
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
      [](SiteArg site, const Motion& motion, std::optional<int> input_row, const std::string& modulus) {
        vantorik::TimeseriesOptions o;
        o.input_row = input_row;
        const auto named = vantorik::modulus_named(modulus);
        if (!named)
          throw py::value_error("modulus must be 'seed', 'kramer', 'udaka' or 'dormieux', not '" + modulus + "'");
        o.modulus = *named;
        vantorik::TimeseriesResult r = released([&] { return vantorik::timeseries(*site, motion.record, o); });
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

  for (const char* name : {"Motion", "TimeseriesResult"})
    reinterpret_cast<PyTypeObject*>(m.attr(name).ptr())->tp_new = nullptr;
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

// The random-vibration options as vantorik-rvt takes them: a duration, or a
// magnitude with a distance for the duration of a point source.
vantorik::RvtOptions rvtoptions(std::optional<double> duration, const std::string& peak_factor,
                                const std::string& modulus, std::optional<double> magnitude = std::nullopt,
                                std::optional<double> distance = std::nullopt) {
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


}  // namespace

// ---------------------------------------------------------------------------
// Soil models and uncertainty: curve models, randomised sites, the kernel of
// vantorik.study. Everything here converts; the numbers come from the library.

namespace {

py::tuple curvearrays(const std::vector<vantorik::CurvePoint>& curve) {
  std::vector<double> g, d;
  g.reserve(curve.size());
  d.reserve(curve.size());
  for (const auto& c : curve) {
    g.push_back(c.modulus);
    d.push_back(c.damping);
  }
  return py::make_tuple(array(std::move(g)), array(std::move(d)));
}

std::vector<double> strainlist(py::handle strains) {
  const auto a = numbers(strains, "strains", 1);
  return std::vector<double>(a.data(), a.data() + a.size());
}

vantorik::Variation makevariation(py::handle velocity, py::handle layering, py::handle base, py::handle curves,
                                  double sublayer = 0) {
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

vantorik::StudyMethod studymethod(const std::string& name) {
  if (name == "analyse") return vantorik::StudyMethod::pullback;
  if (name == "rvt") return vantorik::StudyMethod::rvt;
  if (name == "iterate") return vantorik::StudyMethod::iterate;
  if (name == "iterate+rvt") return vantorik::StudyMethod::iterate_rvt;
  if (name == "eql-rvt") return vantorik::StudyMethod::eql_rvt;
  throw py::value_error("method must be 'analyse', 'rvt', 'iterate', 'iterate+rvt' or 'eql-rvt', not '" + name + "'");
}

}  // namespace

static void add_soils(py::module_& m) {
  m.def(
      "log_strains",
      [](double from, double to, int points) { return array(vantorik::log_strains(from, to, points)); },
      py::arg("start") = 1e-6, py::arg("stop") = 1e-1, py::arg("points") = 50,
      "points strains (fractions) from start to stop, evenly spaced in their logarithm.");
  m.def(
      "darendeli",
      [](py::object strains, double plasticity, double ocr, double stress, double frequency, double cycles) {
        const auto s = strainlist(strains);
        return curvearrays(vantorik::darendeli({plasticity, ocr, stress, frequency, cycles}, s));
      },
      py::arg("strains"), py::arg("plasticity") = 0.0, py::arg("ocr") = 1.0, py::arg("stress") = 1.0,
      py::arg("frequency") = 1.0, py::arg("cycles") = 10.0,
      R"(Darendeli (2001) curves at the given strains (fractions): plasticity index
(percent), over-consolidation ratio, mean effective stress (atm), frequency
(Hz), number of cycles. Returns (G/G0, damping) as arrays, damping a
fraction with its small-strain value included. ValueError for a parameter
outside its range.)");
  m.def(
      "menq",
      [](py::object strains, double uniformity, double d50, double stress, double cycles) {
        const auto s = strainlist(strains);
        return curvearrays(vantorik::menq({uniformity, d50, stress, cycles}, s));
      },
      py::arg("strains"), py::arg("uniformity") = 1.5, py::arg("d50") = 0.5, py::arg("stress") = 1.0,
      py::arg("cycles") = 10.0,
      R"(Menq (2003) curves of a granular soil at the given strains (fractions):
uniformity coefficient Cu, mean grain size D50 (mm), mean effective stress
(atm), number of cycles. Returns (G/G0, damping) as arrays.)");
  m.def(
      "seed_idriss",
      [](py::object strains, const std::string& range) {
        return curvearrays(vantorik::seed_idriss_sand(range, strainlist(strains)));
      },
      py::arg("strains"), py::arg("range") = "mean",
      R"(Seed and Idriss (1970) sand curves at the given strains (fractions): range
'mean', or 'upper' (upper G/G0 with the lower damping). Returns (G/G0,
damping) as arrays. 'lower' is not carried by the source: ValueError.)");
  m.def(
      "vucetic_dobry",
      [](py::object strains, double plasticity) {
        return curvearrays(vantorik::vucetic_dobry(plasticity, strainlist(strains)));
      },
      py::arg("strains"), py::arg("plasticity") = 0.0,
      R"(Vucetic and Dobry (1991) curves at the given strains (fractions) for a
plasticity index 0 to 200 (linear between the published indices). Returns
(G/G0, damping) as arrays.)");
  m.def(
      "idriss",
      [](py::object strains, const std::string& soil) {
        return curvearrays(vantorik::idriss_1990(soil, strainlist(strains)));
      },
      py::arg("strains"), py::arg("soil") = "clay",
      R"(Idriss (1990) curves at the given strains (fractions): soil 'clay' or
'sand'. Returns (G/G0, damping) as arrays.)");
  m.def(
      "epri",
      // None or a number each; taken as objects, since GCC 12 warns falsely on
      // pybind11's optional caster here.
      [](py::object strains, py::object plasticity, py::object depth) {
        if (plasticity.is_none() == depth.is_none())
          throw py::value_error("epri takes plasticity (cohesive soils) or depth (m, cohesionless soils), one of them");
        const auto s = strainlist(strains);
        return curvearrays(!plasticity.is_none() ? vantorik::epri_plasticity(plasticity.cast<double>(), s)
                                                 : vantorik::epri_depth(depth.cast<double>(), s));
      },
      py::arg("strains"), py::kw_only(), py::arg("plasticity") = py::none(), py::arg("depth") = py::none(),
      R"(EPRI (1993) curves at the given strains (fractions): by plasticity index
10 to 70 (linear between the published 10, 30, 50, 70), or by the depth (m)
of the layer's middle, which picks the published depth range. Returns
(G/G0, damping) as arrays.)");
  m.def(
      "darendeli_spread",
      [](py::object modulus, py::object damping) {
        const auto g = numbers(modulus, "modulus", 1);
        const auto d = numbers(damping, "damping", 1);
        if (g.size() != d.size()) throw py::value_error("modulus and damping must have the same length");
        std::vector<vantorik::CurvePoint> curve;
        for (py::ssize_t i = 0; i < g.size(); ++i) curve.push_back({1.0, g.data()[i], d.data()[i]});
        auto s = vantorik::darendeli_spread(curve);
        return py::make_tuple(array(std::move(s.modulus)), array(std::move(s.damping)));
      },
      py::arg("modulus"), py::arg("damping"),
      "Darendeli's (2001) standard deviations of G/G0 and of damping (a fraction) at each point.");

  m.def(
      "curves_files",
      [](py::object layer_csv, py::object soils_csv, int points, std::optional<double> water_table, double k0) {
        const std::string l = filebytes(layer_csv, "layer_csv");
        const std::string so = filebytes(soils_csv, "soils_csv");
        vantorik::CurvesOptions o;
        o.points = points;
        o.water_table = water_table;
        o.k0 = k0;
        vantorik::CurvesOutcome out = released([&] { return vantorik::curves_texts(l, so, o); });
        py::dict d;
        d["status"] = out.status;
        d["console"] = text(out.console);
        d["diagnostic"] = text(out.diagnostic);
        d["curves_csv"] = optionalbytes(out.curves_csv);
        return d;
      },
      py::arg("layer_csv"), py::arg("soils_csv"), py::arg("points") = 50, py::arg("water_table") = py::none(),
      py::arg("k0") = 0.5,
      R"(vantorik-curves in memory on the bytes of layer.csv and soils.csv: a dict
of status, console, diagnostic and curves_csv (the bytes of curves.csv, or
None when the run fails), as the program gives them.)");
  m.def(
      "toro_velocity",
      [](const std::string& site_class) {
        const auto t = vantorik::toro_velocity(site_class);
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
      [](py::dict params, double depth, double distance) {
        vantorik::Variation v = makevariation(params, py::none(), py::none(), py::none());
        return vantorik::toro_correlation(*v.velocity, depth, distance);
      },
      py::arg("params"), py::arg("depth"), py::arg("distance"),
      "Toro's layer-to-layer correlation at a depth (m) for layers whose middles are distance (m) apart.");
  m.def(
      "realise",
      [](SiteArg site, py::object curves, std::uint64_t seed, std::uint64_t index, py::object velocity,
         py::object layering, py::object base, py::object curve_variation, double sublayer) {
        const vantorik::Curves c = curves.is_none() ? vantorik::Curves{} : makecurves(curves, *site);
        const vantorik::Variation v = makevariation(velocity, layering, base, curve_variation, sublayer);
        vantorik::Realisation r = released([&] { return vantorik::realise(*site, c, v, seed, index); });
        return py::make_tuple(py::cast(std::move(r.site)), curvelist(r.curves));
      },
      py::arg("site"), py::arg("curves") = py::none(), py::arg("seed") = 0, py::arg("index") = 0,
      py::arg("velocity") = py::none(), py::arg("layering") = false, py::arg("base") = py::none(),
      py::arg("curve_variation") = false, py::arg("sublayer") = 0.0,
      R"(Realisation `index` of a seed of a randomised site: returns (Site, curves),
curves a list per layer of (k, 3) arrays (strain, G/G0, damping) or None.

velocity         None (as given), a site class ('USGS C', ...) or a dict of
                 Toro's parameters (ln_std, rho0, delta, rho200, h0, b; with
                 'site_class' for the rest)
layering         False, True (Toro's layering) or a dict of c1, c2, c3
base             None, ('uniform', low, high) or ('normal', mean, sd)
curve_variation  False, True or a dict (correlation, modulus_min,
                 modulus_max, damping_min, damping_max)
sublayer         0, or the largest layer thickness: thicker layers are
                 split into equal sublayers (one strain each in an iteration)

Every variate is clipped at two standard deviations; the same seed and
index give the same site on every machine.)");
  m.def(
      "_study_rows",
      [](SiteArg site, py::object curves, std::uint64_t seed, std::uint64_t first, std::uint64_t count,
         const std::string& method, py::object velocity, py::object layering, py::object base,
         py::object curve_variation, double sublayer, double ratio, double tol, int max_passes, double duration,
         const std::string& peak_factor, const std::string& modulus) {
        const vantorik::Curves c = curves.is_none() ? vantorik::Curves{} : makecurves(curves, *site);
        const vantorik::Variation v = makevariation(velocity, layering, base, curve_variation, sublayer);
        vantorik::StudyOptions o;
        o.method = studymethod(method);
        o.eql.ratio = ratio;
        o.eql.tol = tol;
        o.eql.max_passes = max_passes;
        o.rvt = rvtoptions(duration, peak_factor, modulus);
        std::vector<vantorik::StudyRow> rows(static_cast<std::size_t>(count));
        released([&] {
          for (std::uint64_t i = 0; i < count; ++i) {
            vantorik::interruption_point();
            rows[static_cast<std::size_t>(i)] = vantorik::study_realisation(*site, c, v, seed, first + i, o);
          }
        });
        py::list out;
        for (auto& r : rows) {
          py::dict d;
          d["status"] = r.status, d["converged"] = r.converged, d["passes"] = r.passes;
          d["message"] = text(r.message), d["base_depth"] = r.base_depth, d["layers"] = r.layers;
          d["acceleration"] = array(std::move(r.acceleration));
          d["strain"] = array(std::move(r.strain));
          d["stress"] = array(std::move(r.stress));
          d["period"] = array(std::move(r.period));
          d["surface"] = array(std::move(r.surface));
          d["ratio"] = array(std::move(r.ratio));
          out.append(d);
        }
        return out;
      },
      py::arg("site"), py::arg("curves"), py::arg("seed"), py::arg("first"), py::arg("count"), py::arg("method"),
      py::arg("velocity"), py::arg("layering"), py::arg("base"), py::arg("curve_variation"), py::arg("sublayer"),
      py::arg("ratio"),
      py::arg("tol"), py::arg("max_passes"), py::arg("duration"), py::arg("peak_factor"), py::arg("modulus"),
      "The rows of realisations first .. first+count-1 of a study (vantorik.study runs it per chunk).");
  m.def(
      "study",
      [](py::args args, py::kwargs kwargs) {
        return py::module_::import("vantorik_study").attr("study")(*args, **kwargs);
      },
      R"(study(site, realisations, method='analyse', curves=None, seed=0, velocity=None,
      layering=False, base=None, curve_variation=False, sublayer=0, client=None,
      threads=None, chunk=50, ratio=None, tol=None, max_passes=None,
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
random-vibration peaks and spectra). duration, peak_factor and modulus are
those of vantorik.rvt (10 s, 'vanmarcke' and 'seed' unless given), for the
methods with a random-vibration step; given with 'analyse' or 'iterate' they
raise ValueError. ratio, tol and max_passes are those of vantorik.iterate
(0.65, 0.01 and 30 unless given), for the methods that iterate; given with
'analyse' or 'rvt' they raise ValueError. Realisations run on threads of this machine
(threads=None: every core), the analyses without the interpreter lock; given
a dask distributed.Client they run on its cluster in chunks. The results
depend on the seed alone, not on how they were run.)");
}

PYBIND11_MODULE(vantorik, m) {
  m.doc() = R"(The earthquake response of the surface soil layers of a site, by the
pull-back and response-spectrum method, computed in-process.

    site = vantorik.read_site("examples/layered")
    r = vantorik.analyse(site, nmode=3)
    r.frequency, r.amax

Units are those of the input: with depths in m, densities in t/m3,
velocities in m/s and accelerations in m/s2, displacements come out in m
and stresses in kPa. Every result is the program's: vantorik.run_files()
gives the program's own console and result files byte for byte.)";

  // Exceptions.
  py::object error = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
      "vantorik.Error",
      "Every failure reported by the analysis. .status is the exit status the\n"
      "program gives for the same fault (2 input, 3 failed check, 1 memory).",
      PyExc_Exception, nullptr));
  py::object checkfailed = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
      "vantorik.CheckFailed",
      "A failed input check, or no natural frequency found: the program's\n"
      "console message as text (str(e)), .console the same lines as the\n"
      "program writes them (Shift_JIS bytes, CR LF), .status 3; .message the\n"
      "English line naming the file, the row, the value and what is allowed;\n"
      ".check (e.g. 'input_row'), .file, .row, .layer, .value, .low, .high.",
      error.ptr(), nullptr));
  py::object inputerror = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
      "vantorik.InputError",
      "Malformed or unreadable input text: the message names the file, the\n"
      "line, the value position and, where it can be told, the cause.\n"
      ".status is 2.",
      error.ptr(), nullptr));
  // An argument no input file can give: both a vantorik.Error and the
  // ValueError Python code expects of a bad argument.
  py::object usagebases = py::make_tuple(error, py::reinterpret_borrow<py::object>(PyExc_ValueError));
  py::object usageerror = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
      "vantorik.UsageError",
      "An argument out of range (an option, nmode, an input row), a\n"
      "vantorik.Error with .status 2 and a ValueError.",
      usagebases.ptr(), nullptr));
  py::object warning = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
      "vantorik.VantorikWarning",
      "A value the checks let through that is likely a mistake (a damping ratio\n"
      "in percent, a unit weight for a density, a decimal comma), or a result to\n"
      "read with care (a natural period outside the spectrum, a strain beyond\n"
      "1 %): the warnings the programs print on standard error.",
      PyExc_UserWarning, nullptr));
  if (!error || !checkfailed || !inputerror || !usageerror || !warning) throw py::error_already_set();
  m.add_object("VantorikWarning", warning);
  warning_type = warning.inc_ref().ptr();
  main_thread = py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
  m.def(
      "_interrupt_calls", [] { interrupts.fetch_add(1); },
      "Stops every call of the module running now, on any thread, with KeyboardInterrupt.");
  m.add_object("Error", error);
  m.add_object("CheckFailed", checkfailed);
  m.add_object("InputError", inputerror);
  m.add_object("UsageError", usageerror);
  usageerror_type = usageerror.inc_ref().ptr();
  error_type = error.inc_ref().ptr();
  checkfailed_type = checkfailed.inc_ref().ptr();
  inputerror_type = inputerror.inc_ref().ptr();
  py::register_exception_translator(translate);

  // Site.
  py::class_<vantorik::Site>(m, "Site", R"(A site: soil profile, design spectrum and output depths.

Site(layers, spectrum, depths, scale=1.0, input_row=0)

layers     (n, 5) array, one row per layer from the surface down, the last
           row the engineering base: top depth, density, shear-wave
           velocity, velocity coefficient (design velocity = coefficient x
           velocity), damping ratio (a fraction).
spectrum   (m, 2) array of the design acceleration response spectrum:
           period, acceleration, with increasing periods.
depths     1-D array of the depths where results are wanted; those outside
           the column are dropped by the analysis.
scale      factor applied to the accelerations of the spectrum.
input_row  where the spectrum is given: 0 at the top of the base, q at the
           outcrop of row q of layers (1 .. n).

Arrays of any real dtype are converted to float64; anything else is a
TypeError, a wrong shape a ValueError. The values themselves are checked by
vantorik.analyse(), as the program checks its input files.)")
      .def(py::init(&makesite), py::arg("layers"), py::arg("spectrum"), py::arg("depths"),
           py::arg("scale") = 1.0, py::arg("input_row") = 0)
      .def_property_readonly("layers", [](SiteArg s) { return rows(*s); }, "The layer rows, an (n, 5) array (a copy).")
      .def_property_readonly("spectrum", [](SiteArg s) { return points(*s); }, "The spectrum rows as given, an (m, 2) array (a copy).")
      .def_property_readonly(
          "depths", [](SiteArg s) { return array(std::vector<double>((*s).depths)); },
          "The depths as given, a 1-D array (a copy).")
      .def_property_readonly(
          "scale", [](SiteArg s) { return (*s).scale; }, "The scale factor of the accelerations.")
      .def_property_readonly(
          "warnings", [](SiteArg a) { return (*a).warnings; },
          "What reading the files' text noticed (a decimal comma among semicolons); the methods warn of it.")
      .def_property_readonly(
          "input_row", [](SiteArg a) { return (*a).input_row; },
          "0: the spectrum is at the top of the base; q: at the outcrop of layer row q.")
      .def("__repr__", [](SiteArg a) {
        const vantorik::Site& s = *a;
        return "<vantorik.Site: " + std::to_string(s.layers.size()) + " layer rows, " +
               std::to_string(s.spectrum.size()) + " spectrum rows, " + std::to_string(s.depths.size()) +
               " depths, scale " + py::str(py::float_(s.scale)).cast<std::string>() + ", input row " +
               std::to_string(s.input_row) + ">";
      });

  // Result of analyse.
  py::class_<Analysis>(m, "Result", R"(What vantorik.analyse() finds; every array is read-only.

Per mode (one value per mode, 1-D arrays of length nmode): frequency,
period, damping, cd, beta, rme, absh, s_ag, s_db.
Per depth point kept (depth, 1-D): phi, dphi, gdphi as (points, nmode)
arrays, and amax, vmax, dmax, strain, stress as 1-D arrays.)")
      .def_readonly("nmode", &Analysis::nmode, "Number of modes.")
      .def_readonly("frequency", &Analysis::frequency, "Natural frequency of each mode (Hz).")
      .def_readonly("period", &Analysis::period, "Natural period, 1 / frequency (s).")
      .def_readonly("damping", &Analysis::damping, "Modal damping ratio.")
      .def_readonly("cd", &Analysis::cd, "Damping correction factor of the spectrum.")
      .def_readonly("beta", &Analysis::beta, "Participation factor.")
      .def_readonly("rme", &Analysis::rme, "Effective mass ratio.")
      .def_readonly("absh", &Analysis::absh,
                    "Transfer amplitude from the top of the base to the input outcrop (1 for input_row 0).")
      .def_readonly("s_ag", &Analysis::s_ag, "Input spectral acceleration at the natural period, scaled.")
      .def_readonly("s_db", &Analysis::s_db, "Spectral displacement at the top of the base.")
      .def_readonly("depth", &Analysis::depth, "The depths kept: those inside the column, in their order.")
      .def_readonly("phi", &Analysis::phi, "Mode shape, (points, nmode); 1 at the surface.")
      .def_readonly("dphi", &Analysis::dphi, "Slope of the mode shape, (points, nmode).")
      .def_readonly("gdphi", &Analysis::gdphi,
                    "Stress factor: slope times the shear modulus, (points, nmode).")
      .def_readonly("amax", &Analysis::amax, "Peak acceleration, modes combined.")
      .def_readonly("vmax", &Analysis::vmax, "Peak velocity, modes combined.")
      .def_readonly("dmax", &Analysis::dmax, "Peak displacement, modes combined.")
      .def_readonly("strain", &Analysis::strain, "Peak shear strain, modes combined.")
      .def_readonly("stress", &Analysis::stress, "Peak shear stress, modes combined.")
      .def("__repr__", [](const Analysis& a) {
        return "<vantorik.Result: " + std::to_string(a.nmode) + " mode(s), " +
               std::to_string(a.depth.size()) + " depth points, frequency " +
               py::repr(py::list(a.frequency)).cast<std::string>() + ">";
      });

  // Outcome of run_files.
  py::class_<vantorik::RunOutcome>(m, "RunOutcome", R"(What the program does in a folder holding three input files.)")
      .def_readonly("status", &vantorik::RunOutcome::status,
                    "Exit status: 0 done, 1 memory, 2 input or output fault, 3 failed check, 4 numbers not finite.")
      .def_property_readonly(
          "console", [](const vantorik::RunOutcome& o) { return py::bytes(o.console); },
          "The console as the program writes it: Shift_JIS bytes with CR LF line ends.")
      .def_property_readonly(
          "console_text",
          [](const vantorik::RunOutcome& o) {
            return py::bytes(o.console).attr("decode")("cp932", "replace").cast<py::str>();
          },
          "The console decoded from Shift_JIS (code page 932); line ends stay CR LF.")
      .def_property_readonly(
          "diagnostic", [](const vantorik::RunOutcome& o) { return text(o.diagnostic); },
          "Standard error without the program-name prefix, one line per diagnostic; '' if none.")
      .def_property_readonly(
          "mode_csv", [](const vantorik::RunOutcome& o) { return optionalbytes(o.mode_csv); },
          "The bytes of mode.csv, or None when the run does not write it.")
      .def_property_readonly(
          "response_csv", [](const vantorik::RunOutcome& o) { return optionalbytes(o.response_csv); },
          "The bytes of response.csv, or None when the run does not write it.")
      .def("__repr__", [](const vantorik::RunOutcome& o) {
        return "<vantorik.RunOutcome: status " + std::to_string(o.status) + ">";
      });

  m.def(
      "read_site",
      [](py::object folder) {
        py::object p = py::module_::import("os").attr("fspath")(folder);
        const std::string path = p.cast<std::string>();
        // The system would read the path only up to the NUL: another folder.
        if (path.find('\0') != std::string::npos) throw py::value_error("folder: a path with a NUL byte");
        return released([&] { return vantorik::read_site(path); });
      },
      py::arg("folder"),
      R"(The site in a folder: layer.csv, S_AG.csv and depth.csv read by the
program's reader and checked as the program checks them. Raises InputError
for a missing or malformed file, CheckFailed for a failed check.)");

  m.def(
      "analyse",
      [](SiteArg site, int nmode) {
        vantorik::Result r = released([&] { return vantorik::analyse(*site, nmode); });
        warn(r.warnings);
        return convert(std::move(r));
      },
      py::arg("site"), py::arg("nmode") = 1,
      R"(The analysis of a site with nmode modes (1 or more): the program's input
checks, the natural frequencies, modal quantities, pull-back and peak
response at the depths kept. Returns a vantorik.Result. Raises CheckFailed
for a failed check or no natural frequency found, ValueError for nmode < 1.
With nmode=1 the numbers are those the program writes.)");

  m.def(
      "transfer_amplitude",
      [](SiteArg site, py::object frequencies) -> py::object {
        const bool scalar = py::array(py::module_::import("numpy").attr("asarray")(frequencies)).ndim() == 0;
        auto f = scalar ? numbers(py::make_tuple(frequencies), "frequencies", 1)
                        : numbers(frequencies, "frequencies", 1);
        std::vector<double> a(static_cast<std::size_t>(f.size()));
        const double* in = f.data();
        released([&] {
          for (std::size_t i = 0; i < a.size(); ++i) {
            if (i % 4096 == 0) vantorik::interruption_point();
            a[i] = vantorik::transfer_amplitude(*site, (*site).input_row, in[i]);
          }
        });
        if (scalar) return py::float_(a[0]);
        return array(std::move(a));
      },
      py::arg("site"), py::arg("frequencies"),
      R"(The transfer amplitude from the motion at the top of the base to the
outcrop motion of the site's input row, by damped multiple reflection
through the column, at each frequency (Hz) of a 1-D array (or one number).
It is 1 for input_row 0. Raises ValueError for an input row outside the site,
CheckFailed for layers that fail the program's checks.)");

  m.def(
      "run_files",
      [](py::object layer_csv, py::object s_ag_csv, py::object depth_csv) {
        const std::string l = filebytes(layer_csv, "layer_csv");
        const std::string s = filebytes(s_ag_csv, "s_ag_csv");
        const std::string d = filebytes(depth_csv, "depth_csv");
        return released([&] { return vantorik::run_texts(l, s, d); });
      },
      py::arg("layer_csv"), py::arg("s_ag_csv"), py::arg("depth_csv"),
      R"(The whole program run in memory on the bytes of layer.csv, S_AG.csv and
depth.csv. Returns a vantorik.RunOutcome: the same exit status, console,
diagnostic and result files as the program run in a folder holding these
files. Never raises for the files' contents.)");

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
          "The site of the converged pass (or of the last one): the strain-compatible profile (a copy).")
      .def_readonly("converged", &Iteration::converged, "False when the pass limit came first.")
      .def("__repr__", [](const Iteration& it) {
        return "<vantorik.Iteration: " + std::to_string(it.passes.size()) + " passes, " +
               (it.converged ? "converged" : "not converged") + ">";
      });

  m.def(
      "iterate",
      [](SiteArg site, py::object curves, double ratio, double tol, int max_passes, const std::string& method,
         std::optional<double> duration, std::optional<std::string> peak_factor, std::optional<std::string> modulus,
         py::object motion, std::optional<int> input_row, std::optional<double> magnitude,
         std::optional<double> distance) {
        const vantorik::Curves c = makecurves(curves, *site);
        vantorik::EqlOptions o;
        o.ratio = ratio;
        o.tol = tol;
        o.max_passes = max_passes;
        const auto named = vantorik::eql_method_named(method);
        if (!named) throw py::value_error("method must be 'pullback', 'rvt' or 'timeseries', not '" + method + "'");
        o.method = *named;
        // As vantorik-eql takes them: an option of another method is refused,
        // never left unused.
        if (o.method != vantorik::EqlMethod::rvt && (duration || peak_factor || magnitude || distance))
          throw py::value_error("duration, magnitude, distance and peak_factor go with method 'rvt'");
        if (o.method == vantorik::EqlMethod::pullback && modulus)
          throw py::value_error("modulus goes with method 'rvt' or 'timeseries'");
        if (magnitude.has_value() != distance.has_value())
          throw py::value_error("magnitude and distance go together");
        o.rvt = rvtoptions(duration, peak_factor.value_or("vanmarcke"), modulus.value_or("seed"), magnitude, distance);
        if (o.method == vantorik::EqlMethod::timeseries) {
          if (motion.is_none()) throw py::value_error("method 'timeseries' needs a motion (from read_motion)");
          o.motion = motion.cast<const Motion&>().record;
          o.timeseries.modulus = o.rvt.modulus;
          o.timeseries.input_row = input_row;
        } else if (!motion.is_none() || input_row) {
          throw py::value_error("motion and input_row go with method 'timeseries'");
        }
        vantorik::EqlResult e = released([&] { return vantorik::iterate(*site, c, o); });
        warn(e.warnings);
        return convert(std::move(e));
      },
      py::arg("site"), py::arg("curves"), py::arg("ratio") = 0.65, py::arg("tol") = 0.01,
      py::arg("max_passes") = 30, py::arg("method") = "pullback", py::arg("duration") = py::none(),
      py::arg("peak_factor") = py::none(), py::arg("modulus") = py::none(), py::arg("motion") = py::none(),
      py::arg("input_row") = py::none(), py::kw_only(), py::arg("magnitude") = py::none(),
      py::arg("distance") = py::none(),
      R"(Strain-compatible layer properties, as vantorik-eql finds them. Each pass
analyses the site and reads the peak strain at the middle of every layer
with a curve; at ratio x that strain the curve gives G/G0 and damping (linear
in log strain), and the next pass uses velocity coefficient sqrt(G/G0) and
that damping, until every value read differs from the one the pass used by
less than tol of the larger, or max_passes is reached.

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

  // Random-vibration analysis.
  py::class_<Rvt>(m, "RvtResult", R"(What vantorik.rvt() finds; arrays are read-only.

Per depth point kept (depth): aabs (peak absolute acceleration), drel (peak
displacement relative to the top of the base), strain, stress.
5 %-damped spectra over period: design (the design spectrum, scaled), input
(of the compatible motion where the design spectrum is given), basetop (at
the top of the base), surface.
misfit: the rms relative misfit of the motion's spectrum against the design
spectrum at its periods, the achieved spectral match; misfit_max and
misfit_period: the largest misfit at one design period, and that period;
corrections: how many corrections of the motion it took.)")
      .def_readonly("duration", &Rvt::duration, "The duration used (s).")
      .def_readonly("peak_factor", &Rvt::peak_factor, "'vanmarcke' or 'clh'.")
      .def_readonly("misfit", &Rvt::misfit, "rms relative misfit of the input motion's spectrum to the design.")
      .def_readonly("misfit_max", &Rvt::misfit_max, "The largest relative misfit at one design period.")
      .def_readonly("misfit_period", &Rvt::misfit_period, "The design period (s) of the largest misfit.")
      .def_readonly("corrections", &Rvt::corrections, "Corrections of the motion made to reach the match.")
      .def_readonly("depth", &Rvt::depth, "The depths kept.")
      .def_readonly("aabs", &Rvt::aabs, "Peak absolute acceleration.")
      .def_readonly("drel", &Rvt::drel, "Peak displacement relative to the top of the base.")
      .def_readonly("strain", &Rvt::strain, "Peak shear strain.")
      .def_readonly("stress", &Rvt::stress, "Peak shear stress.")
      .def_readonly("period", &Rvt::period, "Periods of the spectra (s).")
      .def_readonly("design", &Rvt::design, "The design spectrum, scaled, log-log interpolated.")
      .def_readonly("input", &Rvt::input, "Spectrum of the compatible motion where the design is given.")
      .def_readonly("basetop", &Rvt::basetop, "Spectrum of the motion at the top of the base.")
      .def_readonly("surface", &Rvt::surface, "Spectrum of the surface motion.")
      .def_readonly("surface_acceleration", &Rvt::surface_acceleration, "Peak absolute acceleration at the surface.")
      .def_readonly("max_strain", &Rvt::max_strain, "The largest peak strain over the depth points.")
      .def("__repr__", [](const Rvt& r) {
        return "<vantorik.RvtResult: " + std::to_string(r.depth.size()) + " depth points, surface " +
               py::str(py::float_(r.surface_acceleration)).cast<std::string>() + ", misfit " +
               py::str(py::float_(r.misfit)).cast<std::string>() + ">";
      });

  m.def(
      "rvt",
      [](SiteArg site, std::optional<double> duration, const std::string& peak_factor, const std::string& modulus,
         std::optional<double> magnitude, std::optional<double> distance) {
        const vantorik::RvtOptions o = rvtoptions(duration, peak_factor, modulus, magnitude, distance);
        vantorik::RvtResult r = released([&] { return vantorik::rvt(*site, o); });
        warn(r.warnings);
        return convert(std::move(r));
      },
      py::arg("site"), py::arg("duration") = py::none(), py::arg("peak_factor") = "vanmarcke", py::arg("modulus") = "seed",
      py::kw_only(), py::arg("magnitude") = py::none(), py::arg("distance") = py::none(),
      R"(The random-vibration analysis of a site, as vantorik-rvt makes it: a
Fourier amplitude spectrum compatible with the design spectrum, propagated
as up- and down-going waves through the column, peaks from a peak factor
('vanmarcke' or 'clh') over a duration (s, 10 unless given), or over the
duration of a point source of moment magnitude `magnitude` at `distance`
km, as vantorik-rvt --magnitude M --distance R. modulus: the complex modulus of
the soils, 'seed' G(1 + 2i xi), 'kramer' G(1 - xi^2 + 2i xi), 'udaka'
G(1 - 2 xi^2 + 2i xi sqrt(1 - xi^2)) or 'dormieux' G(sqrt(1 - 4 xi^2) + 2i xi). Returns a vantorik.RvtResult
with the per-depth peaks, the spectra and the spectral match. Raises
ValueError for options out of range or a site the waves cannot cross.)");

  add_soils(m);

  // The result types are made by the functions alone: Python may not make
  // an empty one, whose arrays would be no arrays at all.
  for (const char* name : {"Result", "RunOutcome", "Pass", "Iteration", "RvtResult"})
    reinterpret_cast<PyTypeObject*>(m.attr(name).ptr())->tp_new = nullptr;

  bindtimeseries(m);
}
