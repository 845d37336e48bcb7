#include "methods/nonlinear/mesh.h"

#include <cmath>
#include <string>

#include "core/column.h"
#include "input/plausible.h"

namespace vantorik::detail::nl {

Mesh mesh(const Site& site, double fmax) {
  if (!(fmax > 0) || !std::isfinite(fmax))
    throw UsageError("nonlinear: fmax " + shortest(fmax) + " Hz: it must be a number above 0");
  const Column c = column(site);
  Mesh m;
  m.z.push_back(0);
  for (int l = 0; l < c.n; ++l) {
    const std::size_t i = static_cast<std::size_t>(l);
    const double need = std::ceil(4 * fmax * c.h[i] / c.v[i] - 1e-9);
    if (!(need <= max_sublayers) || m.elements + static_cast<int>(need) > max_sublayers)
      throw UsageError("nonlinear: fmax " + shortest(fmax) + " Hz needs more than " + std::to_string(max_sublayers) +
                       " sublayers (layer " + std::to_string(l + 1) + " alone takes " + shortest(need) +
                       "); give a lower fmax");
    const int k = std::max(1, static_cast<int>(need));
    m.first.push_back(m.elements);
    for (int j = 0; j < k; ++j) {
      const double top = c.top[i] + c.h[i] * j / k;
      const double bottom = j + 1 == k ? c.top[i + 1] : c.top[i] + c.h[i] * (j + 1) / k;
      m.h.push_back(bottom - top);
      m.rho.push_back(c.rho[i]);
      m.g0.push_back(c.rho[i] * c.v[i] * c.v[i]);
      m.layer.push_back(l);
      m.z.push_back(bottom);
      ++m.elements;
    }
  }
  m.first.push_back(m.elements);
  m.mass.assign(static_cast<std::size_t>(m.elements) + 1, 0.0);
  for (int e = 0; e < m.elements; ++e) {
    const std::size_t i = static_cast<std::size_t>(e);
    const double half = m.rho[i] * m.h[i] / 2;
    m.mass[i] += half;
    m.mass[i + 1] += half;
  }
  m.base_rho = c.rho.back();
  m.base_v = c.v.back();
  return m;
}

}  // namespace vantorik::detail::nl
