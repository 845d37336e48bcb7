// What every file of the Python module shares: pybind11, the library's
// public header and the module's namespace.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "vantorik/vantorik.h"

namespace py = pybind11;

namespace vpy {

// Each concern's classes and functions, added to the module in this order.
void bind_errors(py::module_& m);
void bind_site(py::module_& m);
void bind_eql(py::module_& m);
void bind_rvt(py::module_& m);
void bind_curves(py::module_& m);
void bind_study(py::module_& m);
void bind_timeseries(py::module_& m);
void bind_suite(py::module_& m);
void bind_nonlinear(py::module_& m);

// The result types are made by the functions alone: Python may not make
// an empty one, whose arrays would be no arrays at all.
void no_constructor(py::module_& m, const char* name);

}  // namespace vpy
