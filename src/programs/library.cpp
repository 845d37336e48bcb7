// The public entry points: the analysis on numbers, the whole run on bytes,
// and a site read from its files. The analysis and the run go through the
// pull-back's one sequence of stages; the site is read as the run reads it.
#include <cmath>
#include <exception>
#include <limits>
#include <new>
#include <stdexcept>

#include "methods/pullback/analysis.h"
#include "input/depth.h"
#include "input/layer.h"
#include "input/plausible.h"
#include "input/reader.h"
#include "input/spectrum.h"
#include "programs/run.h"
#include "programs/tsrun.h"
#include "core/stop.h"
#include "core/failure.h"
#include "vantorik/vantorik.h"

namespace vantorik {

using namespace detail;

Result analyse(const Site& site, int nmode) { return pullbackresult(site, nmode); }

double transfer_amplitude(const Site& site, int inputlayer, double frequency) {
  return transferamplitude(site, inputlayer, frequency);
}

namespace {

// As vantorik reads them, each file checked before the next is read; a site
// without its spectrum for a method that needs none.
Site sitetexts(std::string_view layer_csv, const std::string_view* s_ag_csv, std::string_view depth_csv) {
  try {
    Site site;
    InputFile layer = memoryinput(files::layer, layer_csv);
    notetext(site, layer);
    site.layers = readlayers(std::move(layer));
    checklayers(site.layers);
    if (s_ag_csv) {
      InputFile spectrum = memoryinput(files::spectrum, *s_ag_csv);
      notetext(site, spectrum);
      readspectrum(std::move(spectrum), site);
      checkspectrum(site, static_cast<std::int64_t>(site.layers.size()) - 1);
    }
    InputFile depth = memoryinput(files::depth, depth_csv);
    notetext(site, depth);
    site.depths = readdepths(std::move(depth));
    return site;
  } catch (const RunStop& stop) {
    rethrow(stop);
  }
}

}  // namespace

Site parse_site(std::string_view layer_csv, std::string_view s_ag_csv, std::string_view depth_csv) {
  return sitetexts(layer_csv, &s_ag_csv, depth_csv);
}

namespace detail {

Site timeseriessite(std::string_view layer_csv, std::string_view s_ag_csv, std::string_view depth_csv) {
  const bool design = s_ag_csv.find_first_not_of(" \t\r\n") != std::string_view::npos;
  return sitetexts(layer_csv, design ? &s_ag_csv : nullptr, depth_csv);
}

}  // namespace detail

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

namespace {

// The program in memory, on the three files' bytes or on a site read already.
RunOutcome inmemory(std::string_view layer_csv, std::string_view s_ag_csv, std::string_view depth_csv,
                    const Site* given, std::vector<Warning>* warnings) {
  RunOutcome out;
  try {
    MemoryFiles files;
    files.layer = layer_csv;
    files.spectrum = s_ag_csv;
    files.depth = depth_csv;
    Console con;
    con.memory = &out.console;
    con.diagnostics = &out.diagnostic;
    con.warnings = warnings;
    out.status = runguarded(con, files, given);
    if (files.modecomplete) out.mode_csv = std::move(files.mode);
    if (files.responsecomplete) out.response_csv = std::move(files.response);
  } catch (...) {
    // What the run's own console and strings could not hold.
    const Failure f = failure(std::current_exception());
    out = RunOutcome{};
    out.status = f.status;
    out.console = f.bytes;
    out.diagnostic = f.diagnostic;
  }
  return out;
}

}  // namespace

RunOutcome run_texts(std::string_view layer_csv, std::string_view s_ag_csv, std::string_view depth_csv) {
  return inmemory(layer_csv, s_ag_csv, depth_csv, nullptr, nullptr);
}

RunOutcome detail::runsite(const Site& site, std::vector<Warning>* warnings) {
  return inmemory({}, {}, {}, &site, warnings);
}

}  // namespace vantorik
