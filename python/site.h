// The site and the pull-back analysis: vantorik.Site, vantorik.analyse and
// the whole program's run.
#pragma once

#include "common.h"

namespace vpy {

struct Analysis {
  int nmode = 0;
  py::array_t<double> frequency, period, damping, cd, beta, rme, absh, s_ag, s_db;
  py::array_t<double> depth, phi, dphi, gdphi, amax, vmax, dmax, strain, stress;
};

Analysis convert(vantorik::Result&& r);

}  // namespace vpy
