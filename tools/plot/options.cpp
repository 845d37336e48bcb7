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
    "message names the file and line), results older than the site's files, a\n"
    "bad option, a figure that could not be written or rendered, or a console\n"
    "that could not be written; 3 the site's input files fail vantorik's checks\n"
    "(the message on the console). The figure and its picture are one set: on\n"
    "failure an older profile.svg (and profile.png) is left as it was.\n";

namespace {

bool millimetres(std::string_view text, double& v) {
  const auto res = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
  return !text.empty() && res.ec == std::errc() && res.ptr == text.data() + text.size() && v >= 100 && v <= 2000;
}

}  // namespace

const char* const size_expected = "a4, a3 or WxHmm (e.g. 250x180mm), from 200x140mm to 2000x2000mm";

bool readsize(std::string_view v, Options& o) {
  if (v == "a4") {
    o.width_mm = 297, o.height_mm = 210;
    return true;
  }
  if (v == "a3") {
    o.width_mm = 420, o.height_mm = 297;
    return true;
  }
  const std::size_t x = v.find('x');
  if (x == std::string_view::npos || v.size() < 3 || !v.ends_with("mm")) return false;
  double w = 0, h = 0;
  if (!millimetres(v.substr(0, x), w) || !millimetres(v.substr(x + 1, v.size() - x - 3), h)) return false;
  // Below this the nine panels cannot keep their 7 pt labels apart.
  if (w < 200 || h < 140) return false;
  o.width_mm = w, o.height_mm = h;
  return true;
}

}  // namespace plot
