// The command line.
#include <charconv>
#include <string>
#include <string_view>

#include "figure.h"

namespace plot {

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
