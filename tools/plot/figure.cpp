// The nine panels built from a site and its results, and laid out on the page.
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/design.h"
#include "figure.h"
#include "panels.h"

namespace plot {

std::string unit(const Options& o, const char* si) {
  if (!*si) return " (–)";
  return o.si ? std::string(" (") + si + ")" : " (input units)";
}

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double pt_per_mm = 72 / 25.4;

// A value of the title: with its SI unit only when the units are known.
std::string quantity(const Options& o, const char* name, double v, const char* si) {
  std::string s = std::string(name) + " = " + value(v);
  if (o.si && *si) s += std::string(" ") + si;
  return s;
}

double first(const std::vector<double>& v) { return v.empty() ? nan : v[0]; }

const Style line_main{"#1f5fa8", 1.4, "", true};
// The second method dashed and in a colour of its own, so that the two stay
// apart in print and in grey.
const Style line_rvt{"#d9730d", 1.3, "5 2.5", true};
// The recorded motion's, a third colour and dash.
const Style line_ts{"#2e8b57", 1.3, "1.5 1.5", true};
// The nonlinear analysis's, a fourth.
const Style line_nl{"#b03a2e", 1.4, "6 1.5 1.5 1.5", true};

// The legend's names of the methods; a depth panel is too narrow for more.
constexpr const char* pullback_name = "pull-back";
constexpr const char* rvt_name = "RVT";
constexpr const char* ts_name = "record";
constexpr const char* nl_name = "nonlinear";

// ------------------------------------------------------------ depth panels

Depth depthframe(const Inputs& in, int steps) {
  Depth d;
  for (const vantorik::Layer& l : in.site.layers) d.tops.push_back(l.top);
  double lo = 0, hi = d.tops.empty() ? 0 : d.tops.back();
  std::vector<const std::vector<double>*> depths = {&in.mode.depth, &in.response.z};
  if (in.rvt) depths.push_back(&in.rvt->z);
  if (in.ts) depths.push_back(&in.ts->z);
  if (in.nl) depths.push_back(&in.nl->z);
  for (const std::vector<double>* zs : depths)
    for (double z : *zs)
      if (std::isfinite(z)) lo = std::min(lo, z), hi = std::max(hi, z);
  if (!(hi > lo)) hi = lo + 1;
  d.axis = range(lo, hi, steps);
  return d;
}

// Velocity and design velocity as steps, down to the top of the base, where
// the line steps out to the base's value; damping on its own scale.
Panel soilpanel(const Inputs& in, const Options& o) {
  Panel p;
  p.id = "soil";
  p.title = "Soil profile";
  p.xlabel = "vs, cv·vs";
  p.xunit = unit(o, "m/s");
  Series vs{"vs", line_main, {}, false}, vd{"cv·vs", {"#b03a2e", 1.4, "4 2", true}, {}, false};
  Series h{"h", {"#6e6e6e", 1.0, "1.5 1.5", true}, {}, false};
  const std::vector<vantorik::Layer>& ls = in.site.layers;
  for (std::size_t i = 0; i < ls.size(); ++i) {
    const double bottom = i + 1 < ls.size() ? ls[i + 1].top : ls[i].top;
    for (double z : {ls[i].top, bottom}) {
      vs.points.push_back({ls[i].velocity, z});
      vd.points.push_back({ls[i].coefficient * ls[i].velocity, z});
      if (i + 1 < ls.size()) h.points.push_back({ls[i].damping, z});
    }
  }
  vs.style.markers = vd.style.markers = h.style.markers = false;
  p.series = {vs, vd};
  p.lower = {h};
  p.lowerlabel = "damping h";
  p.lowerunit = unit(o, "");
  return p;
}

Panel responsepanel(const char* id, const char* title, const char* name, std::string unit,
                    const std::vector<double>& z, const std::vector<double>& v, bool per_layer) {
  Panel p;
  p.id = id;
  p.title = title;
  p.xlabel = name;
  p.xunit = std::move(unit);
  Series s{pullback_name, line_main, {}, per_layer};
  for (std::size_t i = 0; i < z.size() && i < v.size(); ++i) s.points.push_back({v[i], z[i]});
  p.series.push_back(std::move(s));
  return p;
}

// Another method's profile of the same quantity laid over a panel.
void overlay(Panel& p, std::string name, const std::vector<double>& z, const std::vector<double>& v,
             const Style& style = line_rvt) {
  Series s{std::move(name), style, {}, p.series.front().per_layer};
  for (std::size_t i = 0; i < z.size() && i < v.size(); ++i) s.points.push_back({v[i], z[i]});
  p.series.push_back(std::move(s));
  p.legendbelow = true;
}

std::vector<Panel> depthpanels(const Inputs& in, const Options& o) {
  const vantorik::ModeTable& m = in.mode;
  const vantorik::ResponseTable& r = in.response;
  std::vector<double> phi;  // the first mode's column
  for (std::size_t i = 0; m.nmode > 0 && i * static_cast<std::size_t>(m.nmode) < m.phi.size(); ++i)
    phi.push_back(m.phi[i * static_cast<std::size_t>(m.nmode)]);
  std::vector<Panel> ps;
  ps.push_back(soilpanel(in, o));
  ps.push_back(responsepanel("phi", "Mode shape (mode 1)", "φ", unit(o, ""), m.depth, phi, false));
  ps.push_back(responsepanel("Amax", "Peak acceleration", "Amax", unit(o, "m/s²"), r.z, r.amax, false));
  ps.push_back(responsepanel("Vmax", "Peak velocity", "Vmax", unit(o, "m/s"), r.z, r.vmax, false));
  ps.push_back(responsepanel("Dmax", "Peak displacement", "Dmax", unit(o, "m"), r.z, r.dmax, false));
  ps.push_back(responsepanel("gmamax", "Peak shear strain", "γmax", unit(o, ""), r.z, r.strain, true));
  ps.push_back(responsepanel("taumax", "Peak shear stress", "τmax", unit(o, "kPa"), r.z, r.stress, true));
  if (in.rvt) {
    // The pull-back's acceleration is relative to the top of the base, RVT's
    // absolute: the legend says which is which.
    const vantorik::RvtTable& t = *in.rvt;
    Panel& a = ps[2];
    a.xlabel = "Amax, Aabs";
    a.series.front().name = "pull-back, relative";
    overlay(a, std::string(rvt_name) + ", absolute", t.z, t.aabs);
    overlay(ps[4], rvt_name, t.z, t.drel);
    overlay(ps[5], rvt_name, t.z, t.strain);
    overlay(ps[6], rvt_name, t.z, t.stress);
  }
  // A record's peaks, linear or nonlinear: acceleration absolute, velocity
  // and displacement relative to the top of the base as the pull-back's.
  auto intime = [&](const vantorik::TsTable& t, const char* name, const Style& style) {
    Panel& a = ps[2];
    a.xlabel = "Amax, Aabs";
    a.series.front().name = "pull-back, relative";
    overlay(a, std::string(name) + ", absolute", t.z, t.aabs, style);
    overlay(ps[3], name, t.z, t.vrel, style);
    overlay(ps[4], name, t.z, t.drel, style);
    overlay(ps[5], name, t.z, t.strain, style);
    overlay(ps[6], name, t.z, t.stress, style);
  };
  if (in.ts) intime(*in.ts, ts_name, line_ts);
  if (in.nl) intime(*in.nl, nl_name, line_nl);
  return ps;
}

// ------------------------------------------------------------ spectrum and transfer

// The transfer amplitude from the top of the base to the input row's outcrop;
// NaN where the library refuses the frequency.
double amplitude(const vantorik::Site& site, double f) {
  try {
    return vantorik::transfer_amplitude(site, site.input_row, f);
  } catch (const vantorik::Error&) {
    return nan;
  }
}

// Periods at which the pull-back is drawn: evenly on the logarithmic axis
// over the spectrum's range, with the given periods and the natural period.
std::vector<double> samples(const vantorik::Site& site, double ts) {
  std::vector<double> t;
  for (const vantorik::SpectrumPoint& p : site.spectrum) t.push_back(p.period);
  if (t.size() >= 2 && t.front() > 0 && t.back() > t.front() && std::isfinite(t.back())) {
    const double ratio = std::log(t.back() / t.front());
    for (int k = 1; k < 300; ++k) t.push_back(t.front() * std::exp(ratio * k / 300));
    if (ts > t.front() && ts < t.back()) t.push_back(ts);
  }
  std::sort(t.begin(), t.end());
  return t;
}

// narrow: a third panel shares the row, and the titles take their short form.
Panel spectrumpanel(const Inputs& in, const Options& o, bool narrow) {
  const vantorik::Site& site = in.site;
  const double ts = first(in.mode.period), sag = first(in.mode.s_ag), absh = first(in.mode.absh);
  Panel p;
  p.id = "spectrum";
  p.title = site.input_row == 0 ? "Input spectrum, given at the top of the base"
            : narrow              ? "Spectra; input at the outcrop of row " + std::to_string(site.input_row)
                                  : "Input spectrum at the outcrop of row " + std::to_string(site.input_row) +
                                        ", pulled back to the top of the base";
  p.xlabel = "Period T";
  p.xunit = unit(o, "s");
  p.ylabel = "Spectral acceleration";
  p.yunit = unit(o, "m/s²");
  p.logx = p.logy = true;
  const std::string scaled = site.scale == 1 ? "" : " × " + value(site.scale);
  Series given{"input spectrum" + scaled, line_main, {}, false};
  for (const vantorik::SpectrumPoint& q : site.spectrum) given.points.push_back({q.period, q.acceleration * site.scale});
  Series pulled{"pull-back: S / |H(T)|", {"#b03a2e", 1.2, "", false}, {}, false};
  const vantorik::detail::Design design = vantorik::detail::design(site);
  for (double t : samples(site, ts)) pulled.points.push_back({t, vantorik::detail::designat(design, t) / amplitude(site, 1 / t)});
  p.series = {given, pulled};
  if (in.rvt_spectra) {
    const vantorik::RvtSpectraTable& r = *in.rvt_spectra;
    Series basetop{"RVT: base top", {"#d9730d", 1.3, "5 2.5", false}, {}, false};
    Series surface{"RVT: surface", {"#6a3d9a", 1.3, "2 2", false}, {}, false};
    for (std::size_t i = 0; i < r.period.size(); ++i) {
      basetop.points.push_back({r.period[i], i < r.basetop.size() ? r.basetop[i] : nan});
      surface.points.push_back({r.period[i], i < r.surface.size() ? r.surface[i] : nan});
    }
    p.series.push_back(std::move(basetop));
    p.series.push_back(std::move(surface));
  }
  if (in.ts_spectra) {
    const vantorik::TsSpectraTable& r = *in.ts_spectra;
    Series input{"record: input", {"#7f7f7f", 1.0, "", false}, {}, false};
    Series basetop{"record: base top", {"#2e8b57", 1.3, "1.5 1.5", false}, {}, false};
    Series surface{"record: surface", {"#2e8b57", 1.4, "", false}, {}, false};
    for (std::size_t i = 0; i < r.period.size(); ++i) {
      input.points.push_back({r.period[i], i < r.input.size() ? r.input[i] : nan});
      basetop.points.push_back({r.period[i], i < r.basetop.size() ? r.basetop[i] : nan});
      surface.points.push_back({r.period[i], i < r.surface.size() ? r.surface[i] : nan});
    }
    p.series.push_back(std::move(input));
    p.series.push_back(std::move(basetop));
    p.series.push_back(std::move(surface));
  }
  if (in.nl_spectra) {
    // The same record's input is drawn once, with the record's analysis.
    const vantorik::SpectraTable& r = *in.nl_spectra;
    Series input{"record: input", {"#7f7f7f", 1.0, "", false}, {}, false};
    Series surface{"nonlinear: surface", {"#b03a2e", 1.4, "6 1.5 1.5 1.5", false}, {}, false};
    for (std::size_t i = 0; i < r.period.size(); ++i) {
      input.points.push_back({r.period[i], i < r.input.size() ? r.input[i] : nan});
      surface.points.push_back({r.period[i], i < r.surface.size() ? r.surface[i] : nan});
    }
    if (!in.ts_spectra) p.series.push_back(std::move(input));
    p.series.push_back(std::move(surface));
  }
  p.markx = ts;
  p.markxtext = quantity(o, "Ts", ts, "s");
  if (absh == 1)
    p.marks = {{ts, sag, "S_AG = " + value(sag) + " (absH = 1)"}};
  else
    p.marks = {{ts, sag, "S_AG = " + value(sag)}, {ts, sag / absh, "S_AG/absH = " + value(sag / absh)}};
  if (site.input_row == 0) p.note = "given at the top of the base: |H| = 1, nothing pulled back";
  return p;
}

Panel transferpanel(const Inputs& in, const Options& o, bool narrow) {
  const vantorik::Site& site = in.site;
  const double fs = first(in.mode.frequency);
  Panel p;
  p.id = "transfer";
  // The pull-back's transfer, from the top of the base to the outcrop the
  // spectrum is given at: not the surface's amplification, which the
  // amplification panel shows.
  p.title = site.input_row == 0 ? "Pull-back transfer |H| (spectrum at the top of the base: 1)"
            : narrow              ? "Pull-back |H|: outcrop of row " + std::to_string(site.input_row) + " / base top"
                                  : "Pull-back transfer |H|: outcrop of row " + std::to_string(site.input_row) +
                                        " over the top of the base (not the surface's amplification)";
  p.xlabel = "Frequency f";
  p.xunit = unit(o, "Hz");
  p.ylabel = "|H|";
  p.yunit = unit(o, "");
  p.xband = true;
  const bool known = fs > 0 && std::isfinite(3 * fs);
  p.xhi = known ? 3 * fs : 10;
  Series h{"|H(f)|", line_main, {}, false};
  h.style.markers = false;
  std::vector<double> fs_all;
  for (int k = 0; k <= 400; ++k) fs_all.push_back(p.xhi * k / 400);
  if (known) fs_all.push_back(fs);  // the peak itself, not only its neighbours
  std::sort(fs_all.begin(), fs_all.end());
  for (double f : fs_all) h.points.push_back({f, amplitude(site, f)});
  p.series = {h};
  if (known) {
    const double at = amplitude(site, fs);
    p.markx = fs;
    p.markxtext = quantity(o, "fs", fs, "Hz");
    p.marks = {{fs, at, "|H(fs)| = " + value(at, 6)}};
  } else {
    p.note = "no natural frequency to mark";
  }
  return p;
}

// The surface over the input: the 5 %-damped response-spectrum ratio of the
// record and of the random-vibration analysis, and the record's Fourier
// ratio, at T = 1/f, over the spectra's periods.
// With a record the pull-back's |H| is drawn here too, at T = 1/f, in place
// of a panel of its own: it is the transfer to the outcrop the spectrum is
// given at, not the surface's amplification, and the legend says so.
Panel amplificationpanel(const Inputs& in, const Options& o, bool transfer) {
  Panel p;
  p.id = "amplification";
  p.title = "Amplification: surface over input";
  p.xlabel = "Period T";
  p.xunit = unit(o, "s");
  p.ylabel = "Surface / input";
  p.yunit = unit(o, "");
  p.logx = p.logy = true;
  auto ratio = [](std::string name, Style style, const vantorik::SpectraTable& t) {
    Series s{std::move(name), style, {}, false};
    s.style.markers = false;
    for (std::size_t i = 0; i < t.period.size() && i < t.surface.size() && i < t.input.size(); ++i)
      s.points.push_back({t.period[i], t.surface[i] / t.input[i]});
    return s;
  };
  if (in.ts_transfer && in.ts_spectra && !in.ts_spectra->period.empty()) {
    const double lo = in.ts_spectra->period.front(), hi = in.ts_spectra->period.back();
    Series f{"record: Fourier ratio at T = 1/f", {"#9a9a9a", 0.6, "", false}, {}, false};
    const vantorik::TsTransferTable& t = *in.ts_transfer;
    for (std::size_t i = t.frequency.size(); i-- > 0;)
      if (i < t.ratio.size() && t.frequency[i] > 0 && 1 / t.frequency[i] >= lo && 1 / t.frequency[i] <= hi)
        f.points.push_back({1 / t.frequency[i], t.ratio[i]});
    p.series.push_back(std::move(f));
  }
  if (transfer && in.site.input_row > 0 && in.ts_spectra && !in.ts_spectra->period.empty()) {
    Series h{"pull-back |H| at T = 1/f",
             {"#1f5fa8", 1.0, "4 2", false}, {}, false};
    // Finer than the spectra's periods, and through the natural period
    // itself: the peaks of |H| are narrow.
    const double fs = first(in.mode.frequency);
    std::vector<double> ts;
    const double t0 = in.ts_spectra->period.front(), t1 = in.ts_spectra->period.back();
    for (int k = 0; k <= 600; ++k) ts.push_back(t0 * std::pow(t1 / t0, k / 600.0));
    if (fs > 0 && 1 / fs > t0 && 1 / fs < t1) ts.push_back(1 / fs);
    std::sort(ts.begin(), ts.end());
    for (double t : ts) h.points.push_back({t, amplitude(in.site, 1 / t)});
    p.series.push_back(std::move(h));
    if (fs > 0 && std::isfinite(fs)) p.marks = {{1 / fs, amplitude(in.site, fs), "|H(fs)| = " + value(amplitude(in.site, fs), 6)}};
  }
  if (in.ts_spectra) p.series.push_back(ratio("record: response-spectrum ratio", {"#2e8b57", 1.4, "", false}, *in.ts_spectra));
  if (in.rvt_spectra && !in.rvt_spectra->input.empty())
    p.series.push_back(ratio("RVT: response-spectrum ratio", {"#d9730d", 1.3, "5 2.5", false}, *in.rvt_spectra));
  if (in.nl_spectra)
    p.series.push_back(ratio("nonlinear: response-spectrum ratio", {"#b03a2e", 1.4, "6 1.5 1.5 1.5", false}, *in.nl_spectra));
  p.markx = first(in.mode.period);
  p.markxtext = quantity(o, "Ts", p.markx, "s");
  return p;
}

// The record's input and the surface's absolute acceleration against time.
// A history holds thousands of samples, more than the panel has points: each
// stretch of samples that falls on one point of the width is drawn by its
// least and largest value, in the order they come, so that every peak stays.
Series history(std::string name, Style style, const std::vector<double>& t, const std::vector<double>& a,
               double width) {
  Series s{std::move(name), style, {}, false};
  s.style.markers = false;
  const std::size_t n = std::min(t.size(), a.size());
  const std::size_t stretch = std::max<std::size_t>(1, n / std::max<std::size_t>(1, static_cast<std::size_t>(width)));
  for (std::size_t i = 0; i < n; i += stretch) {
    std::size_t lo = i, hi = i;
    for (std::size_t j = i; j < std::min(n, i + stretch); ++j) {
      if (a[j] < a[lo]) lo = j;
      if (a[j] > a[hi]) hi = j;
    }
    for (std::size_t j : {std::min(lo, hi), std::max(lo, hi)}) {
      s.points.push_back({t[j], a[j]});
      if (lo == hi) break;
    }
  }
  return s;
}

Panel historypanel(const Inputs& in, const Options& o, double width) {
  const vantorik::TsSurfaceTable& h = *in.ts_surface;
  Panel p;
  p.id = "histories";
  p.title = "Recorded motion: acceleration";
  p.xlabel = "Time t";
  p.xunit = unit(o, "s");
  p.ylabel = "Acceleration";
  p.yunit = unit(o, "m/s²");
  // The input over the surface: the smaller of the two on a soil that amplifies.
  p.series = {history("surface, absolute", {"#2e8b57", 0.7, "", false}, h.time, h.surface, width),
              history("input (record as applied)", {"#555555", 0.5, "", false}, h.time, h.input, width)};
  double peak[2] = {0, 0};
  for (std::size_t i = 0; i < h.time.size(); ++i) {
    if (i < h.input.size()) peak[0] = std::max(peak[0], std::fabs(h.input[i]));
    if (i < h.surface.size()) peak[1] = std::max(peak[1], std::fabs(h.surface[i]));
  }
  p.note = "peak: input " + value(peak[0]) + ", surface " + value(peak[1]);
  return p;
}

// The nonlinear analysis's stress against strain at the middle of the
// layers it kept, one loop a layer, every sample: the loops close on
// themselves, and a thinned history would cut their corners.
Panel looppanel(const Inputs& in, const Options& o) {
  const vantorik::NlLoopsTable& t = *in.nl_loops;
  Panel p;
  p.id = "loops";
  p.title = "Nonlinear: stress–strain loops";
  p.xlabel = "Shear strain γ";
  p.xunit = unit(o, "");
  p.ylabel = "Shear stress τ";
  p.yunit = unit(o, "kPa");
  static const char* const colours[] = {"#b03a2e", "#1f5fa8", "#2e8b57", "#6a3d9a", "#d9730d", "#555555"};
  double peak = 0;
  for (std::size_t l = 0; l < t.rows.size(); ++l) {
    Series s{"layer " + std::to_string(t.rows[l]), {colours[l % 6], 0.6, "", false}, {}, false};
    s.style.markers = false;
    for (std::size_t i = 0; i < t.strain[l].size() && i < t.stress[l].size(); ++i) {
      s.points.push_back({t.strain[l][i], t.stress[l][i]});
      peak = std::max(peak, std::fabs(t.stress[l][i]));
    }
    p.series.push_back(std::move(s));
  }
  if (t.rows.empty())
    p.note = "no loops kept: give --loops to vantorik-timeseries --method nonlinear";
  else
    p.note = "largest stress " + value(peak);
  return p;
}

// ------------------------------------------------------------ page

struct Layout {
  double w = 0, h = 0;          // the page in pt
  double title = 0;             // baseline of the title line
  std::vector<double> values;   // baselines of the modal value lines
  std::vector<Box> depth;       // the seven depth panels
  std::vector<Box> lower;       // the spectra, the transfer, and the amplification and histories when drawn
  double depthroom = 0, lowerroom = 0;  // the width of a panel's title lines: the panel and its gap
};

constexpr double left = 48, right = 14, depthgap = 20, lowergap = 58;

// The modal values of the first mode, as one line or, on a narrow page, two.
std::vector<std::string> valuelines(const Inputs& in, const Options& o, double width) {
  const vantorik::ModeTable& m = in.mode;
  const std::string a = "Mode 1:  " + quantity(o, "fs", first(m.frequency), "Hz") + " · " + quantity(o, "Ts", first(m.period), "s") +
                        " · " + quantity(o, "h", first(m.damping), "") + " · " + quantity(o, "β", first(m.beta), "") +
                        " · " + quantity(o, "rMe", first(m.rme), "");
  const std::string b = quantity(o, "absH", first(m.absh), "") + " · " + quantity(o, "cD", first(m.cd), "") +
                        " · " + quantity(o, "S_AG", first(m.s_ag), "m/s²") + " · " +
                        quantity(o, "S_DB", first(m.s_db), "m");
  // About half an em per character of this face.
  if (0.55 * title_pt * static_cast<double>(a.size() + b.size() + 3) < width) return {a + " · " + b};
  return {a, b};
}

double pagewidth(const Options& o) { return std::floor(o.width_mm * pt_per_mm * 100) / 100; }

// The widths of the panels, which the titles' lines depend on.
void widths(Layout& l, std::size_t lower) {
  const double w1 = (l.w - left - right - 6 * depthgap) / 7;
  auto across = [&](std::size_t n) {
    return (l.w - left - right - static_cast<double>(n - 1) * lowergap) / static_cast<double>(n);
  };
  const double w2 = across(lower);
  l.depthroom = w1 + depthgap - 4;
  l.lowerroom = w2 + lowergap - 8;
  l.depth.assign(7, Box{0, 0, w1, 0});
  l.lower.assign(lower, Box{0, 0, w2, 0});
}

// depthhead, lowerhead: the room the panels' title lines take beyond one
// title line and one label line (depth) or one title line (x-y).
// lowerlegend: the tallest legend of a lower panel, which must fit inside it.
void place(Layout& l, const Options& o, std::size_t valuecount, std::size_t legendrows, double depthhead,
           double lowerhead, double lowerlegend) {
  // Rounded down to the hundredths the viewBox carries, so that a user unit
  // prints at least as large as a point and no text falls below its size.
  l.h = std::floor(o.height_mm * pt_per_mm * 100) / 100;
  l.title = 18;
  l.values.clear();
  for (std::size_t i = 0; i < valuecount; ++i) l.values.push_back(31 + 11 * static_cast<double>(i));
  const double top = l.values.back() + 46 + depthhead;
  // Between the rows: the soil panel's damping scale, or the legends of two
  // profiles, clear of the titles of the lower panels.
  const double between = (legendrows > 1 ? std::max(44.0, 4 + legendheight(legendrows) + 22) : 44) + lowerhead;
  const double room = l.h - top - 30 - between;
  const double h2 = std::max(0.4 * room, lowerlegend + 10), h1 = room - h2;
  for (std::size_t k = 0; k < l.depth.size(); ++k)
    l.depth[k] = {left + static_cast<double>(k) * (l.depth[k].w + depthgap), top, l.depth[k].w, h1};
  const double y2 = top + h1 + between;
  for (std::size_t k = 0; k < l.lower.size(); ++k)
    l.lower[k] = {left + static_cast<double>(k) * (l.lower[k].w + lowergap), y2, l.lower[k].w, h2};
}

}  // namespace

