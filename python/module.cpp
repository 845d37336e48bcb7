// The Python module `vantorik`: numpy arrays and bytes in, the library's
// types, numpy arrays and bytes out. Every number comes from the library;
// this file only converts, checks shapes and types, and turns the library's
// exceptions into the module's.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstddef>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
    case Check::soil: return "soil";
  }
  return "unknown";
}

void translate(std::exception_ptr p) {
  try {
    std::rethrow_exception(p);
  } catch (const vantorik::CheckFailed& e) {
    std::string message = e.text;
    while (!message.empty() && message.back() == '\n') message.pop_back();
    py::object x = py::reinterpret_borrow<py::object>(checkfailed_type)(text(message));
    x.attr("status") = e.status;
    x.attr("console") = py::bytes(e.console);
    x.attr("message") = text(e.message);
    x.attr("check") = checkname(e.failure.check);
    x.attr("file") = text(e.failure.file);
    x.attr("row") = e.failure.row;
    x.attr("layer") = e.failure.layer;
    x.attr("value") = e.failure.value;
    x.attr("low") = e.failure.low;
    x.attr("high") = e.failure.high;
    PyErr_SetObject(checkfailed_type, x.ptr());
  } catch (const vantorik::InputError& e) {
    raise(inputerror_type, e.what(), e.status);
  } catch (const vantorik::UsageError& e) {
    raise(usageerror_type, e.what(), e.status);
  } catch (const vantorik::Error& e) {
    raise(error_type, e.what(), e.status);
  } catch (const std::bad_alloc&) {
    // Memory the library or this module could not have: the programs' status 1.
    raise(error_type, "out of memory", vantorik::exit_memory);
  }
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

struct Pass {
  vantorik::Site site;
  Analysis result;
  py::array_t<double> rows, peak_strain, effective_strain, modulus, damping, change;
  double max_change = 0;
};

struct Iteration {
  py::list passes;
  vantorik::Site site;
  bool converged = false;
};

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
    it.passes.append(py::cast(std::move(q)));
  }
  it.site = std::move(e.converged);
  it.converged = e.converged_flag;
  return it;
}

struct Rvt {
  double duration = 0, misfit = 0, surface_acceleration = 0, max_strain = 0;
  int corrections = 0;
  std::string peak_factor;
  py::array_t<double> depth, aabs, drel, strain, stress, period, design, input, basetop, surface;
};

Rvt convert(vantorik::RvtResult&& r) {
  Rvt o;
  o.duration = r.duration;
  o.misfit = r.misfit;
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
        py::gil_scoped_release unlocked;
        return vantorik::read_site(path);
      },
      py::arg("folder"),
      R"(The site in a folder: layer.csv, S_AG.csv and depth.csv read by the
program's reader and checked as the program checks them. Raises InputError
for a missing or malformed file, CheckFailed for a failed check.)");

  m.def(
      "analyse",
      [](SiteArg site, int nmode) {
        vantorik::Result r;
        {
          py::gil_scoped_release unlocked;
          r = vantorik::analyse(*site, nmode);
        }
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
        {
          const double* in = f.data();
          py::gil_scoped_release unlocked;
          for (std::size_t i = 0; i < a.size(); ++i) a[i] = vantorik::transfer_amplitude(*site, (*site).input_row, in[i]);
        }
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
        py::gil_scoped_release unlocked;
        return vantorik::run_texts(l, s, d);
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
      [](SiteArg site, py::object curves, double ratio, double tol, int max_passes) {
        const vantorik::Curves c = makecurves(curves, *site);
        vantorik::EqlResult e;
        {
          py::gil_scoped_release unlocked;
          e = vantorik::iterate(*site, c, {ratio, tol, max_passes});
        }
        warn(e.warnings);
        return convert(std::move(e));
      },
      py::arg("site"), py::arg("curves"), py::arg("ratio") = 0.65, py::arg("tol") = 0.01,
      py::arg("max_passes") = 30,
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

Returns a vantorik.Iteration (passes, site, converged). Raises ValueError
for options out of range, what analyse raises, Error (status 4) for a strain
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
spectrum at its periods, the achieved spectral match; corrections: how many
corrections of the motion it took.)")
      .def_readonly("duration", &Rvt::duration, "The duration used (s).")
      .def_readonly("peak_factor", &Rvt::peak_factor, "'vanmarcke' or 'clh'.")
      .def_readonly("misfit", &Rvt::misfit, "rms relative misfit of the input motion's spectrum to the design.")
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
      [](SiteArg site, std::optional<double> duration, const std::string& peak_factor,
         std::optional<double> magnitude, std::optional<double> distance) {
        vantorik::RvtOptions o;
        if (duration && magnitude)
          throw py::value_error("give duration, or magnitude with distance, not both");
        if (duration) o.duration = *duration;
        o.magnitude = magnitude;
        o.distance = distance;
        if (peak_factor == "vanmarcke")
          o.peak_factor = vantorik::PeakFactor::vanmarcke;
        else if (peak_factor == "clh")
          o.peak_factor = vantorik::PeakFactor::clh;
        else
          throw py::value_error("peak_factor must be 'vanmarcke' or 'clh', not '" + peak_factor + "'");
        vantorik::RvtResult r;
        {
          py::gil_scoped_release unlocked;
          r = vantorik::rvt(*site, o);
        }
        warn(r.warnings);
        return convert(std::move(r));
      },
      py::arg("site"), py::arg("duration") = py::none(), py::arg("peak_factor") = "vanmarcke", py::kw_only(),
      py::arg("magnitude") = py::none(), py::arg("distance") = py::none(),
      R"(The random-vibration analysis of a site, as vantorik-rvt makes it: a
Fourier amplitude spectrum compatible with the design spectrum, propagated
as up- and down-going waves through the column, peaks from a peak factor
('vanmarcke' or 'clh') over a duration (s, 10 unless given), or over the
duration of a point source of moment magnitude `magnitude` at `distance`
km, as vantorik-rvt --magnitude M --distance R. Returns a vantorik.RvtResult
with the per-depth peaks, the spectra and the spectral match. Raises
ValueError for options out of range or a site the waves cannot cross.)");

  add_soils(m);

  // The result types are made by the functions alone: Python may not make
  // an empty one, whose arrays would be no arrays at all.
  for (const char* name : {"Result", "RunOutcome", "Pass", "Iteration", "RvtResult"})
    reinterpret_cast<PyTypeObject*>(m.attr(name).ptr())->tp_new = nullptr;
}
