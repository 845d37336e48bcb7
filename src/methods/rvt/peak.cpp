#include "methods/rvt/peak.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "core/accuracy.h"

namespace vantorik::detail {

namespace {

// Six-point Gauss-Legendre nodes and weights on [-1, 1], positive half.
constexpr int gl_half = 3;
constexpr std::size_t gl_nodes = 2 * gl_half;
constexpr double gl_x[gl_half] = {0.2386191860831969, 0.6612093864662645, 0.9324695142031521};
constexpr double gl_w[gl_half] = {0.4679139345726910, 0.3607615730481386, 0.1713244923791704};

// The panels are half a unit wide: the peak distributions change over a few
// tenths, and their tails fall like a Gaussian. Two places need finer ones
// for 1e-9 of the integral: Vanmarcke's distribution near zero, which for a
// narrow band (delta near 0) leaves 1 like exp(-a/x), on a first panel split
// towards zero in halves; and the step of Cartwright and Longuet-Higgins'
// distribution, a tenth or two wide for many extrema, on quarter panels.
constexpr double panel = 0.5;
constexpr int first_splits = 4;  // [0, 1/32], [1/32, 1/16], ..., [1/4, 1/2]
constexpr double flat = 1e-13;
constexpr double many_crossings = 300;

// A node with the exponentials of x that the peak distributions share
// whatever the motion: stored once, they halve the work of a peak factor.
struct Node {
  double x;
  double half;    // exp(-x^2 / 2)
  double halfm1;  // 1 - exp(-x^2 / 2), exact near zero
  double full;    // exp(-x^2)
};

Node node(double x) { return {x, std::exp(-0.5 * x * x), -std::expm1(-0.5 * x * x), std::exp(-x * x)}; }

// The eight nodes of [a, b], in pairs about the middle.
void addnodes(std::vector<Node>& v, double a, double b) {
  const double mid = 0.5 * (a + b);
  const double hw = 0.5 * (b - a);
  for (int i = 0; i < gl_half; ++i) {
    v.push_back(node(mid - gl_x[i] * hw));
    v.push_back(node(mid + gl_x[i] * hw));
  }
}

// Sixty-four panels reach x = 32, beyond any peak factor's range; further
// panels are computed on the spot.
constexpr int stored_panels = 64;

struct Nodes {
  std::vector<Node> whole;  // 8 per panel
  std::vector<Node> halves; // 16 per panel: its two halves
  std::vector<Node> first;  // 8 per piece of the first panel, from zero up
  std::vector<Node> ends;   // the end of each panel
};

const Nodes& storednodes() {
  static const Nodes nodes = [] {
    Nodes n;
    for (int p = 0; p < stored_panels; ++p) {
      const double a = p * panel;
      addnodes(n.whole, a, a + panel);
      addnodes(n.halves, a, a + panel / 2);
      addnodes(n.halves, a + panel / 2, a + panel);
      n.ends.push_back(node(a + panel));
    }
    double top = panel / (1 << first_splits);
    addnodes(n.first, 0, top);
    for (int k = 0; k < first_splits; ++k, top *= 2) addnodes(n.first, top, 2 * top);
    return n;
  }();
  return nodes;
}

template <class G>
double rule(G g, const Node* n, double width) {
  double part = 0;
  for (int i = 0; i < gl_half; ++i) part += gl_w[i] * (g(n[2 * i]) + g(n[2 * i + 1]));
  return part * (width / 2);
}

// The tail of a peak distribution beyond a point x_t where it has fallen to a
// few hundredths falls like e^{-x^2/2} (Vanmarcke) or e^{-x^2}
// (Cartwright and Longuet-Higgins) times a slowly changing factor. With
// x^2 = x_t^2 + 2 tau (or + tau) the tail's integral is one of e^{-tau}
// times a smooth function of tau over [0, infinity): Gauss-Laguerre
// integrates it to the last digits with twenty nodes, where panels of
// Gauss-Legendre nodes need a hundred out to the distribution's 1e-16.
constexpr int laguerre_nodes = 12;
// The tail starts at the first panel end where the count of peaks expected
// above x (N e^{-x^2/2}, or N xi e^{-x^2}) is below this, and never before
// x = 2: nearer zero the substitution's square root comes too close to the
// nodes for the rule to hold its accuracy.
constexpr double tail_count = 0.03;
constexpr double tail_from = 2.0;

struct Laguerre {
  double tau[laguerre_nodes];
  double weight[laguerre_nodes];  // of e^{-tau} f(tau)
  double decay[laguerre_nodes];   // e^{-tau}
};

// The nodes are the roots of the Laguerre polynomial L_n, found by Newton's
// method from the usual asymptotic first guesses; the weight of root t is
// 1 / (t L_n'(t)^2).
const Laguerre& laguerre() {
  static const Laguerre rule = [] {
    Laguerre r{};
    constexpr int n = laguerre_nodes;
    // L_n(t) and L_{n-1}(t) by the three-term recurrence.
    auto evaluate = [](double t, double& ln, double& lnm1) {
      double a = 1, b = 0;
      for (int j = 0; j < n; ++j) {
        const double c = ((2 * j + 1 - t) * a - j * b) / (j + 1);
        b = a;
        a = c;
      }
      ln = a;
      lnm1 = b;
    };
    double t = 0;
    for (int i = 0; i < n; ++i) {
      if (i == 0) t = 3.0 / (1 + 2.4 * n);
      else if (i == 1) t += 15.0 / (1 + 2.5 * n);
      else t += ((1 + 2.55 * (i - 1)) / (1.9 * (i - 1))) * (t - r.tau[i - 2]);
      double ln = 0, lnm1 = 0;
      for (int it = 0; it < 100; ++it) {
        evaluate(t, ln, lnm1);
        const double slope = n * (ln - lnm1) / t;  // L_n'(t)
        const double next = t - ln / slope;
        const bool done = std::fabs(next - t) <= 1e-15 * next;
        t = next;
        if (done) break;
      }
      evaluate(t, ln, lnm1);
      const double slope = n * (ln - lnm1) / t;
      r.tau[i] = t;
      r.weight[i] = 1 / (t * slope * slope);
      r.decay[i] = std::exp(-t);
    }
    return r;
  }();
  return rule;
}

// The first panel end at or beyond x, and at least tail_from; NaN when x is
// not a number and infinity when it is infinite, which the caller refuses.
double tailstart(double x) { return std::max(tail_from, std::ceil(x / panel) * panel); }

// Integral of g, a distribution's complement (falling from 1 towards 0), over
// [0, xt], and the tail's integral from xt on. Leading panels where g is
// still 1 to the last bit count their width. Panels that reach within `near`
// of `step` are taken in halves; `graded` splits the first panel towards zero.
template <class G, class T>
double integrate(G g, T tail, double xt, double step, double near, bool graded) {
  if (!(xt < 1e4)) return std::nan("");
  const int panels = static_cast<int>(std::lround(xt / panel));
  const Nodes& stored = storednodes();
  std::vector<Node> spot;
  double sum = 0;
  bool one = true;
  for (int p = 0; p < panels; ++p) {
    const double a = p * panel;
    const double b = a + panel;
    if (one) {
      // g falls from 1: a leading panel whose end is within `flat` of 1 is
      // its width less half that, to a quarter of flat times the width. The
      // first panel of most responses is such, and its graded pieces were
      // a third of a factor's work.
      const double below = 1 - g(p < stored_panels ? stored.ends[static_cast<std::size_t>(p)] : node(b));
      if (below <= flat) {
        sum += panel * (1 - 0.5 * below);
        continue;
      }
    }
    one = false;
    if (p >= stored_panels) {
      spot.clear();
      addnodes(spot, a, b);
      sum += rule(g, spot.data(), panel);
    } else if (p == 0 && graded) {
      double width = panel / (1 << first_splits);
      sum += rule(g, stored.first.data(), width);
      for (int k = 0; k < first_splits; ++k, width *= 2) sum += rule(g, &stored.first[gl_nodes * (k + 1)], width);
    } else if (b > step - near && a < step + near) {
      const Node* h = &stored.halves[2 * gl_nodes * static_cast<std::size_t>(p)];
      sum += rule(g, h, panel / 2) + rule(g, h + gl_nodes, panel / 2);
    } else {
      sum += rule(g, &stored.whole[gl_nodes * static_cast<std::size_t>(p)], panel);
    }
  }
  return sum + tail(xt);
}

// The reference of a factor: the complement g integrated over [0, top] by
// adaptive Simpson's rule with Richardson's correction, each piece to its
// share of tol (absolute; the integrals are of order 1 to 5), and nothing
// beyond top, where g is below 1e-17. Slow; bench/reference's alone.
template <class G>
double adaptive(G g, double top, double tol) {
  struct Piece {
    double a, b, fa, fm, fb, whole, tol;
    int depth;
  };
  auto simpson = [](double a, double b, double fa, double fm, double fb) { return (b - a) / 6 * (fa + 4 * fm + fb); };
  double sum = 0;
  std::vector<Piece> todo;
  // Start from pieces a tenth wide, so that no feature hides between nodes.
  const int starts = std::max(1, static_cast<int>(std::ceil(top / 0.1)));
  for (int k = 0; k < starts; ++k) {
    const double a = top * k / starts, b = top * (k + 1) / starts, m = 0.5 * (a + b);
    const double fa = g(a), fm = g(m), fb = g(b);
    todo.push_back({a, b, fa, fm, fb, simpson(a, b, fa, fm, fb), tol / starts, 0});
  }
  while (!todo.empty()) {
    const Piece p = todo.back();
    todo.pop_back();
    const double m = 0.5 * (p.a + p.b);
    const double lm = 0.5 * (p.a + m), rm = 0.5 * (m + p.b);
    const double flm = g(lm), frm = g(rm);
    const double left = simpson(p.a, m, p.fa, flm, p.fm), right = simpson(m, p.b, p.fm, frm, p.fb);
    const double diff = left + right - p.whole;
    if (p.depth >= 40 || std::fabs(diff) <= 15 * p.tol) {
      sum += left + right + diff / 15;
      continue;
    }
    todo.push_back({p.a, m, p.fa, flm, p.fm, left, p.tol / 2, p.depth + 1});
    todo.push_back({m, p.b, p.fm, frm, p.fb, right, p.tol / 2, p.depth + 1});
  }
  return sum;
}

constexpr double exact_tol = 1e-13;

double vanmarckeexact(double nz, double delta) {
  const double c = std::sqrt(std::numbers::pi / 2) * std::pow(delta, 1.2);
  auto g = [&](double x) {
    const double halfm1 = -std::expm1(-0.5 * x * x);
    if (halfm1 == 0) return 1.0;
    // e^{-x^2/2} taken itself, not as 1 - halfm1: far out g is nz times it.
    const double half = std::exp(-0.5 * x * x);
    const double u = nz * half * -std::expm1(-c * x) / halfm1;
    return halfm1 < 0.5 ? 1 - halfm1 * std::exp(-u) : half - halfm1 * std::expm1(-u);
  };
  // nz e^{-x^2/2} below 1e-17 beyond top.
  return adaptive(g, std::sqrt(2 * (std::log(std::max(1.0, nz)) + 40)), exact_tol);
}

double clhexact(double ne, double xi) {
  auto g = [&](double x) { return -std::expm1(ne * std::log1p(-xi * std::exp(-x * x))); };
  return std::numbers::sqrt2 * adaptive(g, std::sqrt(std::log(std::max(1.0, ne * xi)) + 40), exact_tol);
}

// 1 - e^{-y} for y >= 0: by expm1 where it is small, by exp (a third of
// expm1's work) from a half on, where 1 - e^{-y} loses at most a bit.
inline double fromone(double y) { return y < 0.5 ? -std::expm1(-y) : 1 - std::exp(-y); }

// Vanmarcke's factor for nz zero crossings and bandwidth delta.
double vanmarckefactor(double nz, double delta) {
  if (accuracy.exact_peaks) return vanmarckeexact(nz, delta);
  const double c = std::sqrt(std::numbers::pi / 2) * std::pow(delta, 1.2);
  // 1 minus the distribution of the peak over rms: near zero the exponent
  // tends to minus infinity, which expm1 keeps exact.
  auto complement = [&](const Node& n) {
    if (n.halfm1 == 0) return 1.0;
    return 1 - n.halfm1 * std::exp(-nz * n.half * fromone(c * n.x) / n.halfm1);
  };
  // Beyond xt, with x^2 = xt^2 + 2 tau: dx = dtau / x and e^{-x^2/2} =
  // e^{-xt^2/2} e^{-tau}. The complement is taken as h + (1 - h)(1 - e^{-u}),
  // which keeps its digits as it falls.
  auto tail = [&](double xt) {
    const Laguerre& l = laguerre();
    const double top = std::exp(-0.5 * xt * xt);
    double sum = 0;
    for (int j = 0; j < laguerre_nodes; ++j) {
      const double x = std::sqrt(xt * xt + 2 * l.tau[j]);
      const double h = top * l.decay[j];
      const double hm1 = 1 - h;
      const double g = h - hm1 * std::expm1(-nz * h * fromone(c * x) / hm1);
      sum += l.weight[j] * (g / l.decay[j]) / x;
    }
    return sum;
  };
  const double xt = tailstart(std::sqrt(2 * std::log(std::max(1.0, nz / tail_count))));
  // For many crossings the distribution steps down, a few tenths wide, where
  // the crossings counted above x, nz e^{-x^2/2} (1 - e^{-c x}), fall to
  // one: the panels there are taken in halves.
  if (!(nz > many_crossings)) return integrate(complement, tail, xt, 0.0, 0.0, true);
  double step = std::sqrt(2 * std::log(nz));
  for (int k = 0; k < 2; ++k) step = std::sqrt(2 * std::log(std::max(1.0, nz * -std::expm1(-c * step))));
  return integrate(complement, tail, xt, step, 0.75, true);
}

// Cartwright and Longuet-Higgins' factor for ne extrema and bandwidth xi.
double clhfactor(double ne, double xi) {
  if (accuracy.exact_peaks) return clhexact(ne, xi);
  auto complement = [&](const Node& n) { return -std::expm1(ne * std::log1p(-xi * n.full)); };
  // Beyond xt, with x^2 = xt^2 + tau: dx = dtau / (2 x) and e^{-x^2} =
  // e^{-xt^2} e^{-tau}.
  auto tail = [&](double xt) {
    const Laguerre& l = laguerre();
    const double top = std::exp(-xt * xt);
    double sum = 0;
    for (int j = 0; j < laguerre_nodes; ++j) {
      const double x = std::sqrt(xt * xt + l.tau[j]);
      const double g = -std::expm1(ne * std::log1p(-xi * (top * l.decay[j])));
      sum += l.weight[j] * (g / l.decay[j]) / (2 * x);
    }
    return sum;
  };
  // The distribution steps down near sqrt(ln(ne xi)), more steeply the more
  // extrema there are.
  const double step = std::sqrt(std::log(std::max(1.0, ne * xi)));
  const double xt = tailstart(std::sqrt(std::log(std::max(1.0, ne * xi / tail_count))));
  return std::numbers::sqrt2 * integrate(complement, tail, xt, step, 0.75, false);
}

struct Counts {
  double n, band;          // cycles in the duration and bandwidth, as the factor takes them
  bool nfloor, bandlimit;  // held at their bounds, where the moments no longer move them
};

Counts vanmarckecounts(const Moments& m, double duration) {
  const double nz = (duration / std::numbers::pi) * std::sqrt(m.m2 / m.m0);
  const double d2 = 1 - (m.m1 * m.m1) / (m.m0 * m.m2);
  return {std::max(1.33, nz), std::sqrt(std::max(0.0, d2)), !(nz > 1.33), !(d2 > 0)};
}

Counts clhcounts(const Moments& m, double duration) {
  const double ne = (duration / std::numbers::pi) * std::sqrt(m.m4 / m.m2);
  const double xi = m.m2 / std::sqrt(m.m0 * m.m4);
  return {std::max(2.0, ne), std::min(1.0, xi), !(ne > 2), !(xi < 1)};
}

}  // namespace

double vanmarcke(const Moments& m, double duration) {
  const Counts c = vanmarckecounts(m, duration);
  return vanmarckefactor(c.n, c.band);
}

double clh(const Moments& m, double duration) {
  const Counts c = clhcounts(m, duration);
  return clhfactor(c.n, c.band);
}

double peakfactor(const Moments& m, double duration, PeakFactor kind) {
  return kind == PeakFactor::clh ? clh(m, duration) : vanmarcke(m, duration);
}

PeakSlope peakslope(const Moments& m, double duration, PeakFactor kind) {
  const bool v = kind != PeakFactor::clh;
  const Counts c = v ? vanmarckecounts(m, duration) : clhcounts(m, duration);
  auto factor = [&](double n, double band) { return v ? vanmarckefactor(n, band) : clhfactor(n, band); };
  PeakSlope s;
  s.factor = factor(c.n, c.band);
  // The factor's log against the logs of the cycle count and the bandwidth,
  // by one-sided differences: the fit needs their size, not their last digit.
  constexpr double h = 1e-4;
  const double dn = c.nfloor ? 0.0 : std::log(factor(c.n * (1 + h), c.band) / s.factor) / std::log1p(h);
  double db = 0;
  if (!c.bandlimit && c.band > 0) db = std::log(factor(c.n, c.band * (1 - h)) / s.factor) / std::log1p(-h);
  if (v) {
    // nz = (D/pi) sqrt(m2/m0); delta^2 = 1 - m1^2/(m0 m2).
    const double r = c.band > 0 ? (1 - c.band * c.band) / (2 * c.band * c.band) : 0.0;
    s.m0 = -0.5 * dn + r * db;
    s.m1 = -2 * r * db;
    s.m2 = 0.5 * dn + r * db;
  } else {
    // ne = (D/pi) sqrt(m4/m2); xi = m2 / sqrt(m0 m4).
    s.m0 = -0.5 * db;
    s.m2 = -0.5 * dn + db;
    s.m4 = 0.5 * dn - 0.5 * db;
  }
  return s;
}

double expectedpeak(const Moments& m, double duration, PeakFactor kind) {
  if (!(m.m0 > 0)) return m.m0 == 0 ? 0.0 : std::nan("");
  return peakfactor(m, duration, kind) * std::sqrt(m.m0 / duration);
}

const char* peakfactorname(PeakFactor kind) { return kind == PeakFactor::clh ? "clh" : "vanmarcke"; }

}  // namespace vantorik::detail

namespace vantorik {

using namespace detail;

double point_source_duration(double magnitude, double distance) {
  if (!std::isfinite(magnitude) || !std::isfinite(distance) || distance < 0)
    throw UsageError("point-source duration: magnitude must be a number and distance a number >= 0");
  // Seismic moment in dyne cm, stress drop 100 bar.
  const double moment = std::pow(10.0, 1.5 * (magnitude + 10.7));
  const double fc = 4.9e6 * 3.5 * std::cbrt(100 / moment);
  return 1 / fc + 0.05 * distance;
}

}  // namespace vantorik