namespace {

const char* const style =
    "<style>\r\n"
    "text { fill: #222; font-size: 7.5px; }\r\n"
    ".title { font-size: 11px; font-weight: bold; }\r\n"
    ".values { font-size: 8.5px; }\r\n"
    ".units { font-size: 8px; text-anchor: end; fill: #444; }\r\n"
    ".ptitle { font-size: 8.5px; font-weight: bold; text-anchor: middle; }\r\n"
    ".pvalues { font-size: 7.5px; text-anchor: middle; fill: #333; }\r\n"
    ".plabel { font-size: 7.5px; text-anchor: middle; font-style: italic; fill: #333; }\r\n"
    ".xlabel { font-size: 7px; text-anchor: middle; }\r\n"
    ".ylabel { font-size: 7px; text-anchor: end; }\r\n"
    ".lowerscale { fill: #555; }\r\n"
    ".area { fill: #fcfcfc; stroke: none; }\r\n"
    ".frame { fill: none; stroke: #333; stroke-width: 0.8; }\r\n"
    ".grid { stroke: #e4e4e4; stroke-width: 0.5; }\r\n"
    ".minor { stroke: #f0f0f0; }\r\n"
    ".zero { stroke: #999; stroke-width: 0.6; }\r\n"
    ".tick { stroke: #333; stroke-width: 0.6; }\r\n"
    ".interface { stroke: #a0522d; stroke-width: 0.5; stroke-dasharray: 3 2; }\r\n"
    ".base { stroke-width: 1.2; stroke-dasharray: none; }\r\n"
    ".curve { fill: none; stroke-linejoin: round; }\r\n"
    ".point { fill: #fff; stroke-width: 0.8; }\r\n"
    ".note { font-size: 7px; fill: #777; font-style: italic; text-anchor: middle; paint-order: stroke; stroke: #fff; stroke-width: 2px; }\r\n"
    ".legend { fill: #fff; fill-opacity: 0.9; stroke: #bbb; stroke-width: 0.5; }\r\n"
    ".legend-text { font-size: 7px; }\r\n"
    ".markline { stroke: #555; stroke-width: 0.6; stroke-dasharray: 2 2; }\r\n"
    ".mark { font-size: 7.5px; paint-order: stroke; stroke: #fff; stroke-width: 2.5px; stroke-linejoin: round; }\r\n"
    ".start { text-anchor: start; }\r\n"
    ".end { text-anchor: end; }\r\n"
    ".markpoint { fill: #222; stroke: none; }\r\n"
    "</style>\r\n";

void header(Svg& svg, const Layout& l, const Options& o) {
  svg.raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
  svg.open("svg", {{"xmlns", "http://www.w3.org/2000/svg"},
                   {"version", "1.1"},
                   {"width", value(o.width_mm, 6) + "mm"},
                   {"height", value(o.height_mm, 6) + "mm"},
                   {"viewBox", "0 0 " + num(l.w) + " " + num(l.h)},
                   {"font-family", "DejaVu Sans, Helvetica, Arial, sans-serif"}});
  svg.raw(style);
  svg.leaf("rect", {{"width", "100%"}, {"height", "100%"}, {"fill", "#fff"}});
}

void titles(Svg& svg, const Layout& l, const Inputs& in, const Options& o, const std::vector<std::string>& lines) {
  std::string title = in.name.empty() ? "vantorik" : in.name;
  // After vantorik-eql the panels are of the profile it converged to.
  if (in.profile == vantorik::files::layer_eq) title += " · converged profile (layer_eq.csv)";
  std::string units = o.si ? "Units: SI (depth m, density t/m³, velocity m/s, acceleration m/s²)"
                           : "Units: input units (those of the input files)";
  // On a narrow page the units take their short form, and a long title gives
  // up its end rather than run into them.
  const double room = l.w - left - right - 12;
  auto wide = [](const std::string& t, double pt) { return 0.55 * pt * static_cast<double>(t.size()); };
  if (wide(title, 11) + wide(units, 8) > room) units = o.si ? "Units: SI" : "Units: input units";
  const std::string ellipsis = "…";
  std::string kept = title;
  while (kept.size() > 8 && wide(kept + ellipsis, 11) + wide(units, 8) > room) {
    // One character less, whatever its length in UTF-8.
    while (kept.size() > 1 && (static_cast<unsigned char>(kept.back()) & 0xC0) == 0x80) kept.pop_back();
    kept.pop_back();
    title = kept + ellipsis;
  }
  svg.text(left, l.title, "title", title);
  svg.text(l.w - right, l.title, "units", units);
  for (std::size_t i = 0; i < lines.size(); ++i) svg.text(left, l.values[i], "values", lines[i]);
}

}  // namespace

