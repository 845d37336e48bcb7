// vantorik-eql as a whole, in memory: the site and its curves read and
// checked, the iteration, and the files it leaves. The result files of the
// converged site come from the program itself run on the converged site, so
// they are its own bytes, and from the method's own analysis of it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <numbers>
#include <stdexcept>

#include "core/design.h"
#include "core/failure.h"
#include "input/plausible.h"
#include "input/reader.h"
#include "core/stop.h"
#include "methods/method.h"
#include "programs/run.h"
#include "methods/pullback/surface.h"
#include "input/motion.h"
#include "vantorik/vantorik.h"

namespace vantorik {

using namespace detail;

using detail::asline;
using detail::stopped;

namespace {

// The iteration's warnings (the site's as given, and its own), then what the
// program and the method said of the converged profile: their warnings less
// those of the site (its input files' values, told already for the files as
// given), with the program's other lines after its own. Each line once.
std::string diagnostics(const std::vector<Warning>& iteration, const std::vector<Warning>& run,
                        const std::string& runlines, const std::vector<Warning>& method) {
  // The strain of the files written, when it is too large, says what the
  // iteration's strain at the layers' middles would say again.
  const auto strain = [](const Warning& w) { return w.kind == WarningKind::strain; };
  const bool written = std::any_of(run.begin(), run.end(), strain) || std::any_of(method.begin(), method.end(), strain);
  std::string out;
  for (const Warning& w : iteration)
    if (!(written && strain(w))) out += "warning: " + w.text + "\n";
  const auto add = [&](const std::string& line) {
    if (out.find(line + "\n") == std::string::npos) out += line + "\n";
  };
  for (const Warning& w : run)
    if (w.kind != WarningKind::site) add("warning: " + w.text);
  for (std::size_t pos = 0, end; pos < runlines.size(); pos = end + 1) {
    end = std::min(runlines.find('\n', pos), runlines.size());
    add(runlines.substr(pos, end - pos));
  }
  for (const Warning& w : method)
    if (w.kind != WarningKind::site) add("warning: " + w.text);
  return out;
}

std::string row(const char* what, double method, double pullback) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%-28s %13.6g %13.6g\n", what, method, pullback);
  return buf;
}

// Both methods on the strain-compatible profile the iteration's method
// converged to: its own surface acceleration and largest strain beside the
// pull-back's.
std::string comparison(const ConvergedFiles& method, const Result& pull, const char* unit) {
  std::string out = "\nboth methods on the converged profile (layer_eq.csv):\n";
  char buf[128];
  std::snprintf(buf, sizeof buf, "%-28s %13s %13s\n", "", method.label.c_str(), "pull-back");
  out += buf;
  out += row("surface peak acceleration", method.surface, surfaceacceleration(pull));
  out += row("largest shear strain", largest(method.strain), largest(pull.strain));
  out += method.note;
  // The unit without its own brackets, inside the line's.
  const std::string u = unit;
  out += "(accelerations in " + (u[1] == '(' ? u.substr(2, u.size() - 3) : u.substr(1)) + "; strains as fractions)\n";
  return out;
}

}  // namespace

EqlOutcome eql_texts(std::string_view layer_csv, std::string_view s_ag_csv, std::string_view depth_csv,
                     std::string_view curves_csv, const EqlOptions& options) {
  EqlOutcome out;
  try {
    checkiterated(options.method);
    const Site site = parse_site(layer_csv, s_ag_csv, depth_csv);
    const Curves curves = parse_curves(curves_csv, static_cast<int>(site.layers.size()) - 1);
    // What the method fits (the random-vibration motion) is fitted once, to
    // the input site, and every pass and the files of the converged profile
    // use it.
    const std::unique_ptr<Method> method = makemethod(options.method, options);
    if (const std::string fault = method->fault(site); !fault.empty()) throw Error(exit_check, fault);
    method->prepare(site);
    const EqlResult result = detail::iterate(site, curves, options, *method);
    out.console = "profile: " + std::string(files::layer) + "\n";
    out.console += method->programlines();
    // The method's own files of the converged profile, under what it fitted.
    std::optional<ConvergedFiles> own = method->converged(result.converged);
    const Result pull = analyse(result.converged);
    // The summary gives the converged profile's figures, those its files hold.
    if (!pull.period.empty())
      out.console += eql_console(result, options, EqlEnd{pull.period[0], own ? own->surface : surfaceacceleration(pull)});
    else
      out.console += eql_console(result, options);
    if (own)
      out.console += comparison(*own, pull,
                                accelerationunit(options.motion.has_value(), options.motion && options.motion->in_g));

    std::string profile = layer_text(result.converged);
    // vantorik's own files of the profile: the run on the converged site,
    // whose rows the profile's text holds exactly.
    // Its warnings are those of the files that hold it: the profile's text
    // shows nothing its numbers cannot, S_AG.csv's and depth.csv's what they
    // showed.
    Site written = result.converged;
    written.warnings.clear();
    notetext(written, memoryinput(files::spectrum, s_ag_csv));
    notetext(written, memoryinput(files::depth, depth_csv));
    std::vector<Warning> runwarnings;
    RunOutcome run = runsite(written, &runwarnings);
    if (!run.mode_csv || !run.response_csv) {
      // What the program said, in its order: its warnings come before the stop.
      std::string said;
      for (const Warning& w : runwarnings) said += "warning: " + w.text + "\n";
      out.status = run.status;
      out.diagnostic = std::string(files::layer_eq) + ": " + asline(said + run.diagnostic);
      return out;
    }
    out.layer_eq_csv = std::move(profile);
    out.eql_csv = eql_table(result);
    out.mode_csv = std::move(run.mode_csv);
    out.response_csv = std::move(run.response_csv);
    out.status = run.status != exit_done ? run.status : result.converged_flag ? exit_done : exit_unconverged;
    // What the program and the method said of the converged profile's results.
    out.diagnostic = diagnostics(result.warnings, runwarnings, run.diagnostic,
                                 own ? own->warnings : std::vector<Warning>{});
    if (own) {
      out.method_files = std::move(own->files);
      for (const auto& [name, bytes] : out.method_files)
        for (auto [file, slot] : {std::pair{files::rvt, &out.rvt_csv}, {files::rvt_spectra, &out.rvt_spectra_csv},
                                  {files::ts, &out.ts_csv}, {files::ts_spectra, &out.ts_spectra_csv},
                                  {files::ts_transfer, &out.ts_transfer_csv}, {files::ts_surface, &out.ts_surface_csv}})
          if (name == file) *slot = bytes;
      if (!own->finite && out.status == exit_done) {
        out.status = exit_nonfinite;
        out.diagnostic += own->nonfinite;
      }
    }
  } catch (...) {
    out = stopped<EqlOutcome>();
  }
  return out;
}

EqlOutcome eql_folder(const std::string& folder, const EqlOptions& options) {
  const char* names[4] = {files::layer, files::spectrum, files::depth, files::curves};
  std::string texts[4];
  try {
    for (int i = 0; i < 4; ++i)
      texts[i] = readwhole(infolder(folder, names[i]));
  } catch (...) {
    return stopped<EqlOutcome>();
  }
  return eql_texts(texts[0], texts[1], texts[2], texts[3], options);
}

EqlOutcome eql_folder(const std::string& folder, const std::string& motion, const MotionOptions& motion_options,
                      EqlOptions options) {
  try {
    options.motion = read_motion(motion, motion_options);
  } catch (...) {
    return stopped<EqlOutcome>();
  }
  return eql_folder(folder, options);
}

}  // namespace vantorik
