#include "programs/run.h"

#include <cstring>
#include <exception>

#include "methods/pullback/analysis.h"
#include "methods/pullback/response.h"
#include "input/plausible.h"
#include "methods/pullback/site.h"
#include "methods/pullback/modefile.h"
#include "methods/pullback/responsefile.h"
#include "methods/pullback/watch.h"
#include "core/failure.h"
#include "core/stop.h"

namespace vantorik::detail {

InputFile DiskFiles::input(const char* name) {
  InputFile f = openinput(name);
  if (f.created && con) diagnose(*con, createdwarning(name));
  return f;
}

void DiskFiles::beginresults() { prepareresults(results, {files::mode, files::response}); }

ResultFile DiskFiles::result(const char* name) { return openresult(results, name); }

void DiskFiles::commit() { commitresults(results); }

InputFile MemoryFiles::input(const char* name) {
  const std::string_view n(name);
  return memoryinput(name, n == files::layer ? layer : n == files::spectrum ? spectrum : depth);
}

ResultFile MemoryFiles::result(const char* name) {
  if (std::string_view(name) == files::mode) return memoryresult(name, &mode, &modecomplete);
  return memoryresult(name, &response, &responsecomplete);
}

void run(AnalysisState& s, Console& con, Files& files, const Site* given) {
  banner(con);                                  // 1
  createmodes(s, 1);                            // 2
  Site site;  // what the three files give, as every method reads them
  if (given) {
    putsite(s, *given);                         // 3 to 5: a site read already, checked as read
  } else {
    readlayer(s, site, files.input(files::layer));     // 3
    readsag(s, site, files.input(files::spectrum));    // 4
    readdepth(s, site, files.input(files::depth));     // 5
  }
  for (Warning& w : sitekind(given ? *given : site, {s.ndepth + s.ndropped, s.ndropped})) warn(con, std::move(w));
  analysestages(s, [&](std::string note) { warn(con, {WarningKind::period, std::move(note)}); });  // 6 to 9
  ResultWatch watch;
  files.beginresults();                         // 10
  writemode(s, files.result(files::mode));
  watchmode(watch, s);
  ResultFile response = files.result(files::response);  // 11
  beginresponse(response);
  for (std::int64_t i = 1; i <= s.ndepth; ++i) {
    const ResponseRow row = calcresp(s, i);
    responserow(response, row);
    watchresponse(watch, row, i);
  }
  endresponse(response);
  files.commit();
  completion(con);                              // 12
  // The files stay as written; what they hold is told on standard error:
  // in vantorik's own words when it read its files, in the companion
  // programs' when one of them runs the sequence on a site it has read
  // (vantorik-eql on its converged profile).
  warn(con, {WarningKind::strain, strainnote(watch, given ? StrainWords::companion : StrainWords::vantorik)});
  if (!watch.nonfinite.empty()) stoprun(exit_nonfinite, nonfinitemessage(watch));
}

namespace {

int ended(Console& con, Files& files, const Site* given) {
  try {
    AnalysisState s;
    run(s, con, files, given);
    return exit_done;
  } catch (...) {
    // A stop's console lines to the console, its diagnostic to standard error.
    const Failure f = failure(std::current_exception());
    write(con, f.bytes);
    if (!f.diagnostic.empty()) diagnose(con, unlined(f.diagnostic));
    return f.status;
  }
}

}  // namespace

int runguarded(Console& con, Files& files, const Site* given) {
  const int status = ended(con, files, given);
  // The results are in place; a console that lost some of its lines is
  // still a failure the caller must hear of, once the run's work is done.
  if (!con.failed) return status;
  diagnose(con, std::string("standard output: write failed (") +
                    (con.error ? std::strerror(con.error) : "unknown error") + ")");
  return status == exit_done ? exit_runtime : status;
}

int runmain(Console& con) {
  DiskFiles files;
  files.con = &con;
  return runguarded(con, files);
}

}  // namespace vantorik::detail