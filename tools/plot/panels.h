// The panels of the figure. A panel takes a list of series, each with its
// legend name and style, so that another method's results can be laid over
// the same axes by adding series; a legend appears once there are two.
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "axis.h"
#include "series.h"
#include "svg.h"

namespace plot {

struct Box {
  double x = 0, y = 0, w = 0, h = 0;
};

// A point marked with its value on an x-y panel.
struct Mark {
  double x = 0, y = 0;
  std::string text;
};

struct Panel {
  std::string id;      // the element id, "panel-" + id
  std::string title;   // above the panel
  std::string xlabel;  // the quantity on the value axis
  std::string xunit;   // its unit, after the axis' power of ten: " (m/s)"
  std::string ylabel;  // x-y panels: the quantity on the vertical axis
  std::string yunit;
  std::vector<Series> series;
  std::string note;    // a line inside the panel, at its foot
  // The legend under the panel instead of inside it: a depth panel is too
  // narrow for a legend beside two profiles that span its width.
  bool legendbelow = false;

  // Depth panels: series on a second value scale along the bottom edge.
  std::vector<Series> lower;
  std::string lowerlabel, lowerunit;

  // X-y panels.
  bool logx = false, logy = false;
  bool xband = false;  // x from xlo to exactly xhi
  double xlo = 0, xhi = 1;
  double markx = std::numeric_limits<double>::quiet_NaN();  // a vertical line there
  std::string markxtext;
  std::vector<Mark> marks;
};

// The depth axis that the depth panels share, pointing down, and the top
// depths of the rows (the base last) whose interfaces cross every panel.
struct Depth {
  Axis axis;
  std::vector<double> tops;
};

// width: the room of the panel's title and labels, the panel and the gap beside it.
void depthpanel(Svg& svg, const Panel& p, const Box& b, const Depth& d, bool labels, double width);
void xypanel(Svg& svg, const Panel& p, const Box& b, double width);

// Type sizes in pt; the figure's user unit is the point. No text is smaller
// than 7 pt on the printed page.
inline constexpr double tick_pt = 7;
inline constexpr double label_pt = 7.5;
inline constexpr double title_pt = 8.5;

// Words in lines of at most `width` pt at type size `pt` (about 0.55 em a
// character); `units` breaks only before " (" so that a quantity keeps its unit.
std::vector<std::string> fit(const std::string& text, double width, double pt, bool units = false);

// The lines above an x-y panel: its title, then its marked values and its
// note (with what could not be drawn), each fitted to the width the panel
// has with the gap beside it. Nothing is written inside the panel but the
// legend, so that no text lies over a curve.
struct Header {
  std::vector<std::string> title, values;
};
Header xyheader(const Panel& p, double width);
// The room they take above the panel, pt.
double headerheight(const Header& h);

// A depth panel's title and axis label fitted to a width: lines of each.
Header depthheader(const Panel& p, double width, const std::string& scale);

// The lines of a legend of these series in a panel of width w: its names
// fitted to the box.
std::size_t legendrows(const std::vector<Series>& list, double w);

// The height of a legend of n lines.
inline double legendheight(std::size_t n) { return 4 + 10 * static_cast<double>(n); }

// How many steps an axis of this length holds without its labels touching.
int stepsfor(double length);

}  // namespace plot
