#include "methods/nonlinear/integrate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/lanes.h"
#include "vantorik/vantorik.h"

namespace vantorik::detail::nl {

namespace {

// Equilibrium iterations on Newton's tangent before the small-strain one
// takes over: near a reversal the tangent jumps between the two branches
// and Newton's steps can swing across it, where the small-strain tangent,
// the stiffest, contracts at every strain.
constexpr int newton_iterations = 12;

// The damping force C v over the unknowns: C symmetric, stored with rows
// padded to a multiple of four, so that row i, lanes i .. i + 3 of column
// j, sums c_ij v_j in the order j = 0, 1, ... of the one-at-a-time sum:
// the same bits whether the lanes are two or four wide.
template <class V>
inline void dampinglanes(const double* c, std::size_t padded, std::size_t n, const double* v, double* out) {
  constexpr std::size_t w = sizeof(V) / sizeof(double);
  std::size_t i = 0;
  for (; i + 4 * w <= padded; i += 4 * w) {
    V s0 = {}, s1 = {}, s2 = {}, s3 = {};
    for (std::size_t j = 0; j < n; ++j) {
      const double* col = c + j * padded + i;
      V c0, c1, c2, c3;
      std::memcpy(&c0, col, sizeof(V));
      std::memcpy(&c1, col + w, sizeof(V));
      std::memcpy(&c2, col + 2 * w, sizeof(V));
      std::memcpy(&c3, col + 3 * w, sizeof(V));
      const double x = v[j];
      s0 += c0 * x, s1 += c1 * x, s2 += c2 * x, s3 += c3 * x;
    }
    std::memcpy(out + i, &s0, sizeof(V));
    std::memcpy(out + i + w, &s1, sizeof(V));
    std::memcpy(out + i + 2 * w, &s2, sizeof(V));
    std::memcpy(out + i + 3 * w, &s3, sizeof(V));
  }
  for (; i < padded; i += w) {
    V s0 = {};
    for (std::size_t j = 0; j < n; ++j) {
      V c0;
      std::memcpy(&c0, c + j * padded + i, sizeof(V));
      s0 += c0 * v[j];
    }
    std::memcpy(out + i, &s0, sizeof(V));
  }
}
void dampingnarrow(const double* c, std::size_t padded, std::size_t n, const double* v, double* out) {
  dampinglanes<twolanes>(c, padded, n, v, out);
}
#ifdef VANTORIK_FOUR_LANES
__attribute__((target("avx"))) void dampingwide(const double* c, std::size_t padded, std::size_t n, const double* v,
                                                double* out) {
  dampinglanes<fourlanes>(c, padded, n, v, out);
}
#else
void dampingwide(const double* c, std::size_t padded, std::size_t n, const double* v, double* out) {
  dampingnarrow(c, padded, n, v, out);
}
#endif

// Two values a vector (SSE2 on x86-64) for the elementwise loops of a
// step: the same operations lane by lane as one at a time, so the same bits.
inline twolanes load(const double* p) {
  twolanes x;
  std::memcpy(&x, p, sizeof x);
  return x;
}
inline void store(double* p, twolanes x) { std::memcpy(p, &x, sizeof x); }

struct Stepper {
  const Setup& s;
  const Mesh& m;
  std::size_t n;        // unknowns
  std::size_t ne;       // sublayers
  std::size_t padded;   // n rounded up to four
  std::size_t room;     // the length of a vector of the unknowns: padded and one more lane pair
  double dashpot = 0;   // rho_b V_b on the last unknown of an elastic base
  double fref = 1;      // the input's largest inertia force
  bool wide = false;
  // Vectors of the unknowns have room entries, zero past the last unknown
  // (the top of a rigid base, held still, is the entry n).
  std::vector<double> u, v, a;          // committed, relative to the record (the top of a rigid base, or the outcrop)
  std::vector<Element> el;
  std::vector<Quick> quick;             // the branches from each committed state
  // Arrays of the sublayers have room entries, zero past the last sublayer.
  std::vector<double> perstrain;        // 1 / the reference strain of each sublayer (0 where linear)
  std::vector<double> c;                // the damping matrix, rows padded
  std::vector<double> far;              // the same without its band (diagonal and first off-diagonals)
  std::vector<double> mass, invh, g0h;  // the lumped masses (zero past n), 1 / h and g0 / h of each sublayer
  std::vector<double> dash, live;       // the dashpot on the unknowns (the last alone); 1 on the unknowns, 0 past
  // The step matrix's part without the stiffness, tridiagonal (the damping
  // by its band), for each halving level's step: diagonal, off-diagonal.
  struct Band {
    double dt = 0;
    std::vector<double> diag, off;
  };
  std::vector<Band> bands;
  // Work of one step.
  std::vector<double> ut, vt, at, r, cv, diag, off, pivot, multiplier, dx, w, y, sg, kt;
  std::vector<double> cvc, cac;         // C v and C a of the committed state
  bool fresh = true;                    // cvc and cac to be taken afresh
  std::size_t middle = 0;               // the row where the eliminations from the two ends meet
  double meet = 0;
  std::vector<Trial> trials;            // the sublayers' trials where quickstress() left them to trial()
  std::vector<double> gs, tg;           // the sublayers' trial strains and tangents (their stresses in sg)
  std::vector<int> code;                // quickstress()'s direction (or quicklinear), or 0
  Histories& out;
  double time = 0;

