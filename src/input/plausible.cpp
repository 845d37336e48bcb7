#include "input/plausible.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/diagnostic.h"
#include "input/depth.h"
#include "vantorik/vantorik.h"

namespace vantorik::detail {

namespace {

bool positive(double v) { return std::isfinite(v) && v > 0; }

// Why a value that must be a positive finite number is not one.
std::string whynot(double v) {
  if (std::isnan(v)) return "is not a number";
  if (std::isinf(v)) return "is not finite";
  return "is not positive";
}

struct Lines {
  std::vector<std::string> shown;
  std::int64_t more = 0;
  void add(std::string line) {
    if (shown.size() < max_warnings)
      shown.push_back(std::move(line));
    else
      ++more;
  }
};

std::string at(const char* file, std::int64_t row, const char* column) {
  return std::string(file) + ", row " + std::to_string(row) + ", " + column + ": ";
}

void layerrows(Lines& w, const Site& site) {
  const char* names[3] = {"density", "shear-wave velocity", "velocity coefficient"};
  for (std::size_t r = 0; r < site.layers.size(); ++r) {
    const Layer& l = site.layers[r];
    const std::int64_t i = static_cast<std::int64_t>(r) + 1;
    const double values[3] = {l.density, l.velocity, l.coefficient};
    for (int c = 0; c < 3; ++c)
      if (!positive(values[c]))
        w.add(at(files::layer, i, names[c]) + shortest(values[c]) + " " + whynot(values[c]));
    // Soils weigh some 14 to 22 kN/m3 and have densities of 1.4 to 2.2 t/m3
    // (or 1400 to 2200 kg/m3): a value between is a unit weight.
    const double rho = l.density;
    if (rho > 3 && rho < 1000)
      w.add(at(files::layer, i, "density") + shortest(rho) +
            " lies between 3 and 1000: a unit weight in kN/m3 was probably given (the density in t/m3 is the "
            "unit weight divided by 9.81)");
    const double h = l.damping;
    if (!std::isfinite(h)) {
      w.add(at(files::layer, i, "damping ratio") + shortest(h) + " " + whynot(h));
    } else if (h < 0) {
      w.add(at(files::layer, i, "damping ratio") + shortest(h) + " is negative");
    } else if (h >= 1) {
      w.add(at(files::layer, i, "damping ratio") + shortest(h) +
            " is 1 or more: the ratio is a fraction (0.05 for 5 %), a percentage was probably meant");
    }
  }
}

void spectrumrows(Lines& w, const Site& site) {
  if (!positive(site.scale))
    w.add(at(files::spectrum, 1, "scale factor") + shortest(site.scale) + " " + whynot(site.scale));
  // Periods and accelerations in row order, the accelerations as given,
  // before the scale factor.
  for (std::size_t r = 0; r < site.spectrum.size(); ++r) {
    const std::int64_t line = static_cast<std::int64_t>(r) + 2;
    const double t = site.spectrum[r].period;
    if (!positive(t)) w.add(at(files::spectrum, line, "period") + shortest(t) + " " + whynot(t));
    const double a = site.spectrum[r].acceleration;
    if (!positive(a)) w.add(at(files::spectrum, line, "acceleration") + shortest(a) + " " + whynot(a));
  }
}

std::string fixed(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

}  // namespace

void notetext(Site& site, const InputFile& f) {
  const DecimalComma c = decimalcommaline(f.data);
  if (c.number == 0) return;
  // The line is shown whole, as far as it was kept.
  site.warnings.push_back(located(f.name, c.number) + ": " + quoted(c.line, c.line.size()) +
                          " holds a comma between digits among semicolons; the comma is read as a separator "
                          "(\"0;1,8;160\" is read as 0, 1, 8, 160): the files take a decimal point");
}

std::vector<std::string> sitewarnings(const Site& site, const DepthCount& depths) {
  Lines w;
  for (const std::string& note : site.warnings) w.add(note);
  layerrows(w, site);
  spectrumrows(w, site);
  if (depths.dropped > 0) {
    w.add(std::string(files::depth) + ": " + std::to_string(depths.dropped) + " of " + std::to_string(depths.listed) +
          " depths dropped, outside the column from 0 to " + shortest(basetop(site.layers)) +
          " (the top of the base) or not numbers");
  }
  if (w.more > 0) w.shown.push_back(std::to_string(w.more) + " more warnings not shown");
  return std::move(w.shown);
}

std::vector<std::string> sitewarnings(const Site& site) {
  const double bottom = basetop(site.layers);
  DepthCount depths;
  depths.listed = static_cast<std::int64_t>(site.depths.size());
  for (double z : site.depths)
    if (!incolumn(bottom, z)) ++depths.dropped;
  return sitewarnings(site, depths);
}

std::vector<Warning> sitekind(const Site& site, const DepthCount& depths) {
  std::vector<Warning> out;
  for (std::string& note : sitewarnings(site, depths)) out.push_back({WarningKind::site, std::move(note)});
  return out;
}

std::vector<Warning> sitekind(const Site& site) {
  std::vector<Warning> out;
  for (std::string& note : sitewarnings(site)) out.push_back({WarningKind::site, std::move(note)});
  return out;
}

std::string strainnote(const char* file, double strain, double depth, StrainDriver driver, StrainWords words) {
  if (!(strain > max_linear_strain)) return {};
  // The units slip that makes such strains differs with what drives the
  // column: a spectrum is scaled by S_AG.csv's factor, a record by the
  // factor given with it.
  const char* cause = driver == StrainDriver::record
                          ? "record in other units than the depths (in g: scale factor 9.80665; in cm/s^2: 0.01)"
                          : "spectrum in other units than the depths (gal with depths in m: scale factor 0.01)";
  const std::string head = std::string(file) + ": the largest peak shear strain, " + fixed("%.6g", strain) +
                           " at depth " + shortest(depth);
  if (words == StrainWords::vantorik)
    return head + ", exceeds 0.01 (1 %), beyond what a linear analysis can represent; the usual cause is a " + cause;
  // A soft clay strained by a strong motion reaches some percent; ten
  // percent and more is a soil failing, or numbers in the wrong units.
  if (strain > any_soil_strain)
    return head + ", exceeds 0.1 (10 %), more than any soil takes; the usual cause is a " + cause;
  return head + ", exceeds 0.01 (1 %): the equivalent-linear analysis is beyond its range there (the soil yields); "
                "a nonlinear analysis follows the soil at such strains";
}

void addnote(std::vector<Warning>& notes, WarningKind kind, std::string note) {
  if (note.empty() || std::any_of(notes.begin(), notes.end(), [&](const Warning& w) { return w.text == note; }))
    return;
  notes.push_back({kind, std::move(note)});
}

std::string dampingnote(const Site& site) {
  // Without damping the resonances are as narrow as the frequency grid lets them be.
  if (site.layers.empty() ||
      !std::all_of(site.layers.begin(), site.layers.end(), [](const Layer& l) { return l.damping == 0; }))
    return {};
  return std::string(files::layer) + ": no row has damping, so the random-vibration peaks depend on the frequency grid";
}

std::string misfitnote(double misfit) {
  if (!(misfit > misfit_warning)) return {};
  return "the motion matches the design spectrum only within " + fixed("%.1f", 100 * misfit) + " % rms";
}

std::vector<Warning> rvtnotes(const Site& site, const RvtResult& r, double max_strain_depth) {
  std::vector<Warning> notes = sitekind(site);
  addnote(notes, WarningKind::site, dampingnote(site));
  addnote(notes, WarningKind::strain, strainnote(files::rvt, r.max_strain, max_strain_depth));
  addnote(notes, WarningKind::motion, misfitnote(r.misfit));
  return notes;
}

std::vector<Warning> eqlnotes(const Site& site, const Curves& curves, const EqlResult& r, StrainDriver driver) {
  std::vector<Warning> notes = sitekind(site);
  bool any = false;
  for (std::size_t i = 0; i < curves.layer.size(); ++i) {
    const std::vector<CurvePoint>& curve = curves.layer[i];
    if (curve.empty()) continue;
    any = true;
    // Strains are fractions; a curve reaching 1 (100 %) was written in percent.
    if (curve.back().strain >= 1)
      addnote(notes, WarningKind::curves,
              std::string(files::curves) + ": the curve of layer " + std::to_string(i + 1) + " reaches strain " +
                  shortest(curve.back().strain) +
                  ", 1 or more: strains are fractions (0.001 for 0.1 %), percent was probably given");
  }
  if (!any)
    addnote(notes, WarningKind::curves,
            std::string(files::curves) + " gives no layer a curve: every layer keeps its values, and the "
                                         "iteration is the analysis of the site as given");
  if (r.passes.empty()) return notes;
  const EqlPass& last = r.passes.back();
  double strain = 0, depth = 0;
  for (const EqlLayer& l : last.layers) {
    const auto i = static_cast<std::size_t>(l.row - 1);
    if (i < curves.layer.size() && !curves.layer[i].empty() && l.effective_strain > curves.layer[i].back().strain)
      addnote(notes, WarningKind::curves,
              std::string(files::eql) + ": the effective strain " + fixed("%.6g", l.effective_strain) + " of layer " +
                  std::to_string(l.row) + " on the last pass lies beyond the last point of its curve (strain " +
                  shortest(curves.layer[i].back().strain) + "): its last values are held");
    if (l.peak_strain > strain && i + 1 < last.site.layers.size()) {
      strain = l.peak_strain;
      depth = (last.site.layers[i].top + last.site.layers[i + 1].top) / 2;
    }
  }
  addnote(notes, WarningKind::strain, strainnote(files::eql, strain, depth, driver));
  return notes;
}

std::vector<Warning> timeseriesnotes(const Site& site, const TimeseriesResult& r) {
  std::vector<Warning> notes = sitekind(site);
  double depth = 0;
  for (std::size_t i = 0; i < r.strain.size() && i < r.z.size(); ++i)
    if (r.strain[i] == r.max_strain) {
      depth = r.z[i];
      break;
    }
  addnote(notes, WarningKind::strain, strainnote(files::ts, r.max_strain, depth, StrainDriver::record));
  return notes;
}

std::string createdwarning(std::string_view name) {
  return "warning: " + std::string(name) + " did not exist: created empty";
}

}  // namespace vantorik::detail

namespace vantorik {

std::vector<std::string> site_warnings(const Site& site) { return detail::sitewarnings(site); }

}  // namespace vantorik