#include "programs/run.h"

#include <cstring>
#include <exception>

#include "methods/pullback/frequency.h"
#include "methods/pullback/modal.h"
#include "methods/pullback/modeshape.h"
#include "methods/pullback/pullback.h"
#include "methods/pullback/response.h"
#include "input/depth.h"
#include "input/layer.h"
#include "input/plausible.h"
#include "input/spectrum.h"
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

namespace {

// An input file, with what its text shows that its numbers cannot noted.
InputFile noted(AnalysisState& s, InputFile f) {
  notetext(s, f);
  return f;
}

}  // namespace

void run(AnalysisState& s, Console& con, Files& files) {
  banner(con);                                  // 1
  createmodes(s, 1);                            // 2
  readlayer(s, noted(s, files.input(files::layer)));     // 3
  readsag(s, noted(s, files.input(files::spectrum)));    // 4
  readdepth(s, noted(s, files.input(files::depth)));     // 5
  for (std::string& note : sitenotes(s)) warn(con, {WarningKind::site, std::move(note)});
  searchfn(s);                                  // 6
  for (std::string& note : periodnotes(s)) warn(con, {WarningKind::period, std::move(note)});
  calcphi(s);                                   // 7
  calcmodal(s);                                 // 8
  calcsdb(s);                                   // 9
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
  // The files stay as written; what they hold is told on standard error.
  if (watch.anystrain) warn(con, {WarningKind::strain, strainnote(files::response, watch.strain, watch.strainat)});
  if (!watch.nonfinite.empty()) stoprun(exit_nonfinite, nonfinitemessage(watch));
}

namespace {

int ended(Console& con, Files& files) {
  try {
    AnalysisState s;
    run(s, con, files);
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

int runguarded(Console& con, Files& files) {
  const int status = ended(con, files);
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