// The document's start for a page of the options' size, for other figures.
void openpage(Svg& svg, const Options& o, double& w, double& h) {
  Layout l;
  l.w = pagewidth(o);
  l.h = std::floor(o.height_mm * pt_per_mm * 100) / 100;
  header(svg, l, o);
  w = l.w;
  h = l.h;
}

std::string figure(const Inputs& in, const Options& o) {
  const std::vector<std::string> lines = valuelines(in, o, o.width_mm * pt_per_mm - left - right);
  const std::size_t methods = 1 + (in.rvt ? 1 : 0) + (in.ts ? 1 : 0) + (in.nl ? 1 : 0);
  const bool amplification = in.ts_spectra || in.nl_spectra || (in.rvt_spectra && !in.rvt_spectra->input.empty());
  Layout l;
  l.w = pagewidth(o);
  // A record's amplification panel takes the transfer's place: three lower
  // panels at most, so that a small page still holds them.
  const bool transfer = !in.ts_spectra;
  widths(l, 1 + (transfer ? 1 : 0) + (amplification ? 1 : 0) + (in.ts_surface ? 1 : 0) + (in.nl_loops ? 1 : 0));
  const std::vector<Panel> panels = depthpanels(in, o);
  // The long titles of the lower panels where they fit on one line.
  bool narrow = false;
  for (const Panel& p : {spectrumpanel(in, o, false), transferpanel(in, o, false)})
    narrow = narrow || fit(p.title, l.lowerroom, title_pt).size() > 1;
  std::vector<Panel> lower = {spectrumpanel(in, o, narrow)};
  if (transfer) lower.push_back(transferpanel(in, o, narrow));
  if (amplification) lower.push_back(amplificationpanel(in, o, !transfer));
  if (in.ts_surface) lower.push_back(historypanel(in, o, 2 * l.lower.back().w));
  if (in.nl_loops) lower.push_back(looppanel(in, o));
  // Room for the titles and labels that take more than a line, the axis's
  // power of ten counted at its longest.
  double depthhead = 0, lowerhead = 0;
  for (const Panel& p : panels) {
    const Header h = depthheader(p, l.depthroom, " (×10⁻⁰⁰)");
    depthhead = std::max(depthhead, 11 * static_cast<double>(h.title.size() - 1) + 10 * static_cast<double>(h.values.size() - 1));
  }
  for (const Panel& p : lower) lowerhead = std::max(lowerhead, headerheight(xyheader(p, l.lowerroom)) - 11 + 2);
  // The legends under the depth panels, their names fitted to the panels.
  std::size_t rows = methods;
  for (const Panel& p : panels)
    if (p.legendbelow) rows = std::max(rows, legendrows(p.series, l.depth[0].w));
  double lowerlegend = 0;
  for (const Panel& p : lower)
    if (p.series.size() > 1) lowerlegend = std::max(lowerlegend, legendheight(legendrows(p.series, l.lower[0].w)));
  place(l, o, lines.size(), rows, depthhead, lowerhead, lowerlegend);

  Svg svg;
  header(svg, l, o);
  titles(svg, l, in, o, lines);
  const Depth depth = depthframe(in, stepsfor(l.depth[0].h) + 2);
  const double axisy = l.depth[0].y + l.depth[0].h / 2;
  svg.text(14, axisy, "plabel", "Depth z" + scaletitle(depth.axis) + unit(o, "m"), -90);
  for (std::size_t k = 0; k < panels.size(); ++k) depthpanel(svg, panels[k], l.depth[k], depth, k == 0, l.depthroom);
  for (std::size_t k = 0; k < lower.size(); ++k) xypanel(svg, lower[k], l.lower[k], l.lowerroom);
  svg.close("svg");
  return svg.out;
}

}  // namespace plot
