// The command line and the help text.
#include <charconv>
#include <string>
#include <string_view>

#include "figure.h"

namespace plot {

const char* const help_text =
    "Usage: vantorik-plot [--units si] [--size a4|a3|WxHmm] [--png] [--help]\n"
    "\n"
    "Draws a vantorik run as one figure. Run it in the site's folder after\n"
    "vantorik: it reads layer.csv, S_AG.csv, depth.csv, mode.csv and response.csv\n"
    "and writes profile.svg (and profile.png with --png). Nine panels: the soil\n"
    "profile (vs, cv*vs, damping), the mode shape phi and the peak Amax, Vmax,\n"
    "Dmax, gmamax (strain) and taumax (stress) against depth; the input spectrum\n"
    "and the spectrum pulled back to the top of the base against period; the\n"
    "transfer amplitude against frequency, with absH at fs. When vantorik-rvt's\n"
    "rvt.csv and rvt_spectra.csv are there, its displacement, strain, stress,\n"
    "absolute acceleration and base-top and surface spectra are drawn over them.\n"
    "\n"
    "  --units si     label values as SI: depths m, densities t/m3, velocities\n"
    "                 m/s, accelerations m/s2 (stresses kPa); default: \"input units\"\n"
    "  --size S       printed size: a4 (default) or a3 landscape, or e.g. 250x180mm\n"
    "  --png          also write profile.png (150 dpi) through rsvg-convert\n"
    "\n"
    "Exit status: 0 done; 1 out of memory; 2 a missing or malformed file (the\n"
    "message names the file and line), a bad option, or a figure that could not be\n"
    "written; 3 the site's input files fail vantorik's checks. On failure an older\n"
    "profile.svg is left as it was.\n";

namespace {

[[noreturn]] void bad(const std::string& what) {
  throw vantorik::Error(vantorik::exit_runtime, what + " (see vantorik-plot --help)");
}

double millimetres(std::string_view text, std::string_view option) {
  double v = 0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size() || !(v >= 100 && v <= 2000))
    bad(std::string(option) + ": a size in mm from 100 to 2000 expected, not \"" + std::string(text) + "\"");
  return v;
}

void size(Options& o, std::string_view v) {
  if (v == "a4") {
    o.width_mm = 297, o.height_mm = 210;
  } else if (v == "a3") {
    o.width_mm = 420, o.height_mm = 297;
  } else {
    const std::size_t x = v.find('x');
    if (x == std::string_view::npos || v.size() < 3 || v.substr(v.size() - 2) != "mm")
      bad("--size: a4, a3 or WxHmm (e.g. 250x180mm) expected, not \"" + std::string(v) + "\"");
    o.width_mm = millimetres(v.substr(0, x), "--size");
    o.height_mm = millimetres(v.substr(x + 1, v.size() - x - 3), "--size");
    // Below this the nine panels cannot keep their 7 pt labels apart.
    if (o.width_mm < 200 || o.height_mm < 140)
      bad("--size: at least 200 mm wide and 140 mm high, not \"" + std::string(v) + "\"");
  }
}

}  // namespace

Options parseoptions(std::span<const char* const> args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    const bool valued = a == "--units" || a == "--size";
    if (valued && i + 1 == args.size()) bad(std::string(a) + " needs a value");
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--png") {
      o.png = true;
    } else if (a == "--units") {
      const std::string_view v = args[++i];
      if (v != "si" && v != "input") bad("--units: \"si\" or \"input\" expected, not \"" + std::string(v) + "\"");
      o.si = v == "si";
    } else if (a == "--size") {
      size(o, args[++i]);
    } else {
      bad("unknown argument \"" + std::string(a) + "\"");
    }
  }
  return o;
}

}  // namespace plot
