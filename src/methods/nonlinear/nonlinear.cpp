// The nonlinear analysis as a whole: the options checked, each layer's soil
// fitted to its curve, the column meshed and damped, stepped through the
// record, and its peaks, spectra and loops gathered.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <span>
#include <string>

#include "core/column.h"
#include "core/design.h"
#include "input/plausible.h"
#include "methods/nonlinear/damping.h"
#include "methods/nonlinear/integrate.h"
#include "methods/nonlinear/mesh.h"
#include "methods/nonlinear/soil.h"
#include "core/stop.h"
#include "vantorik/vantorik.h"

namespace vantorik {

using namespace detail;
using namespace detail::nl;

const char* soil_model_name(SoilModel m) { return m == SoilModel::mkz ? "mkz" : "gqh"; }
const char* unloading_name(Unloading u) { return u == Unloading::masing ? "masing" : "mrdf"; }
const char* viscous_damping_name(ViscousDamping d) {
  return d == ViscousDamping::rayleigh ? "rayleigh" : "frequency-independent";
}
std::optional<SoilModel> layer_model(const LayerFit& f) {
  if (!f.nonlinear) return std::nullopt;
  return f.strength > 0 ? SoilModel::gqh : SoilModel::mkz;
}
std::optional<SoilModel> soil_model_named(std::string_view name) {
  if (name == "mkz") return SoilModel::mkz;
  if (name == "gqh") return SoilModel::gqh;
  return std::nullopt;
}
std::optional<Unloading> unloading_named(std::string_view name) {
  if (name == "masing") return Unloading::masing;
  if (name == "mrdf") return Unloading::mrdf;
  return std::nullopt;
}
std::optional<ViscousDamping> viscous_damping_named(std::string_view name) {
  if (name == "frequency-independent") return ViscousDamping::frequency_independent;
  if (name == "rayleigh") return ViscousDamping::rayleigh;
  return std::nullopt;
}

namespace {

// The time steps of a run beyond which the options are taken for a mistake.
constexpr double most_steps = 2e9;
// The column's response after the record: as the linear analysis lets it
// die out (to a thousandth at the least damping, 1 % at least, a minute at most).
constexpr double decay_to = 1e-3, least_decay_damping = 0.01, longest_tail = 60;
// A reversal closer than this, in reference strains, to its branch's origin
// is a loop too small to remember.
constexpr double tiny_loop = 1e-9;
// The peak stress over the strength at which a layer is told to have yielded.
constexpr double yield_ratio = 0.95;
// A curve corrected for the strength from the strain where its stress
// passes this share of the strength.
constexpr double correct_from = 0.5;

std::string num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4g", v);
  return buf;
}

// A curve the model cannot take: a failed check of "curves.csv", status 3.
[[noreturn]] void fault(const std::string& text) {
  CheckFailure f;
  f.check = Check::companion;
  f.file = files::curves;
  f.reason = text;
  throw checkfailed(f);
}

void checkoptions(const NonlinearOptions& o) {
  auto bad = [](const std::string& what) { throw UsageError("nonlinear: " + what); };
  if (!(o.tolerance > 0) || !std::isfinite(o.tolerance)) bad("tolerance " + shortest(o.tolerance) + ": above 0");
  if (o.max_iterations < 1 || o.max_iterations > 1000)
    bad("max_iterations " + std::to_string(o.max_iterations) + ": 1 to 1000");
  if (o.max_halvings < 0 || o.max_halvings > 20) bad("max_halvings " + std::to_string(o.max_halvings) + ": 0 to 20");
  if (!(o.strain_step > 0) || !std::isfinite(o.strain_step))
    bad("strain_step " + shortest(o.strain_step) + ": above 0");
  if (!(o.rayleigh_multiple > 1) || !std::isfinite(o.rayleigh_multiple))
    bad("rayleigh_multiple " + shortest(o.rayleigh_multiple) + ": above 1");
  if (!(o.step >= 0) || !std::isfinite(o.step)) bad("step " + shortest(o.step) + ": 0 (automatic) or above");
  for (std::size_t i = 0; i < o.strength.size(); ++i)
    if (!(o.strength[i] >= 0) || !std::isfinite(o.strength[i]))
      bad("the strength of layer " + std::to_string(i + 1) + ", " + shortest(o.strength[i]) +
          " kPa: above 0, or 0 for none given");
  for (std::size_t i = 0; i < o.friction.size(); ++i)
    if (!(o.friction[i] >= 0 && o.friction[i] < 90))
      bad("the friction angle of layer " + std::to_string(i + 1) + ", " + shortest(o.friction[i]) +
          " degrees: 0 to below 90");
  if (o.model != SoilModel::gqh && (!o.strength.empty() || !o.friction.empty() || !o.cohesion.empty() || o.water_table))
    bad("strengths, friction angles, cohesions and the water table are GQ/H's; MKZ has no strength");
  if (o.water_table && !(*o.water_table >= 0 && std::isfinite(*o.water_table)))
    bad("the water table's depth " + shortest(*o.water_table) + ": 0 or below the surface");
  for (std::size_t i = 0; i < o.cohesion.size(); ++i)
    if (!(o.cohesion[i] >= 0) || !std::isfinite(o.cohesion[i]))
      bad("the cohesion of layer " + std::to_string(i + 1) + ", " + shortest(o.cohesion[i]) + " kPa: 0 or above");
}

// The soil of one layer fitted to its curve, and what the fit tells.
struct LayerSoil {
  LayerFit fit;
  Material material;
};

// The strength of a layer from c' and phi' at its vertical effective
// stress, or 0 when it has neither.
double mohrcoulomb(const NonlinearOptions& o, std::size_t i, double vertical) {
  const double phi = i < o.friction.size() ? o.friction[i] : 0, c = i < o.cohesion.size() ? o.cohesion[i] : 0;
  if (!(phi > 0) && !(c > 0)) return 0;
  return c + std::max(vertical, 0.0) * std::tan(phi * std::numbers::pi / 180);
}

// A layer's own strength: given, or c' + sigma'v tan phi'; 0 for none.
double ownstrength(const NonlinearOptions& o, std::size_t i, double vertical) {
  if (i < o.strength.size() && o.strength[i] > 0) return o.strength[i];
  return mohrcoulomb(o, i, vertical);
}

// A strength the backbone can take: above the stress of the curve's first point.
void checkstrength(const std::string& at, const std::vector<CurvePoint>& c, double g0, double tmax) {
  const double first = c.front().modulus * g0 * c.front().strain;
  if (!(tmax > first))
    fault(at + "the strength " + shortest(tmax) + " kPa is not above the stress of the curve's first point, G/G0 G0 strain = " +
          num(first) + " kPa; the strength must exceed it");
}

// The vertical effective stress at the layers' middles (kPa): the mean
// stress of the profile with k0 = 1.
std::vector<double> verticalstress(const std::vector<Layer>& layers, std::optional<double> water_table) {
  CurvesOptions stresses;
  stresses.k0 = 1;
  stresses.water_table = water_table;
  std::vector<double> vertical = mean_effective_stress(layers, stresses);
  for (double& v : vertical) v *= units::atmosphere;
  return vertical;
}

// MKZ's fit and its MRDF depend on the curve alone (G/G0 and damping
// ratios, whatever the modulus): layers that share a curve share them.
struct Fitted {
  const std::vector<CurvePoint>* curve;
  Fit fit;
};

LayerSoil layersoil(const Site& site, const Curves& curves, const Mesh& m, int l, const NonlinearOptions& o,
                    double vertical, std::vector<Warning>& notes, std::vector<Fitted>& fitted) {
  LayerSoil out;
  LayerFit& f = out.fit;
  const std::size_t i = static_cast<std::size_t>(l);
  f.row = l + 1;
  f.sublayers = m.first[i + 1] - m.first[i];
  f.g0 = m.g0[static_cast<std::size_t>(m.first[i])];
  const std::vector<CurvePoint>* curve = i < curves.layer.size() ? &curves.layer[i] : nullptr;
  if (!curve || curve->empty()) {
    f.small_damping = site.layers[i].damping;
    out.material.backbone.g0 = f.g0;
    f.reference_strain = 0;
    return out;
  }
  const std::vector<CurvePoint>& c = *curve;
  const std::string at = std::string(files::curves) + ": layer " + std::to_string(f.row) + ": ";
  for (std::size_t k = 1; k < c.size(); ++k)
    if (c[k].modulus > c[k - 1].modulus)
      fault(at + "G/G0 rises from " + shortest(c[k - 1].modulus) + " at strain " + shortest(c[k - 1].strain) +
            " to " + shortest(c[k].modulus) + " at strain " + shortest(c[k].strain) +
            "; a backbone needs G/G0 that does not rise with strain");
  for (std::size_t k = 1; k < c.size(); ++k)
    if (c[k].damping < c[k - 1].damping) {
      addnote(notes, WarningKind::curves, at + "damping falls from " + shortest(c[k - 1].damping) + " at strain " +
                         shortest(c[k - 1].strain) + " to " + shortest(c[k].damping) + " at strain " +
                         shortest(c[k].strain) + "; a loop's damping grows with its strain, and the fit " +
                         "follows the curve only where it does too");
      break;
    }
  f.nonlinear = true;
  f.small_damping = c.front().damping;
  Fit fit;
  const Fitted* same = nullptr;
  if (o.model == SoilModel::mkz)
    for (const Fitted& x : fitted)
      if (std::equal(x.curve->begin(), x.curve->end(), c.begin(), c.end(), [](const CurvePoint& a, const CurvePoint& b) {
            return a.strain == b.strain && a.modulus == b.modulus && a.damping == b.damping;
          }))
        same = &x;
  if (same) {
    fit = same->fit;
    fit.backbone.g0 = f.g0;
  } else if (o.model == SoilModel::mkz) {
    fit.backbone = fitmkz(c, f.g0);
  } else {
    double largest = 0;
    for (const CurvePoint& p : c) largest = std::max(largest, p.modulus * f.g0 * p.strain);
    const double own = ownstrength(o, i, vertical);
    const double tmax = own > 0 ? own : largest;
    checkstrength(at, c, f.g0, tmax);
    fit.backbone = fitgqh(c, f.g0, tmax);
    f.strength = tmax;
  }
  if (o.unloading == Unloading::mrdf && !same) fit.mrdf = fitmrdf(c, fit.backbone);
  if (o.model == SoilModel::mkz && !same) fitted.push_back({&c, fit});
  fiterrors(c, fit, o.unloading == Unloading::mrdf);
  const Backbone& b = fit.backbone;
  f.gr = b.gr, f.beta = b.beta, f.s = b.s;
  f.theta1 = b.t1, f.theta2 = b.t2, f.theta3 = b.t3, f.theta5 = b.t5;
  f.p1 = fit.mrdf.p1, f.p2 = fit.mrdf.p2, f.p3 = fit.mrdf.p3;
  f.modulus_error = fit.modulus_error;
  f.damping_error = fit.damping_error;
  f.reference_strain = referencestrain(b);
  out.material.backbone = b;
  out.material.mrdf = fit.mrdf;
  out.material.tiny = tiny_loop * f.reference_strain;
  return out;
}

}  // namespace

