// Fuzz target of a whole run. The input is split at its first two NUL bytes
// into "layer.csv", "S_AG.csv" and "depth.csv"; a part the input does not
// reach is empty, as a missing file is once the run has created it. The run
// goes in memory, through the same stages as the program. A run may complete
// or stop with status 1 (memory), 2 (a file fault), 3 (a failed input check)
// or 4 (results that are not all finite); anything else is a fault.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "programs/run.h"
#include "core/stop.h"

namespace {

[[noreturn]] void fault(const char* what, int status, const std::string& detail) {
  std::fprintf(stderr, "run_fuzz: %s (status %d): \"%s\"\n", what, status, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string_view parts[3];
  for (int count = 0; count < 3; ++count) {
    const std::size_t cut = count < 2 ? in.find('\0') : std::string_view::npos;
    parts[count] = in.substr(0, cut);
    if (cut == std::string_view::npos) break;
    in.remove_prefix(cut + 1);
  }
  vantorik::detail::MemoryFiles files;
  files.layer = parts[0];
  files.spectrum = parts[1];
  files.depth = parts[2];
  std::string console, diagnostic;
  vantorik::detail::Console con;
  con.memory = &console;
  con.diagnostics = &diagnostic;

  int status = -1;
  try {
    vantorik::detail::AnalysisState s;
    vantorik::detail::run(s, con, files);
    status = 0;
  } catch (const vantorik::detail::RunStop& stop) {
    status = stop.status;
    // A failed check carries what failed and no diagnostic, and renders to
    // console lines and an English line; every other stop the other way round.
    const bool check = status == vantorik::exit_check;
    if (check != stop.check.has_value() || check != stop.message.empty())
      fault("stop with the wrong kind of message", status, stop.message);
    if (check) {
      const vantorik::CheckFailed e = vantorik::detail::checkfailed(*stop.check);
      if (e.console.empty() || e.text.empty() || e.message.empty())
        fault("failed check without its text", status, e.console);
    }
  }
  if (status != 0 && status != vantorik::exit_memory && status != vantorik::exit_runtime &&
      status != vantorik::exit_check && status != vantorik::exit_nonfinite)
    fault("unexpected status", status, diagnostic);
  // A completed run writes both result files whole; a stopped one never a
  // response file without a complete mode file before it.
  const bool completed = status == 0 || status == vantorik::exit_nonfinite;
  if (completed && (!files.modecomplete || !files.responsecomplete))
    fault("completed run without both result files", status, diagnostic);
  if (files.responsecomplete && !files.modecomplete) fault("response file before the mode file", status, diagnostic);
  return 0;
}
