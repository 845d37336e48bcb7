// "curves.csv": the modulus-reduction and damping curves of the layers, read
// with the same record reader and field syntax as the site's own files, and
// checked by the same checks as curves handed to the iteration in memory.
#include "input/curves.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "core/failure.h"
#include "core/stop.h"
#include "input/reader.h"

namespace vantorik::detail {

namespace {

// A curve fault is a failed input check: status 3 and the message on the
// console, like the checks of the site's files.
[[noreturn]] void fault(CheckFailure at, Check check, double value, double low = 0, double high = 0) {
  at.check = check;
  at.value = value;
  at.low = low;
  at.high = high;
  throw checkfailed(at);
}

}  // namespace

void checkcurvepoint(CheckFailure at, std::int64_t layer, int nlayers, const CurvePoint& p,
                     const CurvePoint* before) {
  at.layer = layer;
  if (layer < 1 || layer > nlayers) fault(at, Check::curve_layer, static_cast<double>(layer), 1, nlayers);
  // The curve is read on the logarithm of strain: zero or a negative strain
  // has no place on it.
  if (!(p.strain > 0) || !std::isfinite(p.strain)) fault(at, Check::curve_strain, p.strain);
  if (!(p.modulus > 0 && p.modulus <= 1)) fault(at, Check::curve_modulus, p.modulus, 0, 1);
  if (!(p.damping >= 0 && p.damping < 1)) fault(at, Check::curve_damping, p.damping, 0, 1);
  if (before && !(p.strain > before->strain)) fault(at, Check::curve_order, p.strain, before->strain);
}

void checkcurvesize(CheckFailure at, std::int64_t layer, std::size_t points) {
  at.layer = layer;
  if (points == 1) fault(at, Check::curve_points, 1, 2);
}

}  // namespace vantorik::detail

namespace vantorik {

using namespace detail;

void check_curves(const Curves& curves, int nlayers) {
  for (std::size_t i = 0; i < curves.layer.size(); ++i) {
    const std::vector<CurvePoint>& curve = curves.layer[i];
    const auto layer = static_cast<std::int64_t>(i + 1);
    for (std::size_t k = 0; k < curve.size(); ++k) {
      const auto point = static_cast<std::int64_t>(k + 1);
      CheckFailure at;  // curves in memory: no file, the point of the layer's curve
      at.row = point;
      at.earlier_row = point - 1;
      checkcurvepoint(at, layer, nlayers, curve[k], k > 0 ? &curve[k - 1] : nullptr);
    }
    CheckFailure at;
    at.row = 1;
    checkcurvesize(at, layer, curve.size());
  }
}

Curves parse_curves(std::string_view bytes, int nlayers) {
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
      const bool known = layer >= 1 && layer <= nlayers;
      const auto i = static_cast<std::size_t>(known ? layer - 1 : 0);
      std::vector<CurvePoint>* curve = known ? &curves.layer[i] : nullptr;
      CheckFailure at = failure(Check::curve_layer, files::curves, line);
      at.earlier_row = known ? lastline[i] : 0;
      checkcurvepoint(at, layer, nlayers, p, curve && !curve->empty() ? &curve->back() : nullptr);
      curve->push_back(p);
      lastline[i] = line;
    }
  } catch (const RunStop& stop) {
    rethrow(stop);  // the record reader's stop as the library's exception
  }
  for (std::size_t i = 0; i < curves.layer.size(); ++i)
    checkcurvesize(failure(Check::curve_points, files::curves, lastline[i]), static_cast<std::int64_t>(i + 1),
                   curves.layer[i].size());
  return curves;
}

}  // namespace vantorik
