// The command line.
#include <charconv>
#include <string>
#include <string_view>

#include "figure.h"

namespace plot {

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
