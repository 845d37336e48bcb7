// The Python module `vantorik`: numpy arrays and bytes in, the library's
// types, numpy arrays and bytes out. Every number comes from the library;
// the module's files only convert, check shapes and types, and turn the
// library's exceptions into the module's. Each concern is bound in its own
// file (errors, site, eql, rvt, curves, study, timeseries; arguments in
// args, arrays out in arrays); this one puts them together.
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

  vpy::bind_errors(m);
  vpy::bind_site(m);
  vpy::bind_eql(m);
  vpy::bind_rvt(m);
  vpy::bind_curves(m);
  vpy::bind_study(m);
  vpy::bind_timeseries(m);
}
