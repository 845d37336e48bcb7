// "curves.csv": the modulus-reduction and damping curves of the layers, read
// with the same record reader and field syntax as the site's own files.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "input/reader.h"
#include "stop.h"
#include "vantorik/vantorik.h"

namespace vantorik {

namespace {

std::string shown(double v) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

// A curve fault is a failed input check: status 3 and the message on the
// console, like the checks of the site's files.
[[noreturn]] void fault(std::int64_t line, const std::string& cause) {
  std::string text = std::string(files::curves) + ", line " + std::to_string(line) + ": " + cause;
  throw CheckFailed(exit_check, text + "\r\n", text + "\n");
}

}  // namespace

Curves parse_curves(std::string_view bytes, int nlayers) {
  // A spreadsheet's UTF-8 export starts with a byte-order mark.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  Curves curves;
  curves.layer.resize(static_cast<std::size_t>(nlayers > 0 ? nlayers : 0));
  std::vector<std::int64_t> lastline(curves.layer.size(), 0);
  try {
    InputFile f = memoryinput(files::curves, bytes);
    const std::int32_t rows = countrows(f);
    rewind(f);
    for (std::int32_t k = 0; k < rows; ++k) {
      const std::int64_t line = f.line;
      std::int32_t layer = 0;
      CurvePoint p;
      readlist(f, {&layer, &p.strain, &p.modulus, &p.damping});
      if (layer < 1 || layer > nlayers)
        fault(line, "layer " + std::to_string(layer) + " is not a layer of " + files::layer + " (1 to " +
                        std::to_string(nlayers) + ")");
      // The curve is read on the logarithm of strain: zero or a negative
      // strain has no place on it.
      if (!(p.strain > 0) || !std::isfinite(p.strain))
        fault(line, "strain " + shown(p.strain) + " is not a positive number");
      if (!(p.modulus > 0 && p.modulus <= 1)) fault(line, "G/G0 " + shown(p.modulus) + " is outside (0, 1]");
      if (!(p.damping >= 0 && p.damping < 1)) fault(line, "damping " + shown(p.damping) + " is outside [0, 1)");
      std::vector<CurvePoint>& curve = curves.layer[static_cast<std::size_t>(layer - 1)];
      if (!curve.empty() && !(p.strain > curve.back().strain))
        fault(line, "strain " + shown(p.strain) + " of layer " + std::to_string(layer) +
                        " does not exceed the strain " + shown(curve.back().strain) + " on line " +
                        std::to_string(lastline[static_cast<std::size_t>(layer - 1)]));
      curve.push_back(p);
      lastline[static_cast<std::size_t>(layer - 1)] = line;
    }
  } catch (const RunStop& stop) {
    throw InputError(stop.status, stop.message);
  }
  for (std::size_t i = 0; i < curves.layer.size(); ++i)
    if (curves.layer[i].size() == 1)
      fault(lastline[i], "layer " + std::to_string(i + 1) + " has a single point; a curve needs two at least");
  return curves;
}

}  // namespace vantorik
