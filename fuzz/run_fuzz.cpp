// Fuzz target of a whole run. The input is split at its first two NUL bytes
// into "layer.csv", "S_AG.csv" and "depth.csv"; a part the input does not
// reach is left out, so that file is missing (and created empty by the run).
// The run goes in-process in a private working directory, its console to
// /dev/null. Because of the change of working directory, give libFuzzer
// absolute paths for its corpus folders and artifacts (fuzz/run.sh does). A run may complete or stop with status 1 (memory), 2 (a file
// fault) or 3 (a failed input check); anything else is a fault.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "run.h"
#include "stop.h"

namespace {

namespace fs = std::filesystem;

std::FILE* devnull = nullptr;

void setup() {
  char tmpl[] = "/tmp/vantorik-fuzz-XXXXXX";
  if (!mkdtemp(tmpl) || chdir(tmpl) != 0) {
    std::perror("run_fuzz: private working directory");
    std::abort();
  }
  devnull = std::fopen("/dev/null", "wb");
  if (!devnull) std::abort();
  static const fs::path dir = tmpl;
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(dir, ec);
  });
}

void put(const char* name, const std::string_view* part) {
  std::error_code ec;
  fs::remove(name, ec);
  if (!part) return;
  std::FILE* f = std::fopen(name, "wb");
  if (!f) std::abort();
  if (!part->empty() && std::fwrite(part->data(), 1, part->size(), f) != part->size()) std::abort();
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!devnull) setup();
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string_view parts[3];
  int count = 0;
  while (count < 3) {
    const std::size_t cut = count < 2 ? in.find('\0') : std::string_view::npos;
    parts[count++] = in.substr(0, cut);
    if (cut == std::string_view::npos) break;
    in.remove_prefix(cut + 1);
  }
  put("layer.csv", count > 0 ? &parts[0] : nullptr);
  put("S_AG.csv", count > 1 ? &parts[1] : nullptr);
  put("depth.csv", count > 2 ? &parts[2] : nullptr);
  put("mode.csv", nullptr);
  put("response.csv", nullptr);

  vantorik::Console con;
  con.out = devnull;
  int status = -1;
  try {
    vantorik::AnalysisState s;
    vantorik::run(s, con);
    status = 0;
  } catch (const vantorik::RunStop& stop) {
    status = stop.status;
    if (status == vantorik::exit_check ? !stop.message.empty() : stop.message.empty()) {
      std::fprintf(stderr, "run_fuzz: status %d with diagnostic \"%s\"\n", status, stop.message.c_str());
      std::abort();
    }
  }
  if (status != 0 && status != vantorik::exit_memory && status != vantorik::exit_runtime &&
      status != vantorik::exit_check) {
    std::fprintf(stderr, "run_fuzz: unexpected status %d\n", status);
    std::abort();
  }
  // A completed run leaves both result files; a stopped one never a partial
  // response file without a mode file before it.
  if (status == 0 && (!fs::exists("mode.csv") || !fs::exists("response.csv"))) {
    std::fprintf(stderr, "run_fuzz: completed run without both result files\n");
    std::abort();
  }
  return 0;
}