NonlinearResult nonlinear(const Site& site, const Curves& curves, const Record& record, const NonlinearOptions& o) {
  checkoptions(o);
  const std::size_t samples = record.acceleration.size();
  const double dt = record.dt;
  if (samples == 0) throw UsageError("nonlinear: the record has no values");
  if (!(dt > 0) || !std::isfinite(dt)) throw UsageError("nonlinear: the record's step must be above 0");
  double peak = 0;
  for (double a : record.acceleration) peak = std::max(peak, std::fabs(a));
  NonlinearResult r;
  const int siterows = static_cast<int>(site.layers.size()) - 1;
  r.base_row = siterows + 1;
  r.input_row = o.input_row.value_or(r.base_row);
  if (r.input_row < 0 || r.input_row > r.base_row)
    throw UsageError("nonlinear: input row " + std::to_string(r.input_row) +
                     " is outside the site: 0 (within the column at the top of the base) to " +
                     std::to_string(r.base_row) + " (the outcrop of the base row)");
  if (r.input_row == 1)
    throw UsageError("nonlinear: input row 1: the outcrop of the first row is the surface itself, whose motion is "
                     "then the record, with no layer above it to analyse; give 0, or 2 to " +
                     std::to_string(r.base_row));
  // The outcrop of an inner row fixes the wave going up at its top, half
  // the outcrop motion, and that wave alone fixes the response above it: the
  // rows above on an elastic base of the input row's rho V. The rows below
  // shape only the motion below, which the record at the outcrop of the
  // input row does not tell in a nonlinear column.
  const bool inner = r.input_row >= 1 && r.input_row < r.base_row;
  Site part;
  if (inner) {
    part.layers.assign(site.layers.begin(), site.layers.begin() + r.input_row);
    const double bottom = part.layers.back().top;
    std::int64_t below = 0;
    for (double z : site.depths) {
      if (z <= bottom) part.depths.push_back(z);
      else if (z <= site.layers.back().top) ++below;
    }
    if (below > 0)
      addnote(r.warnings, WarningKind::site,
              std::string(files::depth) + ": " + std::to_string(below) + " of " + std::to_string(site.depths.size()) +
                  " depths dropped, below the top of row " + std::to_string(r.input_row) + " at depth " + shortest(bottom) +
                  ", where the record is given at its outcrop: the column analysed ends there");
  }
  const Site& analysed = inner ? part : site;
  // The curves and the lists of the options are the site's, row for row;
  // those of the rows below an inner input row are not used.
  const int rows = std::max(static_cast<int>(analysed.layers.size()) - 1, 0);
  Curves used = curves;
  if (used.layer.size() > static_cast<std::size_t>(rows)) used.layer.resize(static_cast<std::size_t>(rows));
  const Mesh m = mesh(analysed, o.fmax, strainedlayers(analysed, used, peak));
  check_curves(curves, siterows);
  const bool rigid = r.input_row == 0;
  if (o.strength.size() > static_cast<std::size_t>(siterows))
    throw UsageError("nonlinear: " + std::to_string(o.strength.size()) + " strengths for " + std::to_string(siterows) +
                     " layers above the base; give one a layer at most");
  r.dt = dt;
  r.fmax = o.fmax;
  r.sublayers = m.elements;
  {
    std::vector<Warning> own = sitekind(site);
    own.insert(own.end(), r.warnings.begin(), r.warnings.end());
    r.warnings = std::move(own);
  }

  for (const auto* v : {&o.friction, &o.cohesion})
    if (v->size() > static_cast<std::size_t>(siterows))
      throw UsageError("nonlinear: " + std::to_string(v->size()) + " friction angles or cohesions for " +
                       std::to_string(siterows) + " layers above the base; give one a layer at most");
  const std::vector<double> vertical = verticalstress(site.layers, o.water_table);

  // Each layer's soil, each sublayer its layer's.
  std::vector<Material> layermaterial;
  std::vector<Fitted> fitted;
  for (int l = 0; l < rows; ++l) {
    LayerSoil s = layersoil(analysed, used, m, l, o, vertical[static_cast<std::size_t>(l)], r.warnings, fitted);
    r.layers.push_back(s.fit);
    layermaterial.push_back(s.material);
  }
  Setup s;
  s.mesh = &m;
  s.rigid = rigid;
  std::vector<double> xi;
  for (int e = 0; e < m.elements; ++e) {
    const std::size_t l = static_cast<std::size_t>(m.layer[static_cast<std::size_t>(e)]);
    Material mat = layermaterial[l];
    mat.backbone.g0 = m.g0[static_cast<std::size_t>(e)];
    s.material.push_back(mat);
    xi.push_back(r.layers[l].small_damping);
  }
  s.damping = dampingmatrix(m, xi, rigid, o.damping, o.rayleigh_multiple);
  r.first_frequency = firstfrequency(m);

  // The step: the record's, divided until it is at most 1 / (20 fmax), or as given.
  const double target = o.step > 0 ? o.step : 1 / (20 * o.fmax);
  const double divisions = std::max(1.0, std::ceil(dt / target - 1e-9));
  const double least = *std::min_element(xi.begin(), xi.end());
  const double tail = std::min(std::log(1 / decay_to) / (2 * std::numbers::pi * r.first_frequency *
                                                          std::max(least, least_decay_damping)),
                               longest_tail);
  const double total = static_cast<double>(samples) + std::ceil(tail / dt);
  if (!(divisions * total <= most_steps))
    throw UsageError("nonlinear: " + num(divisions * total) + " steps of " + num(dt / divisions) +
                     " s are more than a run takes; likely cause: a record's step in other units than s");
  s.divisions = static_cast<int>(divisions);
  r.step = dt / divisions;
  s.dt = dt;
  s.input = record.acceleration;
  s.input.resize(static_cast<std::size_t>(total), 0.0);
  s.record_samples = samples;
  s.quiet = decay_to;
  s.quiet_samples = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(1 / (r.first_frequency * dt))));
  s.tolerance = o.tolerance;
  s.max_iterations = o.max_iterations;
  s.max_halvings = o.max_halvings;
  s.strain_step = o.strain_step;
  if (1 / (2 * dt) < o.fmax)
    addnote(r.warnings, WarningKind::motion, "the record's step " + shortest(dt) + " s carries frequencies up to " + num(1 / (2 * dt)) +
                            " Hz (half its sampling rate), below fmax " + shortest(o.fmax) +
                            " Hz: the column's response above that is not in the record");

  // The depths kept, each in its sublayer (a depth on an interface in the one above).
  const Column c = column(analysed);
  const std::span<const double> bottoms(m.z.data() + 1, m.z.size() - 1);
  std::vector<double> fromsurface;
  std::vector<std::size_t> pointlayer;
  for (const Point& p : points(c, analysed.depths)) {
    const std::size_t e = std::min(layerof(bottoms, p.z), static_cast<std::size_t>(m.elements - 1));
    r.z.push_back(p.z);
    s.points.push_back(static_cast<int>(e));
    s.weight.push_back(std::clamp((p.z - m.z[e]) / m.h[e], 0.0, 1.0));
    // A sublayer's strain and stress are those of its middle. Inside a layer
    // they are read on the line through the two nearest middles of that
    // layer, carried on to its top and bottom: the strain jumps at an
    // interface, and its gradient inside the layer, largest toward the
    // bottom of a yielding one, would be lost if the last middle's were
    // held. In the top layer above its first middle the line runs from the
    // free surface, where stress and strain are nought, to that middle, as it
    // does through the whole of a top layer of one sublayer; the one
    // sublayer of a layer below is held. The line from the surface is the
    // first middle's history times a factor, applied to its peaks.
    // Stress and strain are read alike: at the linear limit the stress is
    // the strain times the layer's modulus, as the linear analysis has it.
    const std::size_t l = static_cast<std::size_t>(p.layer);
    const int first = m.first[l], last = m.first[l + 1] - 1;
    auto middle = [&](int k) { return m.z[static_cast<std::size_t>(k)] + m.h[static_cast<std::size_t>(k)] / 2; };
    int up = first, down = first;
    double b = 0, factor = 1;
    if (l == 0 && (first == last || p.z < middle(first))) {
      factor = p.z / middle(first);
    } else if (first < last) {
      up = std::clamp(static_cast<int>(e), first, last - 1);
      if (p.z < middle(up) && up > first) --up;
      down = up + 1;
      b = (p.z - middle(up)) / (middle(down) - middle(up));
    }
    s.upper.push_back(up);
    s.lower.push_back(down);
    s.between.push_back(b);
    fromsurface.push_back(factor);
    pointlayer.push_back(l);
  }
  for (int row : o.loops) {
    if (row < 1 || row > rows)
      throw UsageError("nonlinear: loop layer " + std::to_string(row) + ": a row of layer.csv above " +
                       (inner ? "the input row " + std::to_string(r.input_row) : std::string("the base")) + ", 1 to " +
                       std::to_string(rows));
    const std::size_t l = static_cast<std::size_t>(row - 1);
    const double middle = (c.top[l] + c.top[l + 1]) / 2;
    s.loops.push_back(static_cast<int>(std::min(layerof(bottoms, middle), static_cast<std::size_t>(m.elements - 1))));
    r.loop_rows.push_back(row);
  }
  s.loop_samples = samples;

  // Where a rigid column under the record's peak would already stress a
  // layer beyond its strength, the layer yields.
  {
    double above = 0;
    for (int l = 0; l < rows; ++l) {
      const std::size_t i = static_cast<std::size_t>(l);
      const double h = c.top[i + 1] - c.top[i];
      const double rigidstress = (above + c.rho[i] * h / 2) * peak;
      above += c.rho[i] * h;
      const LayerFit& f = r.layers[i];
      if (!f.nonlinear && i < o.strength.size() && o.strength[i] > 0)
        addnote(r.warnings, WarningKind::curves, "layer " + std::to_string(f.row) + " has no curve and stays linear: its strength " +
                                shortest(o.strength[i]) + " kPa is not used");
      if (f.nonlinear && f.strength > 0 && f.strength < rigidstress)
        addnote(r.warnings, WarningKind::curves, "layer " + std::to_string(f.row) + ": its strength " + num(f.strength) +
                                " kPa is below the stress " + num(rigidstress) +
                                " kPa a rigid column carries at its middle under the record's peak acceleration; " +
                                "the layer yields, and its strains depend on the mesh");
    }
  }

  const Histories h = integrate(s);
  r.duration = static_cast<double>(h.surface.size()) * dt;
  r.aabs = h.aabs, r.vrel = h.vrel, r.drel = h.drel, r.strain = h.strain, r.stress = h.stress;
  // Where a layer yields its stress flattens toward its strength, and the
  // line through its middles, carried to its bottom, would pass what its
  // soil can carry: the reading stops at the strength.
  for (std::size_t p = 0; p < fromsurface.size(); ++p) {
    r.strain[p] *= fromsurface[p], r.stress[p] *= fromsurface[p];
    const double strength = r.layers[pointlayer[p]].strength;
    if (strength > 0) r.stress[p] = std::min(r.stress[p], strength);
  }
  r.steps = h.steps;
  r.substeps = h.substeps;
  r.max_iterations = h.max_iterations;
  r.iterations = h.iterations;
  r.max_residual = h.max_residual;
  r.unconverged = h.unconverged;
  for (std::size_t e = 0; e < static_cast<std::size_t>(m.elements); ++e) {
    LayerFit& f = r.layers[static_cast<std::size_t>(m.layer[e])];
    f.max_strain = std::max(f.max_strain, h.element_strain[e]);
    f.max_stress = std::max(f.max_stress, h.element_stress[e]);
  }
  for (double x : r.strain) r.max_strain = std::max(r.max_strain, x);
  for (double x : h.surface) r.surface_peak = std::max(r.surface_peak, std::fabs(x));
  r.loop_strain = h.loop_strain;
  r.loop_stress = h.loop_stress;

  const Design d = design(site);
  r.period = recordperiods(d.period);
  if (!d.period.empty())
    for (double t : r.period) r.design.push_back(designat(d, t));
  if (o.spectra) {
    r.input = response_spectrum(record.acceleration, dt, r.period, design_damping);
    r.basetop = response_spectrum(h.basetop, dt, r.period, design_damping);
    r.surface = response_spectrum(h.surface, dt, r.period, design_damping);
  } else {
    r.period.clear();
    r.design.clear();
  }
  for (std::size_t i = 0; i < samples; ++i) {
    r.time.push_back(static_cast<double>(i) * dt);
    r.input_acceleration.push_back(record.acceleration[i]);
    r.surface_acceleration.push_back(h.surface[i]);
    r.basetop_acceleration.push_back(h.basetop[i]);
  }

  if (r.unconverged > 0)
    addnote(r.warnings, WarningKind::strain, std::to_string(r.unconverged) + " steps ended with a residual above the tolerance " +
                            shortest(o.tolerance) + " after " + std::to_string(o.max_halvings) +
                            " halvings; the largest, " + num(r.max_residual) + ", at t = " + num(h.worst_time) + " s");
  for (LayerFit& f : r.layers) {
    if (!f.nonlinear) continue;
    if (f.strength > 0 && f.max_stress >= yield_ratio * f.strength)
      addnote(r.warnings, WarningKind::curves, "layer " + std::to_string(f.row) + ": the stress reached " + num(f.max_stress) +
                              " kPa, " + num(100 * f.max_stress / f.strength) + " % of its strength " +
                              num(f.strength) + " kPa");
    // The mesh was cut for a yielding layer where the record's rigid-column
    // stress foretold one; a layer it did not foretell that passed its
    // reference strain all the same has the sublayers of fmax alone.
    if (!m.strained[static_cast<std::size_t>(f.row - 1)] && f.max_strain > f.reference_strain)
      addnote(r.warnings, WarningKind::strain, "layer " + std::to_string(f.row) + ": its largest strain " +
                              num(f.max_strain) + " passed its reference strain " + num(f.reference_strain) +
                              " (G/G0 = 0.5), which the stress of a rigid column under the record's peak did not "
                              "foretell, so its sublayers were not cut for it; a higher fmax refines them");
  }
  return r;
}

