// The hysteretic soil of one sublayer: its backbone (MKZ or GQ/H), the
// extended Masing rules with their memory of reversals, the MRDF reduction
// of the loops, and the fits of all of them to a layer's curves.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "vantorik/vantorik.h"

namespace vantorik::detail::nl {

enum class Backbonekind { linear, mkz, gqh };

struct Backbone {
  Backbonekind kind = Backbonekind::linear;
  double g0 = 0;  // small-strain modulus
  // MKZ (Matasovic and Vucetic 1993): tau = g0 g / (1 + beta (|g| / gr)^s).
  double gr = 1, beta = 1, s = 1;
  // GQ/H (Groholski et al. 2016): tau / tmax = 2x / (1 + x + sqrt((1+x)^2 - 4 theta x)),
  // x = |g| / (tmax / g0), theta = t1 + t2 t4 x^t5 / (t3^t5 + t4 x^t5), t4 = 1.
  double tmax = 0, t1 = 0, t2 = 0, t3 = 1, t5 = 1;
};

// The stress at a strain (odd in it), and the tangent d tau / d strain
// (even) where tangent is given.
double backbone(const Backbone& b, double strain, double* tangent);
double backbonestress(const Backbone& b, double strain);   // odd in the strain
double backbonetangent(const Backbone& b, double strain);  // d tau / d strain, even
double modulusratio(const Backbone& b, double strain);     // secant G/G0 (1 at 0)
// The strain at which G/G0 = 0.5 (bisection); for a linear layer, infinity.
double referencestrain(const Backbone& b);
// The damping of a Masing loop of amplitude strain on the backbone,
// (2/pi) (2 W / (tau gamma) - 1) with W the backbone's area to the strain.
double masingdamping(const Backbone& b, double strain);

// MRDF (Phillips and Hashash 2009): the Masing loop's damping times
// F = p1 - p2 (1 - G(gm)/G0)^p3 at the largest strain gm, F kept in [0, 1].
struct Mrdf {
  double p1 = 1, p2 = 0, p3 = 1;
};
double reduction(const Mrdf& f, const Backbone& b, double maxstrain);

struct Material {
  Backbone backbone;
  Mrdf mrdf;
  double tiny = 0;  // a reversal this close to the branch's own is a loop too small to keep
};

struct Reversal {
  double strain = 0, stress = 0;
};

// The state of one sublayer, committed at the end of each step. On the
// backbone the stack is empty; otherwise its top is the origin of the
// branch followed, the entry below it the point where that branch rejoins
// the one before (the loop closes), the bottom entry a point of the backbone.
struct Element {
  double strain = 0, stress = 0;
  int direction = 0;     // +1, -1; 0 before the first movement
  double maxstrain = 0;  // the largest |strain| on the backbone
  double factor = 1;     // MRDF's F at maxstrain
  double secant = 0;     // backbone stress over strain at maxstrain (g0 before any)
  std::vector<Reversal> stack;
};

// The stack holds at most this many reversals; beyond it the innermost loop
// is forgotten (a loop that small moves its stress by next to nothing).
inline constexpr std::size_t max_reversals = 4096;

// The stress at a trial strain from the committed state, without changing
// it; commit() makes it the state. The tangent only when asked for.
struct Trial {
  double strain = 0, stress = 0, tangent = 0;
  int direction = 0;
  std::size_t kept = 0;  // the committed reversals kept
  bool pushed = false;   // the committed point becomes a reversal
};
Element element(const Material& m);
Trial trial(const Element& e, const Material& m, double strain, bool tangent = true);
void commit(Element& e, const Material& m, const Trial& t);

// The two branches a trial from the committed state follows, strain rising
// (up) or falling (down), unless it closes a loop: trial() on them without
// its search of the stack, for the many trials of a step from one committed
// state. prepare() after each commit; quickstress() and quickcommitted()
// give trial()'s numbers bit for bit, or 0 where the stack must be searched.
struct Quickbranch {
  double strain = 0, stress = 0;  // its origin
  double closes = 0;              // the strain where it meets the branch before
  std::size_t len = 0;            // the stack's length on it; 0 on the backbone
};
struct Quick {
  Quickbranch up, down;
};
Quick prepare(const Element& e, const Material& m);

// The branch that reverses the committed direction: on len entries of the
// stack, the committed point the entry n.
inline void reversebranch(const Element& e, const Material& m, Quickbranch& br) {
  const std::size_t n = e.stack.size();
  const Reversal* stack = e.stack.data();
  const bool closing = n > 0 && (std::fabs(e.strain - stack[n - 1].strain) <= m.tiny || n >= max_reversals);
  const std::size_t len = closing ? n - 1 : n + 1;
  br.len = len;
  if (len == 0) return;
  const bool here = len - 1 == n;
  br.strain = here ? e.strain : stack[len - 1].strain;
  br.stress = here ? e.stress : stack[len - 1].stress;
  br.closes = len == 1 ? -br.strain : stack[len - 2].strain;
}

// The backbone at x with its slope, MKZ's inline.
inline double quickbackbone(const Backbone& b, double x, double& slope) {
  if (b.kind != Backbonekind::mkz) return backbone(b, x, &slope);
  const double r = std::fabs(x) / b.gr;
  const double z = b.beta * (b.s == 1 ? r : std::pow(r, b.s));
  slope = b.g0 * (1 + (1 - b.s) * z) / ((1 + z) * (1 + z));
  return b.g0 * x / (1 + z);
}

// The stress and tangent at strain g on the branch the trial follows: its
// direction, +1 or -1; 2 on a linear layer (trial()'s g0 g and g0); 0
// (nothing set) where trial() is needed: no movement, or a loop that closes.
inline constexpr int quicklinear = 2;
inline int quickstress(const Element& e, const Quick& q, const Material& m, double g, double& stress,
                       double& tangent) {
  const Backbone& b = m.backbone;
  if (b.kind == Backbonekind::linear) {
    stress = b.g0 * g;
    tangent = b.g0;
    return quicklinear;
  }
  const double d = g - e.strain;
  if (d == 0) return 0;
  const int dir = d > 0 ? 1 : -1;
  const Quickbranch& br = dir > 0 ? q.up : q.down;
  if (br.len == 0) {
    stress = quickbackbone(b, g, tangent);
    return dir;
  }
  if (dir > 0 ? g >= br.closes : g <= br.closes) return 0;  // (g - closes) dir >= 0
  // The Masing branch from the origin, scaled by MRDF's factor toward the
  // secant through the loop's tips, as branch() makes it.
  const double dd = g - br.strain, f = e.factor;
  double slope = 0;
  const double masing = 2 * quickbackbone(b, dd / 2, slope);
  tangent = f * slope + (1 - f) * e.secant;
  stress = br.stress + f * masing + (1 - f) * e.secant * dd;
  return dir;
}

// commit() and prepare() of the trial quickstress() made, the branch
// followed on: the stack and the branch ahead stay, the one back starts at
// the new point. Elsewhere (a reversal, a new largest strain on the
// backbone) commit() and prepare() themselves.
inline Trial quickcommitted(const Element& e, const Quick& q, int dir, double g, double stress);
inline void quickcommit(Element& e, Quick& q, const Material& m, int dir, double g, double stress) {
  if (dir == quicklinear) {  // commit() of a linear layer: no memory, no direction
    e.strain = g;
    e.stress = stress;
    return;
  }
  const Quickbranch& ahead = dir > 0 ? q.up : q.down;
  if (dir == e.direction && ahead.len == e.stack.size() && !(e.stack.empty() && std::fabs(g) > e.maxstrain)) {
    e.strain = g;
    e.stress = stress;
    reversebranch(e, m, dir > 0 ? q.down : q.up);
    return;
  }
  commit(e, m, quickcommitted(e, q, dir, g, stress));
  q = prepare(e, m);
}

// The trial quickstress() made, for commit().
inline Trial quickcommitted(const Element& e, const Quick& q, int dir, double g, double stress) {
  const Quickbranch& br = dir > 0 ? q.up : q.down;
  Trial t;
  t.strain = g;
  t.stress = stress;
  t.direction = dir;
  const std::size_t n = e.stack.size();
  t.kept = std::min(br.len, n);
  t.pushed = br.len == n + 1;
  return t;
}

// Fits to a layer's curve (points of increasing strain, checked).
struct Fit {
  Backbone backbone;
  Mrdf mrdf;
  double modulus_error = 0;  // largest |G/G0 - curve|
  double damping_error = 0;  // largest |small damping + loop damping - curve|
};
// MKZ: gr and s (0.3 .. 1), beta = 1, least squares on G/G0.
Backbone fitmkz(const std::vector<CurvePoint>& curve, double g0);
// GQ/H with the strength tmax: theta fitted where the curve's stress stays
// below the strength, least squares on G/G0.
Backbone fitgqh(const std::vector<CurvePoint>& curve, double g0, double tmax);
// MRDF on the damping above the small damping (the curve's first value).
Mrdf fitmrdf(const std::vector<CurvePoint>& curve, const Backbone& b);
// The errors of a backbone and unloading rule on the curve.
void fiterrors(const std::vector<CurvePoint>& curve, Fit& fit, bool mrdf);

}  // namespace vantorik::detail::nl
