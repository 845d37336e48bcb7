// vantorik-eql: the strain-compatible layer properties of a site. Run in the
// site's folder: reads the three input files of vantorik and "curves.csv",
// iterates, and writes "layer_eq.csv", "eql.csv" and the converged site's
// "mode.csv" and "response.csv". Each file goes to a temporary name beside it
// and is renamed only when complete, so a stopped run leaves the old one.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "help/vantorik-eql.h"
#include "output/replace.h"
#include "vantorik/vantorik.h"

namespace {

void say(const std::string& text, std::FILE* stream) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

// Each line of a diagnostic with the program's name in front.
void diagnose(const std::string& lines) {
  std::size_t from = 0;
  while (from < lines.size()) {
    std::size_t end = lines.find('\n', from);
    if (end == std::string::npos) end = lines.size();
    say("vantorik-eql: " + lines.substr(from, end - from) + "\n", stderr);
    from = end + 1;
  }
}

bool readnumber(std::string_view text, double& out) {
  auto res = std::from_chars(text.data(), text.data() + text.size(), out);
  return res.ec == std::errc() && res.ptr == text.data() + text.size() && std::isfinite(out);
}

bool readnumber(std::string_view text, int& out) {
  auto res = std::from_chars(text.data(), text.data() + text.size(), out);
  return res.ec == std::errc() && res.ptr == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
  vantorik::EqlOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      say(vantorik::detail::help_text, stdout);
      return vantorik::exit_done;
    }
    const bool known = arg == "--ratio" || arg == "--tol" || arg == "--max-passes";
    if (!known) {
      diagnose("unknown argument '" + std::string(arg) + "' (see vantorik-eql --help)");
      return vantorik::exit_runtime;
    }
    if (i + 1 == argc) {
      diagnose(std::string(arg) + " needs a value (see vantorik-eql --help)");
      return vantorik::exit_runtime;
    }
    const std::string_view value = argv[++i];
    bool ok;
    if (arg == "--ratio")
      ok = readnumber(value, options.ratio) && options.ratio > 0 && options.ratio <= 1;
    else if (arg == "--tol")
      ok = readnumber(value, options.tol) && options.tol > 0 && options.tol < 1;
    else
      ok = readnumber(value, options.max_passes) && options.max_passes >= 1;
    if (!ok) {
      const char* range = arg == "--ratio" ? "a number in (0, 1]" : arg == "--tol" ? "a number in (0, 1)" : "a whole number from 1";
      diagnose(std::string(arg) + " '" + std::string(value) + "': expected " + range);
      return vantorik::exit_runtime;
    }
  }

  const vantorik::EqlOutcome out = vantorik::eql_folder(".", options);
  say(out.console, stdout);
  if (!out.diagnostic.empty()) diagnose(out.diagnostic);
  if (!out.layer_eq_csv) return out.status;

  const std::pair<const char*, const std::string*> results[] = {
      {vantorik::files::layer_eq, &*out.layer_eq_csv},
      {vantorik::files::eql, &*out.eql_csv},
      {vantorik::files::mode, &*out.mode_csv},
      {vantorik::files::response, &*out.response_csv},
  };
  for (const auto& [name, bytes] : results) {
    try {
      vantorik::replacefile(name, *bytes);
    } catch (const vantorik::Error& e) {
      diagnose(e.what());
      return e.status;
    }
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return vantorik::exit_runtime;
  return out.status;
}