  Stepper(const Setup& setup, Histories& h)
      : s(setup), m(*setup.mesh), n(static_cast<std::size_t>(unknowns(*setup.mesh, setup.rigid))),
        ne(static_cast<std::size_t>(setup.mesh->elements)), padded((n + 3) / 4 * 4), room(padded + 4), out(h) {
    if (!s.rigid) dashpot = m.base_rho * m.base_v;
    double peak = 0, heaviest = 0;
    for (double x : s.input) peak = std::max(peak, std::fabs(x));
    for (std::size_t i = 0; i < n; ++i) heaviest = std::max(heaviest, m.mass[i]);
    fref = peak * heaviest > 0 ? peak * heaviest : 1;
    wide = fourlanes_here();
    u.assign(room, 0.0);
    v = a = ut = vt = at = r = cv = diag = off = pivot = multiplier = dx = w = y = mass = cvc = cac = u;
    kt.assign(room + 1, 0.0);
    sg.assign(room + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) mass[i] = m.mass[i];
    dash = live = u;
    dash[n - 1] = dashpot;
    for (std::size_t i = 0; i < n; ++i) live[i] = 1;
    c.assign(n * padded, 0.0);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j) c[j * padded + i] = s.damping[i * n + j];
    far = c;
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = i > 0 ? i - 1 : 0; j < n && j <= i + 1; ++j) far[j * padded + i] = 0;
    for (std::size_t e = 0; e < ne; ++e) {
      el.push_back(element(s.material[e]));
      quick.push_back(prepare(el.back(), s.material[e]));
      const double ref = referencestrain(s.material[e].backbone);
      perstrain.push_back(ref < 1e300 ? 1 / ref : 0.0);
      invh.push_back(1 / m.h[e]);
      g0h.push_back(m.g0[e] / m.h[e]);
    }
    middle = n / 2;
    bands.resize(static_cast<std::size_t>(std::max(s.max_halvings, 0)) + 1);
    trials.resize(ne);
    perstrain.resize(room), invh.resize(room), g0h.resize(room);
    gs.assign(room, 0.0), tg.assign(room, 0.0), code.assign(ne, 0);
    out.element_strain.assign(ne, 0.0);
    out.element_stress.assign(ne, 0.0);
  }

