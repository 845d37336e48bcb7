#include "methods/nonlinear/soil.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace vantorik::detail::nl {

namespace {

double sign(double x) { return x < 0 ? -1.0 : 1.0; }

// GQ/H's theta at normalised strain x, and its slope.
double theta(const Backbone& b, double x) {
  if (x <= 0) return b.t1;
  const double p = std::pow(x, b.t5), q = std::pow(b.t3, b.t5);
  return b.t1 + b.t2 * p / (q + p);
}
double thetaslope(const Backbone& b, double x) {
  if (x <= 0) return 0;
  const double p = std::pow(x, b.t5), q = std::pow(b.t3, b.t5);
  return b.t2 * b.t5 * q * (p / x) / ((q + p) * (q + p));
}

// tau / tmax of GQ/H in the form without the cancellation of the quadratic's
// root at small strains (theta x small).
double gqhratio(double x, double th, double& root) {
  const double r = (1 + x) * (1 + x) - 4 * th * x;
  root = std::sqrt(std::max(r, 0.0));
  return 2 * x / (1 + x + root);
}

}  // namespace

namespace {

// (|g| / gr)^s, without the power for the hyperbola (s = 1), where it is
// the same number.
double mkzratio(const Backbone& b, double g) {
  const double x = std::fabs(g) / b.gr;
  return b.s == 1 ? x : std::pow(x, b.s);
}

}  // namespace

double backbone(const Backbone& b, double g, double* tangent) {
  switch (b.kind) {
    case Backbonekind::linear:
      if (tangent) *tangent = b.g0;
      return b.g0 * g;
    case Backbonekind::mkz: {
      const double z = b.beta * mkzratio(b, g);
      if (tangent) *tangent = b.g0 * (1 + (1 - b.s) * z) / ((1 + z) * (1 + z));
      return b.g0 * g / (1 + z);
    }
    case Backbonekind::gqh: {
      const double x = std::fabs(g) * b.g0 / b.tmax;
      double root = 0;
      const double y = gqhratio(x, theta(b, x), root);
      // From theta y^2 - y (1 + x) + x = 0: y' = (1 - y + theta' y^2) / root.
      if (tangent) *tangent = x <= 0 ? b.g0 : b.g0 * (1 - y + thetaslope(b, x) * y * y) / std::max(root, 1e-12);
      return sign(g) * b.tmax * y;
    }
  }
  return 0;
}

double backbonestress(const Backbone& b, double g) { return backbone(b, g, nullptr); }

double backbonetangent(const Backbone& b, double g) {
  double t = 0;
  backbone(b, g, &t);
  return t;
}

double modulusratio(const Backbone& b, double g) {
  if (g == 0) return 1;
  return backbonestress(b, g) / (b.g0 * g);
}

double referencestrain(const Backbone& b) {
  if (b.kind == Backbonekind::linear) return std::numeric_limits<double>::infinity();
  double lo = std::log(1e-12), hi = std::log(10.0);
  if (modulusratio(b, std::exp(hi)) > 0.5) return std::exp(hi);
  for (int i = 0; i < 200 && hi - lo > 1e-12; ++i) {
    const double mid = (lo + hi) / 2;
    (modulusratio(b, std::exp(mid)) > 0.5 ? lo : hi) = mid;
  }
  return std::exp((lo + hi) / 2);
}

double masingdamping(const Backbone& b, double gm) {
  if (b.kind == Backbonekind::linear || !(gm > 0)) return 0;
  // W = integral of tau from 0 to gm, with g = gm t^2 so that the power of
  // strain in the backbone is smooth at 0: Simpson's rule in t.
  constexpr int intervals = 400;
  double sum = 0;
  for (int i = 0; i <= intervals; ++i) {
    const double t = double(i) / intervals;
    const double f = backbonestress(b, gm * t * t) * 2 * gm * t;
    const double w = (i == 0 || i == intervals) ? 1 : (i % 2 ? 4 : 2);
    sum += w * f;
  }
  const double area = sum / (3.0 * intervals);
  const double d = 2 / std::numbers::pi * (2 * area / (backbonestress(b, gm) * gm) - 1);
  return std::max(d, 0.0);
}

double reduction(const Mrdf& f, const Backbone& b, double gm) {
  const double x = 1 - modulusratio(b, gm);
  const double v = f.p1 - f.p2 * std::pow(std::max(x, 0.0), f.p3);
  return std::clamp(v, 0.0, 1.0);
}

Element element(const Material& m) {
  Element e;
  e.factor = reduction(m.mrdf, m.backbone, 0);
  e.secant = m.backbone.g0;
  return e;
}

