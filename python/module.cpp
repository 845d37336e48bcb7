// The Python module `vantorik`: numpy arrays and bytes in, the library's
// types, numpy arrays and bytes out. Every number comes from the library;
// the module's files only convert, check shapes and types, and turn the
// library's exceptions into the module's. Each concern is bound in its own
// file (errors, site, eql, rvt, curves, study, timeseries, suite, nonlinear;
// arguments in args, arrays out in arrays); this one puts them together.
#include "common.h"

namespace vpy {

void no_constructor(py::module_& m, const char* name) {
  reinterpret_cast<PyTypeObject*>(m.attr(name).ptr())->tp_new = nullptr;
}

}  // namespace vpy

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

  // Built for one interpreter, which has numpy. Another one of the same
  // version may load the module and lack numpy: say which interpreter the
  // module is for, rather than numpy's bare "No module named" at the first
  // call.
  try {
    py::module_::import("numpy");
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_ImportError)) throw;
    const std::string here = py::str(py::module_::import("sys").attr("executable"));
    throw py::import_error("vantorik was built for " VANTORIK_PYTHON_INTERPRETER " (Python " VANTORIK_PYTHON_VERSION
                           "), which has numpy; this interpreter, " + here + ", cannot import numpy (" + e.what() +
                           "). Run Python as " VANTORIK_PYTHON_INTERPRETER ", or install numpy for this one.");
  }

  vpy::bind_errors(m);
  vpy::bind_site(m);
  vpy::bind_eql(m);
  vpy::bind_rvt(m);
  vpy::bind_curves(m);
  vpy::bind_study(m);
  vpy::bind_timeseries(m);
  vpy::bind_suite(m);
  vpy::bind_nonlinear(m);
}