  const Band& band(int level, double dt) {
    Band& b = bands[static_cast<std::size_t>(level)];
    if (b.dt == dt) return b;
    b.dt = dt;
    b.diag.assign(room, 0.0), b.off.assign(room, 0.0);
    const double inertia = 4 / (dt * dt), damp = 2 / dt;
    for (std::size_t i = 0; i < n; ++i) {
      b.diag[i] = inertia * m.mass[i] + damp * s.damping[i * n + i];
      if (i + 1 < n) b.off[i] = damp * s.damping[i * n + i + 1];
    }
    b.diag[n - 1] += damp * dashpot;
    return b;
  }

  // The correction of ut from the residual r: the step's matrix
  // 4/dt^2 M + 2/dt C + K_t with the damping taken by its band alone, so
  // tridiagonal and solved in O(n) (the Thomas algorithm). The residual
  // keeps the whole C: the equilibrium reached is the same, the band only
  // sets the path to it, which contracts by about the damping ratio times
  // omega dt a step where C's far entries are left out. K_t from the
  // trials' tangents, or the small-strain one. Gives false where a pivot is
  // not positive.
  // x = T^-1 rhs on the factors factor() made: eliminated from both ends
  // at once, rows 0 .. half - 1 downward and n - 1 .. half upward, the two
  // chains independent (each step of a chain waits on the one before, so
  // two side by side take half the time of one), met at rows half - 1 and
  // half, then substituted back outward.
  void tridiagonalsolve(const std::vector<double>& rhs, std::vector<double>& x) const {
    if (n < 4) {
      x[0] = rhs[0];
      for (std::size_t i = 1; i < n; ++i) x[i] = rhs[i] - multiplier[i] * x[i - 1];
      x[n - 1] *= pivot[n - 1];
      for (std::size_t i = n - 1; i-- > 0;) x[i] = (x[i] - off[i] * x[i + 1]) * pivot[i];
      return;
    }
    const std::size_t h = middle, last = n - 1;
    // Each chain's last value carried in a register, not read back.
    double top = rhs[0], bottom = rhs[last];
    x[0] = top;
    x[last] = bottom;
    for (std::size_t k = 1; k < h; ++k) {
      top = rhs[k] - multiplier[k] * top;
      x[k] = top;
      const std::size_t j = last - k;
      bottom = rhs[j] - multiplier[j] * bottom;
      x[j] = bottom;
    }
    for (std::size_t j = last - h; j >= h; --j) {
      bottom = rhs[j] - multiplier[j] * bottom;
      x[j] = bottom;
    }
    // Rows half - 1 (p x + o x' = y) and half (o x + q x' = z).
    const double o = off[h - 1];
    bottom = (bottom - o * top * pivot[h - 1]) * meet;
    top = (top - o * bottom) * pivot[h - 1];
    x[h] = bottom;
    x[h - 1] = top;
    for (std::size_t k = 1; k < h; ++k) {
      const std::size_t i = h - 1 - k;
      top = (x[i] - off[i] * top) * pivot[i];
      x[i] = top;
      const std::size_t j = h + k;
      bottom = (x[j] - off[j - 1] * bottom) * pivot[j];
      x[j] = bottom;
    }
    for (std::size_t j = h + h; j <= last; ++j) {
      bottom = (x[j] - off[j - 1] * bottom) * pivot[j];
      x[j] = bottom;
    }
  }