namespace {

// The branch from a reversal r: the Masing curve 2 F((g - gr) / 2) of the
// backbone scaled by F toward the secant through the loop's tips (Phillips
// and Hashash 2009), which keeps the tips and leaves F of the loop's area.
double branch(const Material& m, const Element& e, const Reversal& r, double g, double* tangent) {
  const double d = g - r.strain;
  const double f = e.factor;
  double slope = 0;
  const double masing = 2 * backbone(m.backbone, d / 2, tangent ? &slope : nullptr);
  if (tangent) *tangent = f * slope + (1 - f) * e.secant;
  return r.stress + f * masing + (1 - f) * e.secant * d;
}

}  // namespace

Trial trial(const Element& e, const Material& m, double g, bool tangent) {
  Trial t;
  t.strain = g;
  const Backbone& b = m.backbone;
  const std::size_t n = e.stack.size();
  if (b.kind == Backbonekind::linear) {
    t.stress = b.g0 * g;
    t.tangent = b.g0;
    return t;
  }
  const double d = g - e.strain;
  if (d == 0) {
    t.stress = e.stress;
    t.direction = e.direction;
    t.kept = n;
    if (tangent) {
      if (n == 0)
        t.tangent = backbonetangent(b, g);
      else
        branch(m, e, e.stack[n - 1], g, &t.tangent);
    }
    return t;
  }
  const int dir = d > 0 ? 1 : -1;
  t.direction = dir;
  std::size_t len = n;
  const Reversal here{e.strain, e.stress};
  if (e.direction != 0 && dir != e.direction) {
    // A reversal at the committed point, unless it lies within a hair of
    // the branch's own origin: that loop closes at once, and the branch
    // before it goes on.
    if (n > 0 && (std::fabs(e.strain - e.stack[n - 1].strain) <= m.tiny || n >= max_reversals))
      len = n - 1;
    else
      len = n + 1;
  }
  auto entry = [&](std::size_t i) -> const Reversal& { return i < n ? e.stack[i] : here; };
  // Each pass closes a loop or ends: at most len + 1 passes.
  for (std::size_t guard = 0; guard <= n + 1; ++guard) {
    if (len == 0) {
      t.stress = backbone(b, g, tangent ? &t.tangent : nullptr);
      break;
    }
    const Reversal& origin = entry(len - 1);
    // The first branch off the backbone meets it again at the opposite tip;
    // an inner branch meets the one before it at that branch's origin.
    const double closes = len == 1 ? -origin.strain : entry(len - 2).strain;
    if ((g - closes) * dir >= 0) {
      len -= len == 1 ? 1 : 2;
      continue;
    }
    t.stress = branch(m, e, origin, g, tangent ? &t.tangent : nullptr);
    break;
  }
  t.kept = std::min(len, n);
  t.pushed = len == n + 1;
  return t;
}

void commit(Element& e, const Material& m, const Trial& t) {
  if (m.backbone.kind != Backbonekind::linear) {
    if (t.pushed)
      e.stack.push_back({e.strain, e.stress});
    else
      e.stack.resize(t.kept);
    if (e.stack.empty() && std::fabs(t.strain) > e.maxstrain) {
      e.maxstrain = std::fabs(t.strain);
      e.factor = reduction(m.mrdf, m.backbone, e.maxstrain);
      e.secant = backbonestress(m.backbone, e.maxstrain) / e.maxstrain;
    }
  }
  e.strain = t.strain;
  e.stress = t.stress;
  if (t.direction != 0) e.direction = t.direction;
}

Quick prepare(const Element& e, const Material& m) {
  Quick q;
  const std::size_t n = e.stack.size();
  const Reversal* stack = e.stack.data();
  // A branch on len entries of the stack, the committed point the entry n.
  auto set = [&](Quickbranch& br, std::size_t len) {
    br.len = len;
    if (len == 0) return;  // the backbone: trial() itself
    const bool here = len - 1 == n;
    br.strain = here ? e.strain : stack[len - 1].strain;
    br.stress = here ? e.stress : stack[len - 1].stress;
    br.closes = len == 1 ? -br.strain : stack[len - 2].strain;
  };
  Quickbranch& on = e.direction < 0 ? q.down : q.up;
  Quickbranch& back = e.direction < 0 ? q.up : q.down;
  set(on, n);
  if (e.direction == 0)
    set(back, n);
  else if (n > 0 && (std::fabs(e.strain - stack[n - 1].strain) <= m.tiny || n >= max_reversals))
    set(back, n - 1);
  else
    set(back, n + 1);
  return q;
}

// ---------------------------------------------------------------------------
// Fits

