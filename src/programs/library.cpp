// The public entry points: the analysis on numbers, the whole run on bytes,
// and a site read from its files. Each builds the run's state the way the
// program does and goes through the same stages.
#include <cmath>
#include <exception>
#include <limits>
#include <new>
#include <stdexcept>

#include "methods/pullback/frequency.h"
#include "methods/pullback/modal.h"
#include "methods/pullback/modeshape.h"
#include "methods/pullback/pullback.h"
#include "methods/pullback/response.h"
#include "input/depth.h"
#include "input/layer.h"
#include "input/plausible.h"
#include "input/reader.h"
#include "input/spectrum.h"
#include "programs/run.h"
#include "core/stop.h"
#include "core/failure.h"
#include "vantorik/vantorik.h"

namespace vantorik {

using namespace detail;

namespace {

std::int32_t count32(std::size_t n, const char* what) {
  if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw UsageError(std::string("vantorik: too many ") + what);
  return static_cast<std::int32_t>(n);
}

// The layer rows and their checks and derived values.
void setlayers(AnalysisState& s, const Site& site) {
  count32(site.layers.size(), "layer rows");
  putlayers(s, site.layers);
  checklayer(s);
}

void setspectrum(AnalysisState& s, const Site& site) {
  s.nper = count32(site.spectrum.size(), "spectrum rows");
  create(s.s_ag0, s.nper, 2, "s_ag0", files::spectrum);
  s.sfac = site.scale;
  s.inputlayer = site.input_row;
  for (std::int64_t j = 1; j <= s.nper; ++j) {
    s.s_ag0(j, 1) = site.spectrum[static_cast<std::size_t>(j - 1)].period;
    s.s_ag0(j, 2) = site.spectrum[static_cast<std::size_t>(j - 1)].acceleration;
  }
  scalesag(s);
  checksag(s);
}

void setdepths(AnalysisState& s, const Site& site) {
  create(s.zo, 1, count32(site.depths.size(), "depths"), "zo", files::depth);
  s.ndepth = 0;
  for (double z : site.depths)
    if (incolumn(s, z)) s.zo(++s.ndepth) = z;
}

Result collect(const AnalysisState& s) {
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
  for (std::int64_t i = 1; i <= s.ndepth; ++i) {
    const ResponseRow row = calcresp(s, i);
    r.amax.push_back(row[1]);
    r.vmax.push_back(row[2]);
    r.dmax.push_back(row[3]);
    r.strain.push_back(row[4]);
    r.stress.push_back(row[5]);
  }
  return r;
}

}  // namespace

Result analyse(const Site& site, int nmode) {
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
    setlayers(s, site);
    setspectrum(s, site);
    setdepths(s, site);
    searchfn(s);
    calcphi(s);
    calcmodal(s);
    calcsdb(s);
    Result r = collect(s);
    r.warnings = site_warnings(site);
    for (std::string& note : periodnotes(s)) addnote(r.warnings, std::move(note));
    // The strain warning of "response.csv", which holds these numbers.
    std::size_t at = r.strain.size();
    for (std::size_t i = 0; i < r.strain.size(); ++i)
      if (std::isfinite(r.strain[i]) && (at == r.strain.size() || r.strain[i] > r.strain[at])) at = i;
    if (at < r.strain.size()) addnote(r.warnings, strainnote(files::response, r.strain[at], r.depth[at]));
    return r;
  } catch (const RunStop& stop) {
    rethrow(stop);
  }
}

double transfer_amplitude(const Site& site, int inputlayer, double frequency) {
  try {
    AnalysisState s;
    createmodes(s, 1);
    setlayers(s, site);
    if (inputlayer < 0 || inputlayer > s.nlayer + 1)
      throw UsageError("vantorik: transfer amplitude of a row outside the site");
    if (inputlayer == 0) return 1.0;
    return xfer2(s, 1 / frequency, inputlayer);
  } catch (const RunStop& stop) {
    rethrow(stop);
  }
}

Site parse_site(std::string_view layer_csv, std::string_view s_ag_csv, std::string_view depth_csv) {
  try {
    AnalysisState s;
    createmodes(s, 1);
    readlayer(s, memoryinput(files::layer, layer_csv));
    Site site;
    notetext(s, memoryinput(files::layer, layer_csv));
    site.layers = statelayers(s);

    InputFile f = memoryinput(files::spectrum, s_ag_csv);
    notetext(s, f);
    readsagfile(s, f);
    site.scale = s.sfac;
    site.input_row = s.inputlayer;
    for (std::int64_t j = 1; j <= s.nper; ++j) site.spectrum.push_back({s.s_ag0(j, 1), s.s_ag0(j, 2)});
    scalesag(s);
    checksag(s);

    site.depths = listed_depths(s, depth_csv);
    site.warnings = std::move(s.notes);
    return site;
  } catch (const RunStop& stop) {
    rethrow(stop);
  }
}

Site read_site(const std::string& folder) {
  std::string texts[3];
  const char* names[3] = {files::layer, files::spectrum, files::depth};
  try {
    for (int i = 0; i < 3; ++i) texts[i] = readwhole(infolder(folder, names[i]));
  } catch (const RunStop& stop) {
    rethrow(stop);
  }
  return parse_site(texts[0], texts[1], texts[2]);
}

RunOutcome run_texts(std::string_view layer_csv, std::string_view s_ag_csv, std::string_view depth_csv) {
  RunOutcome out;
  try {
    MemoryFiles files;
    files.layer = layer_csv;
    files.spectrum = s_ag_csv;
    files.depth = depth_csv;
    Console con;
    con.memory = &out.console;
    con.diagnostics = &out.diagnostic;
    out.status = runguarded(con, files);
    if (files.modecomplete) out.mode_csv = std::move(files.mode);
    if (files.responsecomplete) out.response_csv = std::move(files.response);
  } catch (const std::bad_alloc&) {
    out = RunOutcome{};
    out.status = exit_memory;
    out.diagnostic = "out of memory\n";
  }
  return out;
}

}  // namespace vantorik
