// Recorded motions: vantorik.read_motion, vantorik.parse_motion,
// vantorik.timeseries. Only conversions: the record and the analysis are the
// library's.
#pragma once

#include <cstddef>
#include <string>

#include "common.h"

namespace vpy {

struct Motion {
  std::string name, format;
  double dt = 0, scale = 1, peak = 0;
  bool in_g = false;
  py::array_t<double> acceleration;
  vantorik::Record record;  // the library's record, handed back to timeseries()
};

Motion convert(vantorik::Record&& r);

// A vantorik.Motion argument (TypeError naming it otherwise).
const Motion& motion_of(py::handle obj, const char* name);

struct Timeseries {
  int input_row = 0;
  double dt = 0, surface_peak = 0, max_strain = 0;
  std::size_t window = 0;
  py::array_t<double> depth, aabs, vrel, drel, strain, stress, period, input, basetop, surface, design, frequency,
      ratio, time, input_acceleration, surface_acceleration, basetop_acceleration;
};

Timeseries convert(vantorik::TimeseriesResult&& r);

}  // namespace vpy
