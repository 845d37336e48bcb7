#include "methods/nonlinear/integrate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "vantorik/vantorik.h"

namespace vantorik::detail::nl {

namespace {

// Equilibrium iterations on the small-strain tangent before Newton's own.
constexpr int modified_iterations = 6;

// A dense symmetric positive definite matrix's Cholesky factor (lower, row-major).
struct Factor {
  std::size_t n = 0;
  std::vector<double> l;
};

Factor cholesky(std::vector<double> a, std::size_t n) {
  for (std::size_t j = 0; j < n; ++j) {
    double d = a[j * n + j];
    for (std::size_t k = 0; k < j; ++k) d -= a[j * n + k] * a[j * n + k];
    if (!(d > 0)) throw Error(exit_nonfinite, "nonlinear: the step's matrix is not positive definite");
    d = std::sqrt(d);
    a[j * n + j] = d;
    for (std::size_t i = j + 1; i < n; ++i) {
      double v = a[i * n + j];
      for (std::size_t k = 0; k < j; ++k) v -= a[i * n + k] * a[j * n + k];
      a[i * n + j] = v / d;
    }
  }
  return {n, std::move(a)};
}

void solve(const Factor& f, std::vector<double>& x) {
  const std::size_t n = f.n;
  for (std::size_t i = 0; i < n; ++i) {
    double v = x[i];
    for (std::size_t k = 0; k < i; ++k) v -= f.l[i * n + k] * x[k];
    x[i] = v / f.l[i * n + i];
  }
  for (std::size_t i = n; i-- > 0;) {
    double v = x[i];
    for (std::size_t k = i + 1; k < n; ++k) v -= f.l[k * n + i] * x[k];
    x[i] = v / f.l[i * n + i];
  }
}

struct Stepper {
  const Setup& s;
  const Mesh& m;
  std::size_t n;        // unknowns
  std::size_t ne;       // sublayers
  double dashpot = 0;   // rho_b V_b on the last unknown of an elastic base
  double fref = 1;      // the input's largest inertia force
  std::vector<double> u, v, a;          // committed, relative to the record (the top of a rigid base, or the outcrop)
  std::vector<Element> el;
  std::vector<double> refstrain;
  std::map<int, Factor> factors;        // by halving level
  // Work of one step.
  std::vector<double> ut, vt, at, r, cv;
  std::vector<Trial> trials;
  Factor tangent;
  Histories& out;
  double time = 0;

  Stepper(const Setup& setup, Histories& h)
      : s(setup), m(*setup.mesh), n(static_cast<std::size_t>(unknowns(*setup.mesh, setup.rigid))),
        ne(static_cast<std::size_t>(setup.mesh->elements)), out(h) {
    if (!s.rigid) dashpot = m.base_rho * m.base_v;
    double peak = 0, heaviest = 0;
    for (double x : s.input) peak = std::max(peak, std::fabs(x));
    for (std::size_t i = 0; i < n; ++i) heaviest = std::max(heaviest, m.mass[i]);
    fref = peak * heaviest > 0 ? peak * heaviest : 1;
    u.assign(n, 0.0), v.assign(n, 0.0), a.assign(n, 0.0);
    ut = vt = at = r = cv = u;
    for (std::size_t e = 0; e < ne; ++e) {
      el.push_back(element(s.material[e]));
      refstrain.push_back(referencestrain(s.material[e].backbone));
    }
    trials.resize(ne);
    out.element_strain.assign(ne, 0.0);
    out.element_stress.assign(ne, 0.0);
  }

  // The step's matrix 4/dt^2 M + 2/dt C' + K with the sublayers' stiffness
  // k (the small-strain one, or the trial's tangent).
  std::vector<double> stepmatrix(double dt, const std::function<double(std::size_t)>& k) const {
    std::vector<double> mat(n * n);
    for (std::size_t i = 0; i < n * n; ++i) mat[i] = 2 / dt * s.damping[i];
    for (std::size_t i = 0; i < n; ++i) mat[i * n + i] += 4 / (dt * dt) * m.mass[i];
    if (dashpot > 0) mat[(n - 1) * n + n - 1] += 2 / dt * dashpot;
    for (std::size_t e = 0; e < ne; ++e) {
      const double ke = k(e) / m.h[e];
      mat[e * n + e] += ke;
      if (e + 1 < n) {
        mat[(e + 1) * n + e + 1] += ke;
        mat[e * n + e + 1] -= ke;
        mat[(e + 1) * n + e] -= ke;
      }
    }
    return mat;
  }

