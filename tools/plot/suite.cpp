// A suite's figure: what vantorik-suite found over its records, from its
// files and each record's own: the surface spectra and the ratios against
// period, the peaks by depth, each with the records' spread.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "axis.h"
#include "figure.h"
#include "input/reader.h"
#include "panels.h"

namespace plot {

namespace {

const Style record_line{"#a8a8a8", 0.6, "", false};
const Style mean_line{"#1f5fa8", 1.6, "", false};
const Style spread_line{"#1f5fa8", 0.9, "3 2", false};

std::string readin(const std::string& folder, const std::string& name) {
  return vantorik::detail::readwhole(folder == "." ? name : folder + "/" + name);
}

// The records' own curves, the first named for all of them.
void records(Panel& p, const std::vector<std::vector<Point>>& each, std::size_t count) {
  for (std::size_t i = 0; i < each.size(); ++i) {
    Series s{"each record (" + std::to_string(count) + ")", record_line, each[i], false};
    s.listed = i == 0;
    p.series.push_back(std::move(s));
  }
}

// mean and mean × exp(±σ_ln), the spread of a lognormal about it.
void spread(Panel& p, const std::vector<double>& x, const std::vector<double>& mean, const std::vector<double>& sigma,
            bool depth, const char* name) {
  Series m{std::string("mean") + name, mean_line, {}, depth}, up{"mean × exp(±σ_ln)", spread_line, {}, depth},
      down{"", spread_line, {}, depth};
  down.listed = false;
  for (std::size_t k = 0; k < x.size() && k < mean.size() && k < sigma.size(); ++k) {
    const double f = std::isfinite(sigma[k]) ? std::exp(sigma[k]) : std::nan("");
    const auto at = [&](double v) { return depth ? Point{v, x[k]} : Point{x[k], v}; };
    m.points.push_back(at(mean[k]));
    up.points.push_back(at(mean[k] * f));
    down.points.push_back(at(mean[k] / f));
  }
  for (Series* s : {&m, &up, &down}) s->style.markers = false;
  p.series.push_back(std::move(m));
  p.series.push_back(std::move(up));
  p.series.push_back(std::move(down));
}

}  // namespace

SuiteInputs readsuite(const std::string& folder) {
  SuiteInputs in;
  in.result = vantorik::parse_suite_results(readin(folder, vantorik::files::suite_spectra),
                                            readin(folder, vantorik::files::suite_profile),
                                            readin(folder, vantorik::files::suite_records));
  in.site = vantorik::read_site(folder);
  for (const vantorik::SuiteRecord& x : in.result.records) {
    // A suite of the nonlinear method leaves each record's peaks and spectra
    // in nl.csv and nl_spectra.csv, of the same layouts.
    std::error_code ec;
    const bool nl = !std::filesystem::exists(std::filesystem::path(folder) / x.folder / vantorik::files::ts_spectra, ec) &&
                    std::filesystem::exists(std::filesystem::path(folder) / x.folder / vantorik::files::nl_spectra, ec);
    in.spectra.push_back(vantorik::parse_ts_spectra_csv(
        readin(folder, x.folder + "/" + (nl ? vantorik::files::nl_spectra : vantorik::files::ts_spectra))));
    in.peaks.push_back(
        vantorik::parse_ts_csv(readin(folder, x.folder + "/" + (nl ? vantorik::files::nl : vantorik::files::ts))));
  }
  // The random-vibration analysis of the same target, when the suite ran it.
  const std::string rvtfile = std::string(vantorik::files::suite_rvt_folder) + "/" + vantorik::files::rvt_spectra;
  if (::access((folder == "." ? rvtfile : folder + "/" + rvtfile).c_str(), F_OK) == 0)
    in.rvt_spectra = vantorik::parse_rvt_spectra_csv(readin(folder, rvtfile));
  return in;
}

std::string suitefigure(const std::string& folder, const Options& o) { return suitefigure(readsuite(folder), o); }

std::string suitefigure(const SuiteInputs& in, const Options& o) {
  const vantorik::SuiteResult& r = in.result;
  const vantorik::Site& site = in.site;
  std::vector<std::vector<Point>> surfaces, ratios, accelerations, strains, stresses;
  for (std::size_t i = 0; i < r.records.size() && i < in.spectra.size() && i < in.peaks.size(); ++i) {
    const vantorik::TsSpectraTable& t = in.spectra[i];
    const vantorik::TsTable& z = in.peaks[i];
    surfaces.emplace_back(), ratios.emplace_back();
    for (std::size_t k = 0; k < t.period.size(); ++k) {
      surfaces.back().push_back({t.period[k], t.surface[k]});
      ratios.back().push_back({t.period[k], t.surface[k] / t.input[k]});
    }
    accelerations.emplace_back(), strains.emplace_back(), stresses.emplace_back();
    for (std::size_t k = 0; k < z.z.size(); ++k) {
      accelerations.back().push_back({z.aabs[k], z.z[k]});
      strains.back().push_back({z.strain[k], z.z[k]});
      stresses.back().push_back({z.stress[k], z.z[k]});
    }
  }
  const std::size_t n = r.records.size();
  double lo = 0, hi = 0;
  for (std::size_t k = 0; k < r.period.size(); ++k)
    if (r.in_range[k] == 1) lo = lo == 0 ? r.period[k] : lo, hi = r.period[k];

  Panel spectra;
  spectra.id = "suite-spectra";
  spectra.title = "Surface spectra of the records and the site's spectrum";
  spectra.xlabel = "Period T";
  spectra.xunit = unit(o, "s");
  spectra.ylabel = "Spectral acceleration";
  spectra.yunit = unit(o, "m/s²");
  spectra.logx = spectra.logy = true;
  records(spectra, surfaces, n);
  spread(spectra, r.period, r.surface_mean, r.surface_sigma, false, " surface");
  Series target{"target (S_AG.csv)", {"#222222", 1.3, "", false}, {}, false};
  Series sitespectrum{"site's: target × mean ratio", {"#b03a2e", 1.8, "", false}, {}, false};
  for (std::size_t k = 0; k < r.period.size(); ++k) {
    target.points.push_back({r.period[k], r.target[k]});
    sitespectrum.points.push_back({r.period[k], r.site[k]});
  }
  spectra.series.push_back(std::move(target));
  spectra.series.push_back(std::move(sitespectrum));
  if (!r.floor.empty()) {
    Series floor{"floor", {"#6a3d9a", 1.2, "6 2", false}, {}, false};
    for (std::size_t k = 0; k < r.period.size(); ++k) floor.points.push_back({r.period[k], r.floor[k]});
    spectra.series.push_back(std::move(floor));
  }
  if (in.rvt_spectra) {
    const vantorik::RvtSpectraTable& t = *in.rvt_spectra;
    Series rvt{"random vibration: surface", {"#d9730d", 1.3, "5 2.5", false}, {}, false};
    for (std::size_t k = 0; k < t.period.size() && k < t.surface.size(); ++k) rvt.points.push_back({t.period[k], t.surface[k]});
    spectra.series.push_back(std::move(rvt));
  }
  spectra.note = "fitted and checked from " + value(lo) + " to " + value(hi) + " s";

  Panel ratio;
  ratio.id = "suite-ratio";
  ratio.title = "Surface/input response-spectrum ratio";
  ratio.xlabel = "Period T";
  ratio.xunit = unit(o, "s");
  ratio.ylabel = "Ratio";
  ratio.yunit = unit(o, "");
  ratio.logx = ratio.logy = true;
  records(ratio, ratios, n);
  spread(ratio, r.period, r.ratio_mean, r.ratio_sigma, false, " ratio");

  auto profile = [&](const char* id, const char* title, const char* name, const char* si,
                     const std::vector<std::vector<Point>>& each, const std::vector<double>& mean,
                     const std::vector<double>& sigma, bool per_layer) {
    Panel p;
    p.id = id;
    p.title = title;
    p.xlabel = name;
    p.xunit = unit(o, si);
    records(p, each, n);
    for (Series& s : p.series) s.per_layer = per_layer;
    spread(p, r.depth, mean, sigma, true, "");
    for (Series& s : p.series) s.per_layer = per_layer;
    p.legendbelow = true;
    return p;
  };
  const std::vector<Panel> depths = {
      profile("suite-Aabs", "Peak acceleration", "Aabs", "m/s²", accelerations, r.aabs_mean, r.aabs_sigma, false),
      profile("suite-strain", "Peak shear strain", "γmax", "", strains, r.strain_mean, r.strain_sigma, true),
      profile("suite-stress", "Peak shear stress", "τmax", "kPa", stresses, r.stress_mean, r.stress_sigma, true)};

  Svg svg;
  double w = 0, h = 0;
  openpage(svg, o, w, h);
  const double left = 48, right = 14, top = 62;
  svg.text(left, 18, "title", "Suite of " + std::to_string(n) + " records");
  svg.text(w - right, 18, "units", o.si ? "Units: SI" : "Units: input units");
  const double xyw = 0.46 * (w - left - right), gap = 58;
  const double xyh = (h - top - 30 - 64) / 2;
  xypanel(svg, spectra, {left, top, xyw, xyh}, xyw + gap - 8);
  xypanel(svg, ratio, {left, top + xyh + 64, xyw, xyh}, xyw + gap - 8);
  Depth d;
  for (const vantorik::Layer& l : site.layers) d.tops.push_back(l.top);
  const double deepest = r.depth.empty() ? 1 : std::max(*std::max_element(r.depth.begin(), r.depth.end()), 1e-9);
  const double x0 = left + xyw + gap + 20, dgap = 24;
  const double dw = (w - x0 - right - 2 * dgap) / 3;
  const double dtop = top + 30, dh = h - dtop - 30 - 60;
  d.axis = range(0, deepest, stepsfor(dh) + 2);
  svg.text(x0 - 34, dtop + dh / 2, "plabel", "Depth z" + scaletitle(d.axis) + unit(o, "m"), -90);
  for (std::size_t k = 0; k < depths.size(); ++k)
    depthpanel(svg, depths[k], {x0 + static_cast<double>(k) * (dw + dgap), dtop, dw, dh}, d, k == 0, dw + dgap - 4);
  svg.close("svg");
  return svg.out;
}

}  // namespace plot