Curves strength_curves(const std::vector<Layer>& layers, const Curves& curves, const NonlinearOptions& o) {
  checkoptions(o);
  Site site;
  site.layers = layers;
  const Column c = column(site);
  const int rows = c.n;
  check_curves(curves, rows);
  for (const auto* v : {&o.strength, &o.friction, &o.cohesion})
    if (v->size() > static_cast<std::size_t>(rows))
      throw UsageError("nonlinear: " + std::to_string(v->size()) + " strengths, friction angles or cohesions for " +
                       std::to_string(rows) + " layers above the base; give one a layer at most");
  const std::vector<double> vertical = verticalstress(layers, o.water_table);
  Curves out = curves;
  for (std::size_t i = 0; i < out.layer.size() && i < static_cast<std::size_t>(rows); ++i) {
    std::vector<CurvePoint>& curve = out.layer[i];
    const double tmax = ownstrength(o, i, vertical[i]);
    if (curve.empty() || !(tmax > 0)) continue;
    const double g0 = c.rho[i] * c.v[i] * c.v[i];
    checkstrength(std::string(files::curves) + ": layer " + std::to_string(i + 1) + ": ", curve, g0, tmax);
    // The backbone's secant where the curve's stress nears the strength:
    // G/G0 G0 strain then never passes it, however large the strain. Below,
    // the curve as it is: there the backbone differs from it by its fit
    // alone, and a stress far from the strength needs no correction.
    const Backbone b = fitgqh(curve, g0, tmax);
    for (CurvePoint& p : curve)
      if (p.modulus * g0 * p.strain > correct_from * tmax) p.modulus = std::min(p.modulus, modulusratio(b, p.strain));
  }
  return out;
}

}  // namespace vantorik