  const Factor& factor(int level, double dt) {
    auto it = factors.find(level);
    if (it != factors.end()) return it->second;
    return factors.emplace(level, cholesky(stepmatrix(dt, [&](std::size_t e) { return m.g0[e]; }), n)).first->second;
  }

  double strainof(const std::vector<double>& x, std::size_t e) const {
    const double below = e + 1 < n ? x[e + 1] : 0.0;
    return (below - x[e]) / m.h[e];
  }

  // One trial step of dt to the input ag1; the trial state in ut, vt, at,
  // trials. Gives the residual reached and the iterations taken.
  struct Outcome {
    bool converged = false;
    int iterations = 0;
    double residual = 0, strainratio = 0;
  };
  Outcome attempt(int level, double dt, double ag1) {
    const Factor& f = factor(level, dt);
    Outcome o;
    for (std::size_t i = 0; i < n; ++i) ut[i] = u[i] + dt * v[i] + dt * dt / 2 * a[i];
    for (int it = 1; it <= s.max_iterations; ++it) {
      o.iterations = it;
      for (std::size_t i = 0; i < n; ++i) {
        at[i] = 4 / (dt * dt) * (ut[i] - u[i]) - 4 / dt * v[i] - a[i];
        vt[i] = v[i] + dt / 2 * (a[i] + at[i]);
      }
      const bool newton = it > modified_iterations;
      for (std::size_t e = 0; e < ne; ++e) trials[e] = trial(el[e], s.material[e], strainof(ut, e), newton);
      for (std::size_t i = 0; i < n; ++i) {
        const double* row = &s.damping[i * n];
        double sum = 0;
        for (std::size_t j = 0; j < n; ++j) sum += row[j] * vt[j];
        cv[i] = sum;
      }
      double largest = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const double above = i > 0 ? trials[i - 1].stress : 0.0;
        const double below = i < ne ? trials[i].stress : 0.0;
        r[i] = -m.mass[i] * ag1 - m.mass[i] * at[i] - cv[i] - (above - below);
        if (i + 1 == n) r[i] -= dashpot * vt[i];
        const double x = std::fabs(r[i]);
        largest = std::isnan(x) ? x : std::max(largest, x);
      }
      o.residual = largest / fref;
      if (!(o.residual == o.residual)) break;  // not a number: no iteration will mend it
      if (o.residual <= s.tolerance) {
        o.converged = true;
        break;
      }
      if (it == s.max_iterations) break;
      // On the small-strain tangent the iterations contract at every strain,
      // fast while the masses dominate the step's matrix; where they do not
      // (long steps, thin sublayers, soft soil), Newton's own tangent takes
      // over after a few.
      if (newton) {
        try {
          tangent = cholesky(stepmatrix(dt, [&](std::size_t e) { return std::max(trials[e].tangent, 0.0); }), n);
          solve(tangent, r);
        } catch (const Error&) {
          solve(f, r);
        }
      } else {
        solve(f, r);
      }
      for (std::size_t i = 0; i < n; ++i) ut[i] += r[i];
    }
    for (std::size_t e = 0; e < ne; ++e)
      if (refstrain[e] < 1e300)
        o.strainratio = std::max(o.strainratio, std::fabs(trials[e].strain - el[e].strain) / refstrain[e]);
    return o;
  }

  void accept(const Outcome& o) {
    if (!std::isfinite(o.residual)) {
      char why[200];
      std::snprintf(why, sizeof why,
                    "nonlinear: the step at t = %.6g s diverged (its residual is not a number) after %d halvings",
                    time, s.max_halvings);
      throw Error(exit_nonfinite, why);
    }
    u.swap(ut), v.swap(vt), a.swap(at);
    for (std::size_t e = 0; e < ne; ++e) {
      commit(el[e], s.material[e], trials[e]);
      out.element_strain[e] = std::max(out.element_strain[e], std::fabs(el[e].strain));
      out.element_stress[e] = std::max(out.element_stress[e], std::fabs(el[e].stress));
    }
    ++out.steps;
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
    accept(o);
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
        double surface = 0, basetop = 0, lastsurface = 0, lastbasetop = 0;
        for (std::size_t j = 0; j <= i; ++j) {
          surface = std::max(surface, std::fabs(h.surface[j]));
          basetop = std::max(basetop, std::fabs(h.basetop[j]));
          if (j + s.quiet_samples > i) {
            lastsurface = std::max(lastsurface, std::fabs(h.surface[j]));
            lastbasetop = std::max(lastbasetop, std::fabs(h.basetop[j]));
          }
        }
        if (lastsurface <= s.quiet * surface && lastbasetop <= s.quiet * basetop) break;
      }
    }
  }
  return h;
}

}  // namespace vantorik::detail::nl
