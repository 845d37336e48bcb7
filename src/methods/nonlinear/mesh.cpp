#include "methods/nonlinear/mesh.h"

#include <cmath>
#include <string>

#include "core/column.h"
#include "input/plausible.h"

namespace vantorik::detail::nl {

namespace {

// The stress of a curve where G/G0 falls to one half (log-linear between
// its points), or its largest stress where it stays above.
double halfstress(const std::vector<CurvePoint>& c, double g0) {
  double largest = 0;
  for (std::size_t k = 0; k < c.size(); ++k) {
    largest = std::max(largest, c[k].modulus * g0 * c[k].strain);
    if (c[k].modulus > 0.5) continue;
    if (k == 0 || !(c[k - 1].strain > 0) || !(c[k].strain > c[k - 1].strain) || !(c[k - 1].modulus > c[k].modulus))
      return 0.5 * g0 * c[k].strain;
    const double t = (c[k - 1].modulus - 0.5) / (c[k - 1].modulus - c[k].modulus);
    return 0.5 * g0 * std::exp(std::log(c[k - 1].strain) + t * std::log(c[k].strain / c[k - 1].strain));
  }
  return largest;
}

}  // namespace

std::vector<bool> strainedlayers(const Site& site, const Curves& curves, double peak) {
  const Column c = column(site);
  std::vector<bool> out(static_cast<std::size_t>(c.n), false);
  double above = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    above += c.rho[i] * c.h[i];
    if (i >= curves.layer.size() || curves.layer[i].empty()) continue;
    out[i] = above * std::fabs(peak) > halfstress(curves.layer[i], c.rho[i] * c.v[i] * c.v[i]);
  }
  return out;
}

Mesh mesh(const Site& site, double fmax, const std::vector<bool>& strained) {
  if (!(fmax > 0) || !std::isfinite(fmax))
    throw UsageError("nonlinear: fmax " + shortest(fmax) + " Hz: it must be a number above 0");
  const Column c = column(site);
  Mesh m;
  m.z.push_back(0);
  for (int l = 0; l < c.n; ++l) {
    const std::size_t i = static_cast<std::size_t>(l);
    const bool yielding = i < strained.size() && strained[i];
    double need = std::ceil(4 * fmax * c.h[i] / c.v[i] - 1e-9);
    if (yielding) need = std::max(3.0, need + (std::fmod(need, 2) == 0 ? 1 : 0));
    if (!(need <= max_sublayers) || m.elements + static_cast<int>(need) > max_sublayers)
      throw UsageError("nonlinear: fmax " + shortest(fmax) + " Hz needs more than " + std::to_string(max_sublayers) +
                       " sublayers (layer " + std::to_string(l + 1) + " alone takes " + shortest(need) +
                       "); give a lower fmax");
    const int k = std::max(1, static_cast<int>(need));
    m.first.push_back(m.elements);
    m.strained.push_back(yielding);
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
