#include "methods/pullback/analysis.h"

#include "core/failure.h"
#include "core/stop.h"
#include "input/plausible.h"
#include "methods/pullback/frequency.h"
#include "methods/pullback/modal.h"
#include "methods/pullback/modeshape.h"
#include "methods/pullback/pullback.h"
#include "methods/pullback/response.h"
#include "methods/pullback/site.h"
#include "methods/pullback/watch.h"

namespace vantorik::detail {

namespace {

Result collect(const AnalysisState& s, ResultWatch& watch) {
  Result r;
  r.nmode = s.nmode;
  for (std::int64_t k = 1; k <= s.nmode; ++k) {
    r.frequency.push_back(s.fn(k));
    r.period.push_back(1 / s.fn(k));
    r.damping.push_back(s.hm(k));
    r.cd.push_back(s.cd(k));
    r.beta.push_back(s.beta(k));
    r.rme.push_back(s.rme(k));
    r.absh.push_back(s.absh(k));
    r.s_ag.push_back(s.s_ag(k));
    r.s_db.push_back(s.s_db(k));
  }
  const std::size_t n = static_cast<std::size_t>(s.ndepth);
  r.depth.assign(s.zo.v.begin(), s.zo.v.begin() + static_cast<std::ptrdiff_t>(n));
  r.phi = s.phi.v;
  r.dphi = s.dphi.v;
  r.gdphi = s.gdphi.v;
  for (auto* v : {&r.amax, &r.vmax, &r.dmax, &r.strain, &r.stress}) v->reserve(n);
  // The rows of "response.csv", watched as the run watches them.
  for (std::int64_t i = 1; i <= s.ndepth; ++i) {
    const ResponseRow row = calcresp(s, i);
    watchresponse(watch, row, i);
    r.amax.push_back(row[1]);
    r.vmax.push_back(row[2]);
    r.dmax.push_back(row[3]);
    r.strain.push_back(row[4]);
    r.stress.push_back(row[5]);
  }
  return r;
}

}  // namespace

void analysestages(AnalysisState& s, const std::function<void(std::string)>& periodnote) {
  searchfn(s);  // 6
  for (std::string& note : periodnotes(s)) periodnote(std::move(note));
  calcphi(s);    // 7
  calcmodal(s);  // 8
  calcsdb(s);    // 9
}

Result pullbackresult(const Site& site, int nmode) {
  // The natural frequencies are an array of nmode + 1 values (from 0): an
  // nmode it cannot hold is the caller's argument out of range, not the
  // input's fault.
  constexpr auto nmode_max = max_array_bytes / static_cast<std::int64_t>(sizeof(double)) - 1;
  if (nmode < 1 || nmode > nmode_max)
    throw UsageError("vantorik: nmode must be from 1 to " + std::to_string(nmode_max) + ", not " +
                     std::to_string(nmode));
  try {
    AnalysisState s;
    createmodes(s, nmode);
    putsite(s, site);
    std::vector<std::string> periods;
    analysestages(s, [&](std::string note) { periods.push_back(std::move(note)); });
    ResultWatch watch;
    Result r = collect(s, watch);
    r.warnings = sitekind(site);
    for (std::string& note : periods) addnote(r.warnings, WarningKind::period, std::move(note));
    addnote(r.warnings, WarningKind::strain, strainnote(watch, StrainWords::companion));  // the library's words, not vantorik's own
    return r;
  } catch (const RunStop& stop) {
    rethrow(stop);
  }
}

double transferamplitude(const Site& site, int inputlayer, double frequency) {
  try {
    AnalysisState s;
    createmodes(s, 1);
    putlayerschecked(s, site);
    if (inputlayer < 0 || inputlayer > s.nlayer + 1)
      throw UsageError("vantorik: transfer amplitude of a row outside the site");
    if (inputlayer == 0) return 1.0;
    return xfer2(s, 1 / frequency, inputlayer);
  } catch (const RunStop& stop) {
    rethrow(stop);
  }
}

}  // namespace vantorik::detail
