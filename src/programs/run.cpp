#include "programs/run.h"

#include <cstring>
#include <exception>
#include <filesystem>
#include <new>

#include "methods/pullback/analysis.h"
#include "methods/pullback/response.h"
#include "input/plausible.h"
#include "methods/pullback/site.h"
#include "methods/pullback/modefile.h"
#include "methods/pullback/responsefile.h"
#include "methods/pullback/watch.h"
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
  for (const std::string& line : inputwarnings(given ? *given : site)) diagnose(con, line);
  analysestages(s, [&](const std::string& note) { diagnose(con, "warning: " + note); });  // 6 to 9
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
  if (const std::string strain = strainwarning(watch); !strain.empty()) diagnose(con, strain);
  if (!watch.nonfinite.empty()) stoprun(exit_nonfinite, nonfinitemessage(watch));
}

namespace {

int ended(Console& con, Files& files, const Site* given) {
  try {
    AnalysisState s;
    run(s, con, files, given);
    return exit_done;
  } catch (const RunStop& stop) {
    if (stop.check) {
      write(con, checklines(*stop.check).bytes);
      diagnose(con, check_message(*stop.check));
    }
    if (!stop.message.empty()) diagnose(con, stop.message);
    return stop.status;
  } catch (const std::bad_alloc&) {
    diagnose(con, "out of memory");
    return exit_memory;
  } catch (const std::filesystem::filesystem_error& e) {
    // Nothing else should reach here; whatever does is a failure of the
    // run's surroundings, not a crash, and names its file as the program's
    // own file diagnostics do.
    const std::string file = e.path1().empty() ? std::string() : e.path1().string() + ": ";
    diagnose(con, file + e.code().message());
    return exit_runtime;
  } catch (const std::exception& e) {
    diagnose(con, e.what());
    return exit_runtime;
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