  // The factors of the tridiagonal diag, off: from the top, rows below the
  // half, pivot[i] = 1 / p_i and multiplier[i] = off[i - 1] / p_{i - 1}; from
  // the bottom, rows from the half on, pivot[j] = 1 / q_j and multiplier[j]
  // = off[j] / q_{j + 1}; meet, 1 / the last pivot of row half where the
  // two meet. False where a pivot is not positive.
  bool factor() {
    if (n < 4) {
      if (!(diag[0] > 0)) return false;
      pivot[0] = 1 / diag[0];
      for (std::size_t i = 1; i < n; ++i) {
        const double l = off[i - 1] * pivot[i - 1];
        const double p = diag[i] - l * off[i - 1];
        if (!(p > 0)) return false;
        pivot[i] = 1 / p;
        multiplier[i] = l;
      }
      return true;
    }
    const std::size_t h = middle, last = n - 1;
    if (!(diag[0] > 0) || !(diag[last] > 0)) return false;
    // Each chain's last reciprocal pivot carried in a register.
    double top = 1 / diag[0], bottom = 1 / diag[last], qh = diag[last];
    pivot[0] = top;
    pivot[last] = bottom;
    bool positive = true;
    auto up = [&](std::size_t j) {
      const double l = off[j] * bottom;
      const double q = diag[j] - l * off[j];
      positive = positive && q > 0;
      bottom = 1 / q;
      pivot[j] = bottom;
      multiplier[j] = l;
      qh = q;
    };
    for (std::size_t k = 1; k < h; ++k) {
      const double l = off[k - 1] * top;
      const double p = diag[k] - l * off[k - 1];
      positive = positive && p > 0;
      top = 1 / p;
      pivot[k] = top;
      multiplier[k] = l;
      up(last - k);
    }
    for (std::size_t j = last - h; j >= h; --j) up(j);
    // Row half's pivot (qh, the bottom chain's last) once row half - 1 is
    // eliminated into it.
    const double o = off[h - 1];
    const double q = qh - o * o * top;
    if (!positive || !(q > 0)) return false;
    meet = 1 / q;
    return true;
  }

  bool correct(const Band& b, bool small) {
    // Sublayer e joins unknowns e and e + 1 (on a rigid base the last one's
    // lower end is the entry n, outside the matrix); kt is shifted by one,
    // zero above the surface and past the last sublayer.
    if (small)
      for (std::size_t e = 0; e < ne; e += 2) store(&kt[e + 1], load(&g0h[e]));
    else
      for (std::size_t e = 0; e < ne; e += 2) {
        const twolanes t = load(&tg[e]), zero = {0, 0};
        store(&kt[e + 1], (t < zero ? zero : t) * load(&invh[e]));
      }
    for (std::size_t i = 0; i < padded; i += 2) {
      const twolanes below = load(&kt[i + 1]);
      store(&diag[i], load(&b.diag[i]) + load(&kt[i]) + below);
      store(&off[i], load(&b.off[i]) - below);
    }
    if (!factor()) return false;
    tridiagonalsolve(r, dx);
    // The damping beyond the band, once: dx + T^-1 (r - (T + D) dx) with D
    // the far part of 2/dt C, whose residual is D T^-1 D dx, second order in
    // the damping's small share of the step's matrix (T^-1 D about the
    // damping ratio times omega dt). The iterations then converge as on
    // the whole matrix, at the price of one more product and solve.
    // The solve is linear: the factor -2/dt taken after it, in the one
    // pass that moves ut and makes its accelerations and velocities (as
    // attempt() makes them at the start).
    if (wide)
      dampingwide(far.data(), padded, n, dx.data(), w.data());
    else
      dampingnarrow(far.data(), padded, n, dx.data(), w.data());
    tridiagonalsolve(w, y);
    const double dt = b.dt, damp = -2 / dt, inertia = 4 / (dt * dt), fromv = 4 / dt, half = dt / 2;
    for (std::size_t i = 0; i < padded; i += 2) {
      const twolanes uti = load(&ut[i]) + (load(&dx[i]) + damp * load(&y[i]));
      store(&ut[i], uti);
      const twolanes ai = load(&a[i]), vi = load(&v[i]);
      const twolanes ati = inertia * (uti - load(&u[i])) - fromv * vi - ai;
      store(&at[i], ati);
      store(&vt[i], vi + half * (ai + ati));
    }
    return true;
  }

