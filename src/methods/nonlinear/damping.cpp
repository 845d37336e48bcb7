#include "methods/nonlinear/damping.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>

namespace vantorik::detail::nl {

void tridiagonaleigen(std::vector<double> d, std::vector<double> e, std::vector<double>& values,
                      std::vector<double>& vectors) {
  const std::size_t n = d.size();
  e.resize(n, 0.0);
  if (n > 0) e[n - 1] = 0;
  // z[k * n + j]: component k of vector j, rotated with the matrix.
  std::vector<double> z(n * n, 0.0);
  for (std::size_t i = 0; i < n; ++i) z[i * n + i] = 1;
  const double eps = std::numeric_limits<double>::epsilon();
  for (std::size_t l = 0; l < n; ++l) {
    for (int sweep = 0;; ++sweep) {
      std::size_t m = l;
      for (; m + 1 < n; ++m) {
        const double dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
        if (std::fabs(e[m]) <= eps * dd) break;
      }
      if (m == l) break;
      if (sweep == 60) throw UsageError("nonlinear: the column's modes did not converge");
      // Wilkinson's shift from the leading 2 x 2 block, then the rotations
      // that chase the bulge from m up to l.
      double g = (d[l + 1] - d[l]) / (2 * e[l]);
      double r = std::hypot(g, 1.0);
      g = d[m] - d[l] + e[l] / (g + std::copysign(r, g));
      double s = 1, c = 1, p = 0;
      bool split = false;
      for (std::size_t i = m; i-- > l;) {
        const double f = s * e[i], b = c * e[i];
        r = std::hypot(f, g);
        e[i + 1] = r;
        if (r == 0) {
          d[i + 1] -= p;
          e[m] = 0;
          split = true;
          break;
        }
        s = f / r;
        c = g / r;
        g = d[i + 1] - p;
        r = (d[i] - g) * s + 2 * c * b;
        p = s * r;
        d[i + 1] = g + p;
        g = c * r - b;
        for (std::size_t k = 0; k < n; ++k) {
          const double zi = z[k * n + i], zj = z[k * n + i + 1];
          z[k * n + i + 1] = s * zi + c * zj;
          z[k * n + i] = c * zi - s * zj;
        }
      }
      if (split) continue;
      d[l] -= p;
      e[l] = g;
      e[m] = 0;
    }
  }
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t(0));
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return d[a] < d[b]; });
  values.resize(n);
  vectors.resize(n * n);
  for (std::size_t j = 0; j < n; ++j) {
    values[j] = d[order[j]];
    for (std::size_t k = 0; k < n; ++k) vectors[j * n + k] = z[k * n + order[j]];
  }
}

double firstfrequency(const Mesh& m) {
  double travel = 0;
  for (int e = 0; e < m.elements; ++e) {
    const std::size_t i = static_cast<std::size_t>(e);
    travel += m.h[i] / std::sqrt(m.g0[i] / m.rho[i]);
  }
  return 1 / (4 * travel);
}

namespace {

// The matrix on the nodes above the base (the base's top held still).
std::vector<double> fixedbase(const Mesh& m, const std::vector<double>& xi, ViscousDamping kind, double multiple) {
  const std::size_t n = static_cast<std::size_t>(m.elements);
  std::vector<double> c(n * n, 0.0);
  const std::size_t ne = static_cast<std::size_t>(m.elements);
  auto add = [&](std::size_t i, std::size_t j, double v) {
    if (i < n && j < n) c[i * n + j] += v;
  };
  if (kind == ViscousDamping::rayleigh) {
    const double w1 = 2 * std::numbers::pi * firstfrequency(m), w2 = multiple * w1;
    for (std::size_t e = 0; e < ne; ++e) {
      const double a0 = 2 * xi[e] * w1 * w2 / (w1 + w2), a1 = 2 * xi[e] / (w1 + w2);
      const double half = m.rho[e] * m.h[e] / 2, k = m.g0[e] / m.h[e];
      add(e, e, a0 * half + a1 * k);
      add(e + 1, e + 1, a0 * half + a1 * k);
      add(e, e + 1, -a1 * k);
      add(e + 1, e, -a1 * k);
    }
    return c;
  }
  // The modes of M^-1/2 K M^-1/2 (tridiagonal).
  std::vector<double> d(n, 0.0), off(n > 0 ? n - 1 : 0, 0.0);
  for (std::size_t e = 0; e < ne; ++e) {
    const double k = m.g0[e] / m.h[e];
    d[e] += k / m.mass[e];
    if (e + 1 < n) {
      d[e + 1] += k / m.mass[e + 1];
      off[e] = -k / std::sqrt(m.mass[e] * m.mass[e + 1]);
    }
  }
  std::vector<double> values, vectors;
  tridiagonaleigen(d, off, values, vectors);
  std::vector<double> root(n);
  for (std::size_t i = 0; i < n; ++i) root[i] = std::sqrt(m.mass[i]);
  for (std::size_t j = 0; j < n; ++j) {
    const double* v = &vectors[j * n];
    // The mode's strain energy in each sublayer, phi = v / sqrt(m), and the
    // top of a rigid base still.
    double energy = 0, weighted = 0;
    for (std::size_t e = 0; e < ne; ++e) {
      const double above = v[e] / root[e];
      const double below = e + 1 < n ? v[e + 1] / root[e + 1] : 0.0;
      const double w = m.g0[e] / m.h[e] * (below - above) * (below - above);
      energy += w;
      weighted += w * xi[e];
    }
    const double omega = std::sqrt(std::max(values[j], 0.0));
    if (!(energy > 0) || omega == 0) continue;
    const double cj = 2 * (weighted / energy) * omega;
    // C = M^1/2 V diag(c) V^T M^1/2.
    for (std::size_t a = 0; a < n; ++a) {
      const double ua = cj * root[a] * v[a];
      if (ua == 0) continue;
      double* row = &c[a * n];
      for (std::size_t b = 0; b < n; ++b) row[b] += ua * root[b] * v[b];
    }
  }
  return c;
}

}  // namespace

std::vector<double> dampingmatrix(const Mesh& m, const std::vector<double>& xi, bool rigid, ViscousDamping kind,
                                  double multiple) {
  std::vector<double> c = fixedbase(m, xi, kind, multiple);
  if (rigid) return c;
  // On an elastic base the unknowns move relative to the outcrop motion,
  // the top of the base among them. The damping acts on the motion relative
  // to the top of the base, as the soil's own damping does: C' = T^T C T with
  // T v = (v_i - v_base), so that moving the column as one damps nothing.
  const std::size_t n = static_cast<std::size_t>(m.elements), w = n + 1;
  std::vector<double> out(w * w, 0.0), rowsum(n, 0.0);
  double total = 0;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      out[i * w + j] = c[i * n + j];
      rowsum[i] += c[i * n + j];
    }
    total += rowsum[i];
  }
  for (std::size_t i = 0; i < n; ++i) {
    out[i * w + n] = -rowsum[i];
    out[n * w + i] = -rowsum[i];
  }
  out[n * w + n] = total;
  return out;
}

}  // namespace vantorik::detail::nl
