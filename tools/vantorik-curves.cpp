// vantorik-curves: the modulus-reduction and damping curves of a site's
// layers from their soils. Run in the site's folder: reads "layer.csv" and
// "soils.csv", writes "curves.csv" for vantorik-eql.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "output/replace.h"
#include "vantorik/vantorik.h"

namespace {

const char* const help_text =
    "Usage: vantorik-curves [--points N] [--water-table D] [--k0 K] [--help]\n"
    "\n"
    "Modulus-reduction and damping curves from published soil models. Run it\n"
    "in a site's folder: it reads layer.csv and soils.csv, a row per soil:\n"
    "  layer, model, name=value, ...\n"
    "(layer: a row of layer.csv above the base, or a range 2-5 of sublayers;\n"
    "model darendeli: pi, ocr, stress, frequency, cycles; model menq: cu, d50,\n"
    "stress, cycles; stress is the mean effective stress in atm, computed from\n"
    "the profile (m, t/m3) where it is not given).\n"
    "\n"
    "Writes curves.csv for vantorik-eql: per layer, N strains log-spaced from\n"
    "1e-6 to 1e-1 with G/G0 and damping.\n"
    "\n"
    "Options: --points N       strains per curve, N >= 2 (50)\n"
    "         --water-table D  depth of the water table, m (none: dry)\n"
    "         --k0 K           coefficient of earth pressure at rest, K > 0 (0.5)\n"
    "\n"
    "Exit status: 0 done; 1 out of memory; 2 an option, a file missing,\n"
    "malformed or not written; 3 a soil that cannot be used (message on the\n"
    "console).\n";

void say(const std::string& text, std::FILE* stream) { std::fwrite(text.data(), 1, text.size(), stream); }

void diagnose(const std::string& lines) {
  std::size_t from = 0;
  while (from < lines.size()) {
    std::size_t end = lines.find('\n', from);
    if (end == std::string::npos) end = lines.size();
    say("vantorik-curves: " + lines.substr(from, end - from) + "\n", stderr);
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
  vantorik::CurvesOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      say(help_text, stdout);
      return vantorik::exit_done;
    }
    std::string_view value;
    bool inline_value = false;
    if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      inline_value = true;
    }
    if (arg != "--points" && arg != "--water-table" && arg != "--k0") {
      diagnose("unknown argument '" + std::string(argv[i]) + "' (see vantorik-curves --help)");
      return vantorik::exit_runtime;
    }
    if (!inline_value) {
      if (i + 1 == argc) {
        diagnose(std::string(arg) + " needs a value (see vantorik-curves --help)");
        return vantorik::exit_runtime;
      }
      value = argv[++i];
    }
    bool ok;
    const char* range;
    if (arg == "--points") {
      ok = readnumber(value, options.points) && options.points >= 2;
      range = "a whole number from 2";
    } else if (arg == "--water-table") {
      double d = 0;
      ok = readnumber(value, d) && d >= 0;
      options.water_table = d;
      range = "a depth of 0 or more";
    } else {
      ok = readnumber(value, options.k0) && options.k0 > 0;
      range = "a positive number";
    }
    if (!ok) {
      diagnose(std::string(arg) + " '" + std::string(value) + "': expected " + range);
      return vantorik::exit_runtime;
    }
  }

  const vantorik::CurvesOutcome out = vantorik::curves_folder(".", options);
  say(out.console, stdout);
  if (!out.diagnostic.empty()) diagnose(out.diagnostic);
  if (!out.curves_csv) return out.status;
  try {
    vantorik::replacefile(vantorik::files::curves, *out.curves_csv);
  } catch (const vantorik::Error& e) {
    diagnose(e.what());
    return e.status;
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return vantorik::exit_runtime;
  return out.status;
}