  // One trial step of dt to the input ag1; the trial state in ut, vt, at,
  // trials. Gives the residual reached and the iterations taken.
  struct Outcome {
    bool converged = false;
    int iterations = 0;
    double residual = 0, strainratio = 0;
  };
  Outcome attempt(int level, double dt, double ag1) {
    Outcome o;
    const Band& b = band(level, dt);
    // Constant acceleration to start. (The acceleration extrapolated from
    // the last step's change starts nearer, a tenth fewer iterations, but
    // on long steps over stiff sublayers it sets Newton's steps swinging
    // about a reversal.)
    const double quarter = dt * dt / 4, inertia = 4 / (dt * dt), fromv = 4 / dt, half = dt / 2;
    if (fresh) {
      damping(v, cvc);
      damping(a, cac);
      fresh = false;
    }
    for (int it = 1; it <= s.max_iterations; ++it) {
      o.iterations = it;
      // The damping force: at the start, where vt = v + dt a, from the
      // committed state's C v and C a, in the pass that makes the start;
      // after a correction, the product.
      if (it == 1) {
        for (std::size_t i = 0; i < padded; i += 2) {
          const twolanes ui = load(&u[i]), vi = load(&v[i]), ai = load(&a[i]);
          const twolanes uti = ui + dt * vi + quarter * (2 * ai);
          store(&ut[i], uti);
          const twolanes ati = inertia * (uti - ui) - fromv * vi - ai;
          store(&at[i], ati);
          store(&vt[i], vi + half * (ai + ati));
          store(&cv[i], load(&cvc[i]) + dt * load(&cac[i]));
        }
      } else {
        damping(vt, cv);  // at and vt made by correct()
      }
      // sg: the sublayers' stresses, shifted by one, zero above the surface
      // and below the last sublayer.
      {
        // The arrays' addresses held for the loop.
        const double* x = ut.data();
        const double* ih = invh.data();
        const Element* state = el.data();
        const Quick* branches = quick.data();
        const Material* soil = s.material.data();
        double *strain = gs.data(), *stress = sg.data() + 1, *tangent = tg.data();
        int* dir = code.data();
        for (std::size_t e = 0; e < ne; ++e) {
          const double g = (x[e + 1] - x[e]) * ih[e];
          strain[e] = g;
          double sigma = 0, t = 0;
          const int d = quickstress(state[e], branches[e], soil[e], g, sigma, t);
          if (d == 0) {
            trials[e] = trial(state[e], soil[e], g, true);
            sigma = trials[e].stress;
            t = trials[e].tangent;
          }
          dir[e] = d;
          stress[e] = sigma;
          tangent[e] = t;
        }
      }
      // The residual and its largest |r|, or not a number where any is;
      // the dashpot on the last unknown, zero past the unknowns (where a
      // rigid base's top is stressed).
      twolanes top = {0, 0}, odd = {0, 0};
      for (std::size_t i = 0; i < padded; i += 2) {
        const twolanes mi = load(&mass[i]);
        const twolanes x = (-mi * ag1 - mi * load(&at[i]) - load(&cv[i]) - (load(&sg[i]) - load(&sg[i + 1])) -
                         load(&dash[i]) * load(&vt[i])) *
                        load(&live[i]);
        store(&r[i], x);
        const twolanes ax = x < 0 ? -x : x;
        top = ax > top ? ax : top;
        odd = x != x ? ax : odd;
      }
      const double largest = odd[0] != odd[0] || odd[1] != odd[1] ? odd[0] + odd[1] : std::max(top[0], top[1]);
      o.residual = largest / fref;
      if (!(o.residual == o.residual)) break;  // not a number: no iteration will mend it
      if (o.residual <= s.tolerance) {
        o.converged = true;
        break;
      }
      if (it == s.max_iterations) break;
      if (!correct(b, it > newton_iterations) && !correct(b, true))
        throw Error(exit_nonfinite, "nonlinear: the step's matrix is not positive definite");
    }
    for (std::size_t e = 0; e < ne; ++e)
      o.strainratio = std::max(o.strainratio, std::fabs(gs[e] - el[e].strain) * perstrain[e]);
    return o;
  }

