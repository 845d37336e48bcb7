#include "series.h"

#include <algorithm>
#include <cmath>

#include "core/column.h"
#include "axis.h"

namespace plot {

std::size_t layerof(double z, const std::vector<double>& tops) {
  if (tops.size() < 2) return 0;
  // Below the last bottom: the base, the row after the last layer.
  const std::span<const double> bottoms(tops.data() + 1, tops.size() - 1);
  return vantorik::detail::layerof(bottoms, z, vantorik::detail::increasing(bottoms));
}

Runs depthruns(const Series& s, const std::vector<double>& tops) {
  std::vector<Point> points;
  Runs r;
  for (const Point& p : s.points) {
    if (std::isfinite(p.x) && std::isfinite(p.y))
      points.push_back(p);
    else
      ++r.left_out;
  }
  std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.y < b.y; });
  std::size_t layer = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const std::size_t here = s.per_layer ? layerof(points[i].y, tops) : 0;
    if (i == 0 || here != layer) r.runs.emplace_back();
    layer = here;
    r.runs.back().push_back(points[i]);
  }
  return r;
}

Runs xyruns(const Series& s, bool logx, bool logy) {
  Runs r;
  bool broken = true;
  for (const Point& p : s.points) {
    const bool ok = std::isfinite(p.x) && std::isfinite(p.y) && (!logx || p.x >= least_log) &&
                    (!logy || p.y >= least_log);
    if (!ok) {
      ++r.left_out;
      broken = true;
      continue;
    }
    if (broken) r.runs.emplace_back();
    broken = false;
    r.runs.back().push_back(p);
  }
  return r;
}

}  // namespace plot
