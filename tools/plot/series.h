// What a panel draws: series of points, each with a legend name and a style,
// cut into the runs that may be joined by a line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace plot {

struct Point {
  double x = 0, y = 0;  // in a depth panel: x the value, y the depth
};

struct Style {
  const char* colour = "#1f5fa8";
  double width = 1.4;        // line width, pt
  const char* dash = "";     // stroke-dasharray, "" for a solid line
  bool markers = true;       // a dot at every point (left out when there are many)
};

struct Series {
  std::string name;  // the legend's text
  Style style;
  std::vector<Point> points;
  bool per_layer = false;  // depth panels: no line across a layer interface
  bool listed = true;      // in the legend; one of many alike (a suite's records) may stand for the rest
};

// Runs of points to join, and how many points were left out.
struct Runs {
  std::vector<std::vector<Point>> runs;
  std::size_t left_out = 0;
};

// The layer holding depth z: 0 for the first layer (the surface included),
// i for depths in (tops[i], tops[i + 1]]; a point on an interface belongs to
// the layer above, as the program evaluates it. tops holds the top depths of
// every row, the base last; depths below the base give tops.size() - 1.
std::size_t layerof(double z, const std::vector<double>& tops);

// A depth panel's runs: points in order of depth, broken where a depth or a
// value is not finite and, for a per-layer series, at every interface.
Runs depthruns(const Series& s, const std::vector<double>& tops);

// An x-y panel's runs, in the order given, broken where a value is not finite
// or, on a logarithmic scale, below the least value the axis shows.
Runs xyruns(const Series& s, bool logx, bool logy);

}  // namespace plot
