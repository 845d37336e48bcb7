#include "analysis/propagate.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace vantorik {

namespace {

const complex i1{0, 1};

bool positive(double x) { return std::isfinite(x) && x > 0; }

}  // namespace

Column column(const Site& site) {
  const auto& rows = site.layers;
  if (rows.size() < 2) throw UsageError("rvt: the site needs a layer above the base");
  Column c;
  c.n = static_cast<int>(rows.size()) - 1;
  for (std::size_t m = 0; m < rows.size(); ++m) {
    const Layer& l = rows[m];
    const double v = l.coefficient * l.velocity;
    if (!positive(l.density) || !positive(v) || !std::isfinite(l.damping) || l.damping < 0 ||
        !std::isfinite(l.top))
      throw UsageError("rvt: row " + std::to_string(m + 1) +
                                  " needs a positive density and design velocity and a damping >= 0");
    c.top.push_back(l.top);
    c.rho.push_back(l.density);
    c.v.push_back(v);
    c.vstar.push_back(v * std::sqrt(complex(1, 2 * l.damping)));
  }
  for (int m = 0; m < c.n; ++m) {
    const double h = c.top[m + 1] - c.top[m];
    if (!positive(h)) throw UsageError("rvt: layer " + std::to_string(m + 1) + " has no thickness");
    c.h.push_back(h);
    c.alpha.push_back((c.rho[m] * c.vstar[m]) / (c.rho[m + 1] * c.vstar[m + 1]));
  }
  return c;
}

void waves(const Column& c, double f, std::vector<complex>& a, std::vector<complex>& b) {
  const double omega = 2 * std::numbers::pi * f;
  a.resize(c.n + 1);
  b.resize(c.n + 1);
  a[0] = b[0] = 1;
  for (int m = 0; m < c.n; ++m) {
    const complex e = std::exp(i1 * (omega * c.h[m]) / c.vstar[m]);
    const complex up = 0.5 * a[m] * e;
    const complex down = 0.5 * b[m] / e;
    a[m + 1] = up * (1.0 + c.alpha[m]) + down * (1.0 - c.alpha[m]);
    b[m + 1] = up * (1.0 - c.alpha[m]) + down * (1.0 + c.alpha[m]);
  }
}

complex inputmotion(const Column& c, int q, const std::vector<complex>& a, const std::vector<complex>& b) {
  return q == 0 ? a[c.n] + b[c.n] : 2.0 * a[q - 1];
}

std::vector<Point> points(const Column& c, const std::vector<double>& depths) {
  std::vector<Point> out;
  const double bottom = c.top[c.n];
  for (double z : depths) {
    if (std::isnan(z) || z < 0 || z > bottom) continue;
    int m = 0;
    while (m + 1 < c.n && z > c.top[m + 1]) ++m;
    out.push_back({z, m, z - c.top[m]});
  }
  return out;
}

Wave wave(const Column& c, const Point& p, double omega, const std::vector<complex>& a, const std::vector<complex>& b) {
  const complex k = omega / c.vstar[p.layer];
  const complex e = std::exp(i1 * k * p.local);
  const complex up = a[p.layer] * e;
  const complex down = b[p.layer] / e;
  return {up + down, i1 * k * (up - down)};
}

}  // namespace vantorik
