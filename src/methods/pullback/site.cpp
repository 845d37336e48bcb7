#include "methods/pullback/site.h"

#include <cstdio>
#include <limits>

#include "core/column.h"
#include "core/design.h"
#include "core/stop.h"
#include "input/depth.h"
#include "input/layer.h"
#include "input/plausible.h"
#include "input/spectrum.h"

namespace vantorik::detail {

namespace {

void createlayers(AnalysisState& s, std::int64_t nl) {
  s.nlayer = static_cast<std::int32_t>(nl);
  create(s.zt, 1, nl + 1, "zt", files::layer);
  create(s.rho, 1, nl + 1, "rho", files::layer);
  create(s.vs, 1, nl + 1, "vs", files::layer);
  create(s.cv, 1, nl + 1, "cv", files::layer);
  create(s.vsd, 1, nl + 1, "vsd", files::layer);
  create(s.he, 1, nl + 1, "he", files::layer);
  create(s.th, 1, nl, "th", files::layer);
  create(s.r, 1, nl, "r", files::layer);
  create(s.a0, 1, nl + 1, "a0", files::layer);
  create(s.b0, 1, nl + 1, "b0", files::layer);
  create(s.a, nl + 1, s.nmode, "a", files::layer);
  create(s.b, nl + 1, s.nmode, "b", files::layer);
}

std::int32_t count32(std::size_t n, const char* what) {
  if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw UsageError(std::string("vantorik: too many ") + what);
  return static_cast<std::int32_t>(n);
}

std::string fixed(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

}  // namespace

void createmodes(AnalysisState& s, std::int32_t nmode) {
  s.nmode = nmode;
  create(s.fn, 0, nmode, "fn");
  create(s.hm, 1, nmode, "hm");
  create(s.cd, 1, nmode, "cd");
  create(s.beta, 1, nmode, "beta");
  create(s.rme, 1, nmode, "rme");
  create(s.s_ag, 1, nmode, "s_ag");
  create(s.s_db, 1, nmode, "s_db");
  create(s.absh, 1, nmode, "absh");
}

void putlayers(AnalysisState& s, const std::vector<Layer>& layers) {
  createlayers(s, static_cast<std::int64_t>(layers.size()) - 1);
  for (std::int64_t i = 1; i <= s.nlayer + 1; ++i) {
    const Layer& l = layers[static_cast<std::size_t>(i - 1)];
    s.zt(i) = l.top;
    s.rho(i) = l.density;
    s.vs(i) = l.velocity;
    s.cv(i) = l.coefficient;
    s.he(i) = l.damping;
  }
  // The design velocities, thicknesses and impedance ratios as every method's
  // column takes them.
  const Derived d = derive(s.zt.v, s.rho.v, s.vs.v, s.cv.v, s.vsd.v, s.th.v, s.r.v);
  s.tg = d.traveltime;
  s.msum = d.mass;
}

void putspectrum(AnalysisState& s, const Site& site) {
  s.nper = count32(site.spectrum.size(), "spectrum rows");
  create(s.s_ag0, s.nper, 2, "s_ag0", files::spectrum);
  s.sfac = site.scale;
  s.inputlayer = site.input_row;
  for (std::int64_t j = 1; j <= s.nper; ++j) {
    s.s_ag0(j, 1) = site.spectrum[static_cast<std::size_t>(j - 1)].period;
    s.s_ag0(j, 2) = site.spectrum[static_cast<std::size_t>(j - 1)].acceleration * s.sfac;
  }
}

void putdepths(AnalysisState& s, const std::vector<double>& depths) {
  // Room for every record of the depth file.
  create(s.zo, 1, count32(depths.size(), "depths"), "zo", files::depth);
  const double bottom = s.nlayer >= 0 ? s.zt(s.nlayer + 1) : 0.0;
  s.ndepth = 0;
  s.ndropped = 0;
  for (double z : depths) {
    if (incolumn(bottom, z))
      s.zo(++s.ndepth) = z;
    else
      ++s.ndropped;
  }
}

void putlayerschecked(AnalysisState& s, const Site& site) {
  count32(site.layers.size(), "layer rows");
  checklayers(site.layers);
  putlayers(s, site.layers);
}

void putsite(AnalysisState& s, const Site& site) {
  putlayerschecked(s, site);
  checkspectrum(site, s.nlayer);
  putspectrum(s, site);
  putdepths(s, site.depths);
}

void readlayer(AnalysisState& s, Site& site, InputFile f) {
  notetext(site, f);
  site.layers = readlayers(std::move(f));
  checklayers(site.layers);
  putlayers(s, site.layers);
}

void readsag(AnalysisState& s, Site& site, InputFile f) {
  notetext(site, f);
  readspectrum(std::move(f), site);
  checkspectrum(site, s.nlayer);
  putspectrum(s, site);
}

void readdepth(AnalysisState& s, Site& site, InputFile f) {
  notetext(site, f);
  const double bottom = s.nlayer >= 0 ? s.zt(s.nlayer + 1) : 0.0;
  s.ndepth = 0;
  s.ndropped = 0;
  readdepths(
      std::move(f), [&](std::int64_t rows) { create(s.zo, 1, rows, "zo", files::depth); },
      [&](double z) {
        if (incolumn(bottom, z))
          s.zo(++s.ndepth) = z;
        else
          ++s.ndropped;
      });
}

void readlayer(AnalysisState& s, InputFile f) {
  Site site;
  readlayer(s, site, std::move(f));
}

void readsag(AnalysisState& s, InputFile f) {
  Site site;
  readsag(s, site, std::move(f));
}

void readdepth(AnalysisState& s, InputFile f) {
  Site site;
  readdepth(s, site, std::move(f));
}

double s_agint(const AnalysisState& s, double t) {
  Design d;
  for (std::int64_t i = 1; i <= s.nper; ++i) {
    d.period.push_back(s.s_ag0(i, 1));
    d.accel.push_back(s.s_ag0(i, 2));
  }
  return designat(d, t);
}

std::vector<std::string> periodnotes(const AnalysisState& s) {
  std::vector<std::string> out;
  if (s.nper < 1) return out;
  const double first = s.s_ag0(1, 1), last = s.s_ag0(s.nper, 1);
  for (std::int64_t k = 1; k <= s.nmode; ++k) {
    const double t = 1 / s.fn(k);
    if (!(t < first) && !(t > last)) continue;
    out.push_back(std::string(files::mode) + ": the natural period " + fixed("%.6g", t) + " of mode " +
                  std::to_string(k) + " lies outside the periods of " + files::spectrum + " (" + shortest(first) +
                  " to " + shortest(last) + "): the spectrum's " + (t < first ? "first" : "last") +
                  " value is held there");
  }
  return out;
}

}  // namespace vantorik::detail