  void damping(const std::vector<double>& x, std::vector<double>& force) const {
    if (wide)
      dampingwide(c.data(), padded, n, x.data(), force.data());
    else
      dampingnarrow(c.data(), padded, n, x.data(), force.data());
  }

  void accept(const Outcome& o, double dt) {
    if (!std::isfinite(o.residual)) {
      char why[200];
      std::snprintf(why, sizeof why,
                    "nonlinear: the step at t = %.6g s diverged (its residual is not a number) after %d halvings",
                    time, s.max_halvings);
      throw Error(exit_nonfinite, why);
    }
    // C v and C a of the new state: C vt, the last product, and, from at =
    // 2/dt (vt - v) - a, 2/dt (C vt - C v) - C a; taken afresh every few
    // hundred steps, so that no rounding gathers.
    for (std::size_t i = 0; i < padded; i += 2) {
      const twolanes cvi = load(&cv[i]);
      store(&cac[i], 2 / dt * (cvi - load(&cvc[i])) - load(&cac[i]));
      store(&cvc[i], cvi);
    }
    u.swap(ut), v.swap(vt), a.swap(at);
    {
      // The arrays' addresses held for the loop.
      Element* state = el.data();
      Quick* branches = quick.data();
      const Material* soil = s.material.data();
      const int* dir = code.data();
      const double *strain = gs.data(), *stress = sg.data() + 1;
      double *peakstrain = out.element_strain.data(), *peakstress = out.element_stress.data();
      for (std::size_t e = 0; e < ne; ++e) {
        if (dir[e]) {
          quickcommit(state[e], branches[e], soil[e], dir[e], strain[e], stress[e]);
        } else {
          commit(state[e], soil[e], trials[e]);
          branches[e] = prepare(state[e], soil[e]);
        }
        // The committed strains and stresses are the trials'.
        peakstrain[e] = std::max(peakstrain[e], std::fabs(strain[e]));
        peakstress[e] = std::max(peakstress[e], std::fabs(stress[e]));
      }
    }
    ++out.steps;
    if (out.steps % 256 == 0) fresh = true;
    // A few hundred steps are a millisecond or so of work on a small column.
    if (out.steps % 256 == 0) interruption_point();
    out.max_iterations = std::max(out.max_iterations, o.iterations);
    out.iterations += o.iterations;
    if (!o.converged) ++out.unconverged;
    if (o.residual > out.max_residual) {
      out.max_residual = o.residual;
      out.worst_time = time;
    }
  }

  // From the committed state over dt to the input ag1 (ag0 at the start):
  // the step taken whole, or halved where it does not converge or a strain
  // moves by more than strain_step reference strains.
  void advance(int level, double dt, double ag0, double ag1) {
    const Outcome o = attempt(level, dt, ag1);
    const bool fine = o.converged && o.strainratio <= s.strain_step;
    if (!fine && level < s.max_halvings) {
      const double mid = (ag0 + ag1) / 2;
      out.substeps += 1;
      advance(level + 1, dt / 2, ag0, mid);
      advance(level + 1, dt / 2, mid, ag1);
      return;
    }
    time += dt;
    accept(o, dt);
  }
};

}  // namespace

