// The update of the strain-compatible iteration. Each pass maps the
// properties of its layers to the strains the analysis finds; the curves map
// the strains back to properties; the iteration seeks the strains that come
// back unchanged. Taking each pass's strains as the next pass's (plain
// substitution) converges slowly where a layer's softening raises its own
// strain, as in a soft layer near the top of its curve: each pass recovers
// only part of the way. A secant model of the analysis from the passes before,
// solved together with the curves, goes most of the way at once.
#include "iteration/update.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vantorik::detail {

namespace {

// The share of a rise in ln G/G0 that the prior takes off a layer's ln
// strain: 1 would hold the layer's stress, 0 its strain.
constexpr double prior_stress = 0.6;
// Newton's steps on the curves' straight pieces.
constexpr int newton_steps = 8;
// The largest move from the plain step, in ln strain (a factor of ten).
const double largest_move = std::log(10.0);

bool finite(const std::vector<double>& v) {
  for (double x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

double dot(const std::vector<double>& a, const std::vector<double>& b) {
  return std::inner_product(a.begin(), a.end(), b.begin(), 0.0);
}

// A curve at ln strain u, read as interpolate reads it, with the slopes of
// G/G0 and damping against u on the piece u lies on (zero beyond the ends).
struct Reading {
  double modulus, damping, dmodulus, ddamping;
};

Reading readcurve(const std::vector<CurvePoint>& curve, double u) {
  const double strain = std::exp(u);
  if (!(strain > curve.front().strain)) return {curve.front().modulus, curve.front().damping, 0, 0};
  if (!(strain < curve.back().strain)) return {curve.back().modulus, curve.back().damping, 0, 0};
  const auto hi = std::upper_bound(curve.begin(), curve.end(), strain,
                                   [](double s, const CurvePoint& p) { return s < p.strain; });
  const CurvePoint& b = *hi;
  const CurvePoint& a = *(hi - 1);
  const double ua = std::log(a.strain), width = std::log(b.strain) - ua;
  const double t = (std::log(strain) - ua) / width;
  return {a.modulus + (b.modulus - a.modulus) * t, a.damping + (b.damping - a.damping) * t,
          (b.modulus - a.modulus) / width, (b.damping - a.damping) / width};
}

// The model of the analysis: strains(p) = s + J (p - p0), with
// J = -prior on the ln G/G0 half, plus a A Q^T of rank m.
struct Model {
  std::size_t n = 0;
  std::vector<std::vector<double>> q;  // m columns of 2n, orthonormal
  std::vector<std::vector<double>> a;  // m columns of n
};

// The least change to the prior that takes the properties' differences of
// consecutive passes to their strains' differences.
Model secantmodel(const StrainHistory& h, std::size_t n) {
  Model model;
  model.n = n;
  const std::size_t last = h.properties.size() - 1;
  for (std::size_t j = last; j > 0 && model.q.size() < n; --j) {
    std::vector<double> dp(2 * n), ds(n);
    for (std::size_t i = 0; i < 2 * n; ++i) dp[i] = h.properties[j][i] - h.properties[j - 1][i];
    for (std::size_t i = 0; i < n; ++i) ds[i] = h.strains[j][i] - h.strains[j - 1][i] + prior_stress * dp[i];
    // Gram-Schmidt, twice for its rounding; a difference nearly within the
    // newer ones is left out.
    const double norm0 = std::sqrt(dot(dp, dp));
    std::vector<double> coef(model.q.size(), 0.0);
    for (int round = 0; round < 2; ++round)
      for (std::size_t k = 0; k < model.q.size(); ++k) {
        const double c = dot(model.q[k], dp);
        coef[k] += c;
        for (std::size_t i = 0; i < 2 * n; ++i) dp[i] -= c * model.q[k][i];
      }
    const double norm = std::sqrt(dot(dp, dp));
    if (!(norm0 > 0) || !(norm > 1e-8 * norm0)) continue;
    for (double& x : dp) x /= norm;
    // A R = ds column by column: the new column of A.
    std::vector<double> col(n);
    for (std::size_t i = 0; i < n; ++i) {
      double v = ds[i];
      for (std::size_t k = 0; k < model.q.size(); ++k) v -= model.a[k][i] * coef[k];
      col[i] = v / norm;
    }
    model.q.push_back(std::move(dp));
    model.a.push_back(std::move(col));
  }
  return model;
}

// Solves the small system m x = b in place by Gaussian elimination with
// partial pivoting; false when it is singular.
bool solve(std::vector<std::vector<double>>& m, std::vector<double>& b) {
  const std::size_t n = b.size();
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t p = c;
    for (std::size_t i = c + 1; i < n; ++i)
      if (std::abs(m[i][c]) > std::abs(m[p][c])) p = i;
    if (!(std::abs(m[p][c]) > 1e-300)) return false;
    std::swap(m[p], m[c]);
    std::swap(b[p], b[c]);
    for (std::size_t i = c + 1; i < n; ++i) {
      const double f = m[i][c] / m[c][c];
      for (std::size_t j = c; j < n; ++j) m[i][j] -= f * m[c][j];
      b[i] -= f * b[c];
    }
  }
  for (std::size_t c = n; c-- > 0;) {
    for (std::size_t j = c + 1; j < n; ++j) b[c] -= m[c][j] * b[j];
    b[c] /= m[c][c];
  }
  return true;
}

// The strains x the model gives back through the curves:
// x = read + J (p(x) - p0), by Newton's steps from the plain step; the
// iterate of the smallest residual, or empty when none improves on the plain
// step's.
std::vector<double> fixedpoint(const Model& model, const std::vector<double>& p0, const std::vector<double>& read,
                               const std::vector<const std::vector<CurvePoint>*>& curves) {
  const std::size_t n = model.n, m = model.q.size();
  std::vector<double> x = read, best, residual(n), dlng(n), dh(n), d0(n), pd(2 * n), qt(m), y(n), z(m);
  std::vector<std::vector<double>> w(m, std::vector<double>(n)), small(m, std::vector<double>(m));
  double bestnorm = HUGE_VAL;
  for (int step = 0; step <= newton_steps; ++step) {
    for (std::size_t i = 0; i < n; ++i) {
      const Reading c = readcurve(*curves[i], x[i]);
      if (!(c.modulus > 0)) return best;
      pd[i] = std::log(c.modulus) - p0[i];
      pd[n + i] = std::log(c.damping + damping_floor) - p0[n + i];
      dlng[i] = c.dmodulus / c.modulus;
      dh[i] = c.ddamping / (c.damping + damping_floor);
    }
    for (std::size_t k = 0; k < m; ++k) qt[k] = dot(model.q[k], pd);
    double norm = 0;
    for (std::size_t i = 0; i < n; ++i) {
      double jp = -prior_stress * pd[i];
      for (std::size_t k = 0; k < m; ++k) jp += model.a[k][i] * qt[k];
      residual[i] = x[i] - read[i] - jp;
      norm = std::max(norm, std::abs(residual[i]));
    }
    if (!std::isfinite(norm)) return best;
    if (norm < bestnorm) {
      bestnorm = norm;
      best = x;
    }
    if (norm == 0 || step == newton_steps) break;
    // The Jacobian I - J dp/dx is diag(1 + prior dlng) - A W, W = Q^T dp/dx
    // (m by n): solved through the m by m system of Woodbury's identity.
    for (std::size_t i = 0; i < n; ++i) {
      d0[i] = 1 + prior_stress * dlng[i];
      if (!(d0[i] > 1e-3)) return best;
    }
    for (std::size_t k = 0; k < m; ++k)
      for (std::size_t i = 0; i < n; ++i) w[k][i] = model.q[k][i] * dlng[i] + model.q[k][n + i] * dh[i];
    // dx = -(D0 - A W)^-1 r = -(y + D0^-1 A z), y = D0^-1 r,
    // (I - W D0^-1 A) z = W y.
    for (std::size_t i = 0; i < n; ++i) y[i] = residual[i] / d0[i];
    for (std::size_t k = 0; k < m; ++k) {
      z[k] = 0;
      for (std::size_t i = 0; i < n; ++i) z[k] += w[k][i] * y[i];
      for (std::size_t l = 0; l < m; ++l) {
        double v = k == l ? 1.0 : 0.0;
        for (std::size_t i = 0; i < n; ++i) v -= w[k][i] * model.a[l][i] / d0[i];
        small[k][l] = v;
      }
    }
    if (m > 0 && !solve(small, z)) return best;
    for (std::size_t i = 0; i < n; ++i) {
      double az = 0;
      for (std::size_t k = 0; k < m; ++k) az += model.a[k][i] * z[k];
      x[i] -= y[i] + az / d0[i];
      x[i] = std::clamp(x[i], read[i] - largest_move, read[i] + largest_move);
    }
  }
  return best;
}

}  // namespace

std::vector<double> nextstrains(StrainHistory& h, const std::vector<double>& properties,
                                const std::vector<double>& read, double change,
                                const std::vector<const std::vector<CurvePoint>*>& curves) {
  const double before = h.change;
  const bool was = h.accelerated;
  h.change = change;
  h.accelerated = false;
  const std::size_t n = read.size();
  if (properties.size() != 2 * n || curves.size() != n || !finite(properties) || !finite(read) || !(change >= 0)) {
    h.properties.clear();
    h.strains.clear();
    return read;
  }
  h.properties.push_back(properties);
  h.strains.push_back(read);
  if (h.properties.size() > history_depth + 1) {
    h.properties.erase(h.properties.begin());
    h.strains.erase(h.strains.begin());
  }
  // An accelerated pass that did not bring the change down: the plain step.
  if (was && !(change < before)) return read;
  const std::vector<double> next = fixedpoint(secantmodel(h, n), properties, read, curves);
  if (next.empty() || next == read) return read;
  h.accelerated = true;
  return next;
}

}  // namespace vantorik::detail
