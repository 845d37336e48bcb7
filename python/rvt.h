// The random-vibration analysis: vantorik.rvt and its result.
#pragma once

#include <string>

#include "common.h"

namespace vpy {

struct Rvt {
  double duration = 0, misfit = 0, misfit_max = 0, misfit_period = 0, surface_acceleration = 0, max_strain = 0;
  int corrections = 0;
  std::string peak_factor;
  py::array_t<double> depth, aabs, drel, strain, stress, period, design, input, basetop, surface;
};

Rvt convert(vantorik::RvtResult&& r);

}  // namespace vpy