Histories integrate(const Setup& s) {
  Histories h;
  Stepper st(s, h);
  const std::size_t n = st.n;
  const std::size_t samples = s.input.size();
  const std::size_t points = s.points.size();
  h.aabs.assign(points, 0.0), h.vrel.assign(points, 0.0), h.drel.assign(points, 0.0);
  h.strain.assign(points, 0.0), h.stress.assign(points, 0.0);
  h.loop_strain.assign(s.loops.size(), {});
  h.loop_stress.assign(s.loops.size(), {});
  auto sample = [&](std::size_t i) {
    const double ag = s.input[i];
    const double base_a = s.rigid ? 0.0 : st.a[n - 1];
    h.surface.push_back(st.a[0] + ag);
    h.basetop.push_back(base_a + ag);
    const double base_u = s.rigid ? 0.0 : st.u[n - 1], base_v = s.rigid ? 0.0 : st.v[n - 1];
    auto node = [&](const std::vector<double>& x, std::size_t j) { return j < n ? x[j] : 0.0; };
    for (std::size_t p = 0; p < points; ++p) {
      const std::size_t e = static_cast<std::size_t>(s.points[p]);
      const double w = s.weight[p];
      const double acc = (1 - w) * node(st.a, e) + w * node(st.a, e + 1) + ag;
      const double vel = (1 - w) * node(st.v, e) + w * node(st.v, e + 1) - base_v;
      const double dis = (1 - w) * node(st.u, e) + w * node(st.u, e + 1) - base_u;
      h.aabs[p] = std::max(h.aabs[p], std::fabs(acc));
      h.vrel[p] = std::max(h.vrel[p], std::fabs(vel));
      h.drel[p] = std::max(h.drel[p], std::fabs(dis));
      const Element& up = st.el[static_cast<std::size_t>(s.upper[p])];
      const Element& down = st.el[static_cast<std::size_t>(s.lower[p])];
      const double b = s.between[p];
      h.strain[p] = std::max(h.strain[p], std::fabs((1 - b) * up.strain + b * down.strain));
      h.stress[p] = std::max(h.stress[p], std::fabs((1 - b) * up.stress + b * down.stress));
    }
    if (i < s.loop_samples)
      for (std::size_t l = 0; l < s.loops.size(); ++l) {
        const Element& e = st.el[static_cast<std::size_t>(s.loops[l])];
        h.loop_strain[l].push_back(e.strain);
        h.loop_stress[l].push_back(e.stress);
      }
  };
  if (samples == 0) return h;
  // At rest at the start: the first value's inertia alone.
  for (std::size_t j = 0; j < n; ++j) st.a[j] = -s.input[0];
  sample(0);
  const double dt = s.dt / s.divisions;
  // The peaks of the samples before the last window, kept as the tail goes on.
  std::size_t seen = 0;
  double surface = 0, basetop = 0;
  for (std::size_t i = 1; i < samples; ++i) {
    const double a0 = s.input[i - 1], a1 = s.input[i];
    for (int k = 0; k < s.divisions; ++k) {
      const double from = a0 + (a1 - a0) * k / s.divisions;
      const double to = k + 1 == s.divisions ? a1 : a0 + (a1 - a0) * (k + 1) / s.divisions;
      st.advance(0, dt, from, to);
    }
    sample(i);
    // Past the record the column rings down; once a whole window of it has
    // stayed below the thousandth of the peak motions the rest of the tail
    // can move no peak or spectral ordinate by more, and is not stepped.
    if (i >= s.record_samples) {
      const std::size_t w = i - s.record_samples;
      if (w > 0 && w % s.quiet_samples == 0) {
        const std::size_t from = i + 1 - std::min(i + 1, s.quiet_samples);
        for (; seen < from; ++seen) {
          surface = std::max(surface, std::fabs(h.surface[seen]));
          basetop = std::max(basetop, std::fabs(h.basetop[seen]));
        }
        double lastsurface = 0, lastbasetop = 0;
        for (std::size_t j = from; j <= i; ++j) {
          lastsurface = std::max(lastsurface, std::fabs(h.surface[j]));
          lastbasetop = std::max(lastbasetop, std::fabs(h.basetop[j]));
        }
        const double allsurface = std::max(surface, lastsurface), allbasetop = std::max(basetop, lastbasetop);
        if (lastsurface <= s.quiet * allsurface && lastbasetop <= s.quiet * allbasetop) break;
      }
    }
  }
  return h;
}

}  // namespace vantorik::detail::nl
