// vantorik-eql as a whole, in memory: the site and its curves read and
// checked, the iteration, and the four files it leaves. The result files of
// the converged site come from the program itself run on the written profile,
// so they are its own bytes.
#include "failure.h"
#include "input/reader.h"
#include "stop.h"
#include "vantorik/vantorik.h"

namespace vantorik {

using detail::asline;
using detail::stopped;

namespace {

// The iteration's warnings (the site's as given, and its own), then what the
// program said of the converged profile, less its warnings about the input
// files: those are the site's, told already for the files as given.
std::string diagnostics(const std::vector<std::string>& warnings, const std::string& run) {
  std::string out;
  for (const std::string& w : warnings) out += "warning: " + w + "\n";
  std::size_t pos = 0;
  while (pos < run.size()) {
    std::size_t end = run.find('\n', pos);
    if (end == std::string::npos) end = run.size();
    const std::string line = run.substr(pos, end - pos);
    pos = end + 1;
    bool input = false;
    for (const char* name : {files::layer, files::spectrum, files::depth})
      input = input || line.starts_with(std::string("warning: ") + name);
    if (!input && out.find(line + "\n") == std::string::npos) out += line + "\n";
  }
  return out;
}

}  // namespace

EqlOutcome eql_texts(std::string_view layer_csv, std::string_view s_ag_csv, std::string_view depth_csv,
                     std::string_view curves_csv, const EqlOptions& options) {
  EqlOutcome out;
  try {
    const Site site = parse_site(layer_csv, s_ag_csv, depth_csv);
    const Curves curves = parse_curves(curves_csv, static_cast<int>(site.layers.size()) - 1);
    const EqlResult result = iterate(site, curves, options);
    out.console = "profile: " + std::string(files::layer) + "\n" + eql_console(result, options);

    std::string profile = layer_text(result.converged);
    RunOutcome run = run_texts(profile, s_ag_csv, depth_csv);
    if (!run.mode_csv || !run.response_csv) {
      out.status = run.status;
      out.diagnostic = std::string(files::layer_eq) + ": " + asline(run.diagnostic);
      return out;
    }
    out.layer_eq_csv = std::move(profile);
    out.eql_csv = eql_table(result);
    out.mode_csv = std::move(run.mode_csv);
    out.response_csv = std::move(run.response_csv);
    out.status = run.status != exit_done ? run.status : result.converged_flag ? exit_done : exit_unconverged;
    out.diagnostic = diagnostics(result.warnings, run.diagnostic);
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

}  // namespace vantorik