namespace {

double mkzsse(const std::vector<CurvePoint>& c, double gr, double s) {
  double sum = 0;
  for (const CurvePoint& p : c) {
    const double r = 1 / (1 + std::pow(p.strain / gr, s)) - p.modulus;
    sum += r * r;
  }
  return sum;
}

}  // namespace

Backbone fitmkz(const std::vector<CurvePoint>& c, double g0) {
  Backbone b;
  b.kind = Backbonekind::mkz;
  b.g0 = g0;
  b.beta = 1;  // beta and gr are one parameter: beta = 1 fixes gr as the strain of G/G0 = 0.5
  const double lo = std::log10(c.front().strain) - 1, hi = std::log10(c.back().strain) + 1;
  // A coarse grid finds the valley, each point's power from the strains'
  // logarithms (an exponential where a power costs four times more); the
  // pattern search then walks down it on the powers themselves, its steps
  // halved where no move helps, to steps far below any printed digit.
  std::vector<double> logstrain;
  for (const CurvePoint& p : c) logstrain.push_back(std::log(p.strain));
  auto coarse = [&](double l, double s) {
    const double lg = l * std::numbers::ln10;
    double sum = 0;
    for (std::size_t i = 0; i < c.size(); ++i) {
      const double r = 1 / (1 + std::exp(s * (logstrain[i] - lg))) - c[i].modulus;
      sum += r * r;
    }
    return sum;
  };
  double best = std::numeric_limits<double>::infinity(), bs = 1, bl = 0;
  for (int i = 0; i <= 7; ++i) {
    const double s = 0.3 + 0.1 * i;
    for (double l = lo; l <= hi + 1e-9; l += 0.1) {
      const double e = coarse(l, s);
      if (e < best) best = e, bs = s, bl = l;
    }
  }
  best = mkzsse(c, std::pow(10.0, bl), bs);
  double ds = 0.05, dl = 0.05;
  for (int i = 0; i < 400 && (ds > 1e-13 || dl > 1e-13); ++i) {
    bool moved = false;
    for (const auto& [ms, ml] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
      const double s = std::clamp(bs + ms * ds, 0.3, 1.0), l = bl + ml * dl;
      const double e = mkzsse(c, std::pow(10.0, l), s);
      if (e < best) best = e, bs = s, bl = l, moved = true;
    }
    if (!moved) ds /= 2, dl /= 2;
  }
  b.gr = std::pow(10.0, bl);
  b.s = bs;
  return b;
}

// A theta below 0 makes GQ/H softer than the hyperbola of its strength: a
// strength well above the curve's stresses needs it well below.
constexpr double theta_least = -100;

Backbone fitgqh(const std::vector<CurvePoint>& c, double g0, double tmax) {
  Backbone b;
  b.kind = Backbonekind::gqh;
  b.g0 = g0;
  b.tmax = tmax;
  // theta at each point from the curve itself, theta = (y (1 + x) - x) / y^2,
  // weighted by (dG/G0 / dtheta)^2 so that the least squares in theta are
  // those in G/G0; the points at or above the strength are the strength's.
  std::vector<double> x, th, w, g;
  for (const CurvePoint& p : c) {
    const double xi = p.strain * g0 / tmax, yi = p.modulus * xi;
    if (!(yi < 0.999)) continue;
    const double ti = std::clamp((yi * (1 + xi) - xi) / (yi * yi), theta_least, 1.0);
    const double root = std::max((1 + xi) - 2 * ti * yi, 1e-12);
    const double slope = yi * yi / (xi * root);
    x.push_back(xi);
    th.push_back(ti);
    w.push_back(slope * slope);
    g.push_back(p.modulus);
  }
  if (x.size() < 2) return b;  // the hyperbola of the strength
  auto sse = [&](const Backbone& trial) {
    double s = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      const double r = modulusratio(trial, x[i] * tmax / g0) - g[i];
      s += r * r;
    }
    return s;
  };
  double best = sse(b);
  Backbone bestb = b;
  const double xlo = std::log10(x.front()) - 2, xhi = std::log10(x.back()) + 2;
  for (int i5 = 0; i5 < 30; ++i5) {
    const double t5 = 0.2 + 0.13 * i5;
    for (int i3 = 0; i3 <= 60; ++i3) {
      const double t3 = std::pow(10.0, xlo + (xhi - xlo) * i3 / 60.0);
      // theta = t1 + t2 phi, linear least squares in (t1, t2), then the
      // bounds theta_least <= t1, t2 >= 0, t1 + t2 <= 1: theta rises with
      // strain to at most 1, where the stress stays below the strength.
      double sw = 0, sp = 0, spp = 0, st = 0, spt = 0;
      std::vector<double> phi(x.size());
      for (std::size_t i = 0; i < x.size(); ++i) {
        const double p = std::pow(x[i], t5);
        phi[i] = p / (std::pow(t3, t5) + p);
        sw += w[i], sp += w[i] * phi[i], spp += w[i] * phi[i] * phi[i];
        st += w[i] * th[i], spt += w[i] * phi[i] * th[i];
      }
      std::vector<std::pair<double, double>> candidates;
      const double det = sw * spp - sp * sp;
      if (std::fabs(det) > 1e-300 * sw * spp) candidates.push_back({(st * spp - sp * spt) / det, (sw * spt - sp * st) / det});
      candidates.push_back({st / sw, 0.0});  // theta constant
      // t1 + t2 = 1: theta = t1 (1 - phi) + phi
      double a = 0, r = 0;
      for (std::size_t i = 0; i < x.size(); ++i) {
        a += w[i] * (1 - phi[i]) * (1 - phi[i]);
        r += w[i] * (1 - phi[i]) * (th[i] - phi[i]);
      }
      if (a > 0) candidates.push_back({r / a, 1 - r / a});
      for (auto [t1, t2] : candidates) {
        t1 = std::clamp(t1, theta_least, 1.0);
        t2 = std::clamp(t2, 0.0, 1 - t1);
        Backbone trialb = b;
        trialb.t1 = t1, trialb.t2 = t2, trialb.t3 = t3, trialb.t5 = t5;
        const double e = sse(trialb);
        if (e < best) best = e, bestb = trialb;
      }
    }
  }
  return bestb;
}

