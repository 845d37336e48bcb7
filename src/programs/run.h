#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/console.h"
#include "input/reader.h"
#include "output/resultfile.h"
#include "methods/pullback/state.h"

namespace vantorik::detail {

// Where a run's files come from and go to: the working directory for the
// program, strings for a run held in memory.
struct Files {
  virtual ~Files() = default;
  virtual InputFile input(const char* name) = 0;
  // Before the first result file: every result name is checked, so that a
  // refusal leaves all of them as they were.
  virtual void beginresults() {}
  virtual ResultFile result(const char* name) = 0;
  // After the last result file: the complete files take their names together.
  virtual void commit() {}
};

// The files of the working directory, opened one at a time by name. The
// result files are written beside their names and replace the earlier ones
// at commit; the new files of a run that stops before are removed.
struct DiskFiles : Files {
  Console* con = nullptr;  // told when a missing input file is created
  ResultSet results;

  InputFile input(const char* name) override;
  void beginresults() override;
  ResultFile result(const char* name) override;
  void commit() override;
};

// The three input files' bytes, and the result files as strings.
struct MemoryFiles : Files {
  std::string_view layer, spectrum, depth;
  std::string mode, response;
  bool modecomplete = false, responsecomplete = false;

  InputFile input(const char* name) override;
  ResultFile result(const char* name) override;
};

// One whole run: banner, the three input files, the warnings about their
// values, the analysis, the two result files, completion line. Ends early by
// throwing RunStop; results that are not all finite throw one with
// exit_nonfinite once both files are complete.
// Given a site already read (the converged profile of an iteration), stages
// 3 to 5 put it into the state with the readers' checks instead of reading
// the files; the warnings are then that site's.
void run(AnalysisState& s, Console& con, Files& files, const Site* given = nullptr);

// run() with the exit status it ends with: a stop's console lines go to the
// console, its diagnostic to standard error. A console that could not be
// written turns a status of 0 into 2, with a diagnostic.
int runguarded(Console& con, Files& files, const Site* given = nullptr);

// run_texts on a site read already: the program's status, console and result
// files for the files that hold it (layer_text writes its rows exactly). Its
// warnings are held apart in warnings, when given, rather than among the
// diagnostic's lines: for a caller that picks them by their kind.
RunOutcome runsite(const Site& site, std::vector<Warning>* warnings = nullptr);

// The program: a run in the working directory on the standard streams.
int runmain(Console& con);

}  // namespace vantorik::detail