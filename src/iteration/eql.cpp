// Strain-compatible layer properties: the site analysed pass after pass, each
// layer with a curve taking the stiffness and damping its curve gives at the
// effective strain of the pass before, until the curves give back what the
// pass used.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "input/plausible.h"
#include "core/column.h"
#include "iteration/eql.h"
#include "iteration/update.h"
#include "vantorik/vantorik.h"

namespace vantorik {

using namespace detail;

namespace {

// A value the iteration found, to the digits its console gives.
std::string sixdigits(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

// Two values differ by this fraction of the larger; two zeros do not differ.
double relchange(double used, double read) {
  if (used == read) return 0;
  return std::abs(read - used) / std::max(std::abs(read), std::abs(used));
}

}  // namespace

CurvePoint interpolate(const std::vector<CurvePoint>& curve, double strain) {
  if (curve.empty()) throw UsageError("vantorik: a curve without points");
  CurvePoint out;
  out.strain = strain;
  if (!(strain > curve.front().strain)) {
    out.modulus = curve.front().modulus;
    out.damping = curve.front().damping;
    return out;
  }
  if (!(strain < curve.back().strain)) {
    out.modulus = curve.back().modulus;
    out.damping = curve.back().damping;
    return out;
  }
  auto hi = std::upper_bound(curve.begin(), curve.end(), strain,
                             [](double s, const CurvePoint& p) { return s < p.strain; });
  const CurvePoint& b = *hi;
  const CurvePoint& a = *(hi - 1);
  const double t = (std::log(strain) - std::log(a.strain)) / (std::log(b.strain) - std::log(a.strain));
  out.modulus = a.modulus + (b.modulus - a.modulus) * t;
  out.damping = a.damping + (b.damping - a.damping) * t;
  return out;
}

namespace {

// The next pass's site after a pass: each layer with a curve takes the
// stiffness and damping its curve gives at the effective strain the update
// rule chooses; where that is the pass's own, the values the pass read. A
// damping the method cannot take at the accelerated strains leaves the plain
// step.
void nextproperties(StrainHistory& history, const EqlPass& last, const Curves& curves, Modulus modulus,
                    Site& current) {
  const std::size_t n = last.layers.size();
  std::vector<double> read(n), properties(2 * n);
  std::vector<const std::vector<CurvePoint>*> layercurves(n);
  for (std::size_t k = 0; k < n; ++k) {
    const EqlLayer& l = last.layers[k];
    const Layer& layer = current.layers[static_cast<std::size_t>(l.row - 1)];
    read[k] = std::log(l.effective_strain);
    properties[k] = std::log(layer.coefficient * layer.coefficient);
    properties[n + k] = std::log(layer.damping + damping_floor);
    layercurves[k] = &curves.layer[static_cast<std::size_t>(l.row - 1)];
  }
  std::vector<double> next = nextstrains(history, properties, read, last.change, layercurves);
  std::vector<CurvePoint> chosen(last.layers.size());
  for (std::size_t k = 0; k < last.layers.size(); ++k) {
    const EqlLayer& l = last.layers[k];
    if (next[k] == read[k]) {
      chosen[k] = {l.effective_strain, l.modulus, l.damping};
    } else {
      chosen[k] = interpolate(curves.layer[static_cast<std::size_t>(l.row - 1)], std::exp(next[k]));
      if (!refusal(modulus, chosen[k].damping).empty()) {
        history.accelerated = false;
        next = read;
        for (std::size_t j = 0; j < last.layers.size(); ++j)
          chosen[j] = {last.layers[j].effective_strain, last.layers[j].modulus, last.layers[j].damping};
        break;
      }
    }
  }
  for (std::size_t k = 0; k < last.layers.size(); ++k) {
    Layer& layer = current.layers[static_cast<std::size_t>(last.layers[k].row - 1)];
    layer.coefficient = std::sqrt(chosen[k].modulus);
    layer.damping = chosen[k].damping;
  }
}

// The largest relative change of G/G0 or damping over the layers with a
// curve, from one profile to another.
double largestmove(const EqlPass& last, const Site& from, const Site& to) {
  double move = 0;
  for (const EqlLayer& l : last.layers) {
    const Layer& a = from.layers[static_cast<std::size_t>(l.row - 1)];
    const Layer& b = to.layers[static_cast<std::size_t>(l.row - 1)];
    move = std::max({move, relchange(a.coefficient * a.coefficient, b.coefficient * b.coefficient),
                     relchange(a.damping, b.damping)});
  }
  return move;
}

// The profile the iteration ends on after its converged pass (whose site is
// `converged`, and `before` the pass's before it): the next pass's, as the
// model of the analysis finds it once it has the converged pass, where it
// gives an accelerated step that moves every value less than the step into
// the converged pass did; else the converged pass's own site. The pass's
// change, small, says its profile is near the fixed point but not how near:
// where a layer's softening raises its own strain the fixed point lies
// several changes beyond, and the model, which has just seen how the
// strains answered that last step, places it nearer than the pass's profile
// or the values the pass read.
void endprofile(StrainHistory& history, const EqlPass& last, const Curves& curves, Modulus modulus,
                const Site& before, Site& converged) {
  Site next = converged;
  nextproperties(history, last, curves, modulus, next);
  if (!history.accelerated || history.properties.size() < 2) return;
  if (!(largestmove(last, converged, next) < largestmove(last, before, converged))) return;
  for (const EqlLayer& l : last.layers)
    if (!refusal(modulus, next.layers[static_cast<std::size_t>(l.row - 1)].damping).empty()) return;
  converged = std::move(next);
}

}  // namespace

EqlResult iterate(const Site& site, const Curves& curves, const EqlOptions& options) {
  checkiterated(options.method);
  const std::unique_ptr<Method> method = makemethod(options.method, options);
  method->prepare(site);
  return detail::iterate(site, curves, options, *method);
}

void detail::checkeqloptions(const EqlOptions& options) {
  if (!(options.ratio > 0 && options.ratio <= 1))
    throw UsageError("vantorik: the effective-strain ratio must lie in (0, 1]");
  if (!(options.tol > 0 && options.tol < 1))
    throw UsageError("vantorik: the tolerance must lie in (0, 1)");
  if (options.max_passes < 1) throw UsageError("vantorik: the pass limit must be 1 or more");
}

EqlResult detail::iterate(const Site& site, const Curves& curves, const EqlOptions& options, Method& method) {
  checkeqloptions(options);

  const std::size_t nlayers = site.layers.empty() ? 0 : site.layers.size() - 1;
  // Curves made in memory pass the checks of "curves.csv".
  check_curves(curves, static_cast<int>(std::min<std::size_t>(nlayers, 2147483647)));
  std::vector<std::size_t> rows;  // 0-based rows with a curve
  for (std::size_t i = 0; i < curves.layer.size(); ++i)
    if (!curves.layer[i].empty()) rows.push_back(i);

  EqlResult out;
  Site current = site;
  StrainHistory history;
  for (int pass = 1;; ++pass) {
    // The strain is read where the layer is best represented by one value:
    // at its middle. The surface comes first for its peak acceleration.
    Site probe = current;
    probe.depths.assign(1, 0.0);
    for (std::size_t i : rows) probe.depths.push_back((current.layers[i].top + current.layers[i + 1].top) / 2);

    interruption_point();
    EqlPass p;
    method.pass(probe, p);
    const std::vector<double>& strain = p.response.strain;
    if (strain.size() != probe.depths.size())
      throw Error(exit_nonfinite, std::string(files::layer) + ": the middle of a layer with a curve is not a depth of the column");
    for (std::size_t k = 0; k < rows.size(); ++k) {
      const std::size_t i = rows[k];
      const Layer& used = current.layers[i];
      EqlLayer l;
      l.row = static_cast<int>(i + 1);
      l.peak_strain = strain[k + 1];
      if (!std::isfinite(l.peak_strain))
        throw Error(exit_nonfinite, "pass " + std::to_string(pass) + ": the peak strain in layer " +
                                        std::to_string(l.row) + " is not a finite number");
      l.effective_strain = options.ratio * l.peak_strain;
      const CurvePoint read = interpolate(curves.layer[i], l.effective_strain);
      l.modulus = read.modulus;
      l.damping = read.damping;
      l.change = std::max(relchange(used.coefficient * used.coefficient, l.modulus), relchange(used.damping, l.damping));
      // A change that is not a number is never small enough.
      if (!std::isnan(p.change) && !(l.change <= p.change)) p.change = l.change;
      p.layers.push_back(l);
    }
    p.site = current;
    out.passes.push_back(std::move(p));
    const EqlPass& last = out.passes.back();

    out.converged_flag = last.change < options.tol;
    if (out.converged_flag || pass == options.max_passes) {
      out.converged = current;
      if (out.converged_flag && out.passes.size() > 1)
        endprofile(history, last, curves, method.modulus(), out.passes[out.passes.size() - 2].site, out.converged);
      out.warnings = eqlnotes(site, curves, out, method.driver());
      method.iterationnotes(out, out.warnings);
      return out;
    }
    // The next pass's column takes the damping the curves gave under the
    // method's complex modulus: one it cannot take stops the iteration here,
    // where the pass and the layer can be named.
    for (const EqlLayer& l : last.layers) {
      if (const std::string why = refusal(method.modulus(), l.damping); !why.empty())
        throw UsageError("pass " + std::to_string(pass) + ", layer " + std::to_string(l.row) + ": the damping ratio " +
                         sixdigits(l.damping) + " that " + files::curves + " gives at the effective strain " +
                         sixdigits(l.effective_strain) + " " + why);
    }
    nextproperties(history, last, curves, method.modulus(), current);
  }
}

}  // namespace vantorik