Mrdf fitmrdf(const std::vector<CurvePoint>& c, const Backbone& b) {
  const double small = c.front().damping;
  std::vector<double> m, q0, r;
  for (const CurvePoint& p : c) {
    m.push_back(masingdamping(b, p.strain));
    q0.push_back(std::max(1 - modulusratio(b, p.strain), 0.0));
    r.push_back(p.damping - small);
  }
  Mrdf best;
  double bestsse = std::numeric_limits<double>::infinity();
  // The powers of 1 - G/G0 at each exponent, the same for every p1.
  std::vector<std::vector<double>> powers(41, std::vector<double>(m.size()));
  for (int i3 = 0; i3 <= 40; ++i3) {
    const double p3 = std::pow(10.0, -1 + 2 * i3 / 40.0);
    for (std::size_t i = 0; i < m.size(); ++i) powers[static_cast<std::size_t>(i3)][i] = std::pow(q0[i], p3);
  }
  for (int i1 = 0; i1 <= 40; ++i1) {
    const double p1 = i1 / 40.0;
    for (int i3 = 0; i3 <= 40; ++i3) {
      const double p3 = std::pow(10.0, -1 + 2 * i3 / 40.0);
      double num = 0, den = 0;
      const std::vector<double>& q = powers[static_cast<std::size_t>(i3)];
      for (std::size_t i = 0; i < m.size(); ++i) {
        num += (p1 * m[i] - r[i]) * q[i] * m[i];
        den += q[i] * q[i] * m[i] * m[i];
      }
      // F within [0, 1] at every strain: p1 - 1 <= p2 <= p1.
      const double p2 = std::clamp(den > 0 ? num / den : 0.0, p1 - 1, p1);
      double sse = 0;
      for (std::size_t i = 0; i < m.size(); ++i) {
        const double f = std::clamp(p1 - p2 * q[i], 0.0, 1.0);
        sse += (f * m[i] - r[i]) * (f * m[i] - r[i]);
      }
      if (sse < bestsse) bestsse = sse, best = {p1, p2, p3};
    }
  }
  return best;
}

void fiterrors(const std::vector<CurvePoint>& c, Fit& fit, bool mrdf) {
  const Backbone& b = fit.backbone;
  const double small = c.front().damping;
  fit.modulus_error = fit.damping_error = 0;
  for (const CurvePoint& p : c) {
    // GQ/H departs from the curve where the strength holds it: the fit is
    // judged where the curve's stress stays below the strength.
    const bool judged = b.kind != Backbonekind::gqh || p.modulus * p.strain * b.g0 < 0.999 * b.tmax;
    if (judged) fit.modulus_error = std::max(fit.modulus_error, std::fabs(modulusratio(b, p.strain) - p.modulus));
    const double f = mrdf ? reduction(fit.mrdf, b, p.strain) : 1.0;
    const double d = small + f * masingdamping(b, p.strain);
    fit.damping_error = std::max(fit.damping_error, std::fabs(d - p.damping));
  }
}

}  // namespace vantorik::detail::nl
