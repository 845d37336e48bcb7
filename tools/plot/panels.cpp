#include "panels.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace plot {

namespace {

using Map = std::function<Point(const Point&)>;

// Characters of a UTF-8 text.
std::size_t glyphs(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// A series whose points are too many to mark stays a plain line.
constexpr std::size_t most_markers = 60;

void drawruns(Svg& svg, const Runs& r, const Style& st, const Map& at, std::size_t npoints) {
  std::string d;
  for (const std::vector<Point>& run : r.runs)
    for (std::size_t i = 0; i < run.size(); ++i) {
      const Point p = at(run[i]);
      d += (i == 0 ? "M" : "L") + num(p.x) + " " + num(p.y) + " ";
    }
  if (!d.empty()) {
    d.pop_back();
    svg.leaf("path", {{"d", d}, {"class", "curve"}, {"stroke", st.colour}, {"stroke-width", num(st.width)},
                      {"stroke-dasharray", *st.dash ? st.dash : "none"}});
  }
  if (!st.markers || npoints > most_markers) return;
  for (const std::vector<Point>& run : r.runs)
    for (const Point& q : run) {
      const Point p = at(q);
      svg.leaf("circle", {{"cx", num(p.x)}, {"cy", num(p.y)}, {"r", "1.6"}, {"class", "point"}, {"stroke", st.colour}});
    }
}

// The legend goes to the corner of the panel with the fewest points in it, or
// under the panel, from its left edge.
void legend(Svg& svg, const std::vector<const Series*>& all, const Box& b, const std::vector<Point>& drawn,
            bool below) {
  std::vector<const Series*> list;
  for (const Series* s : all)
    if (s->listed) list.push_back(s);
  if (list.size() < 2) return;
  // Each name in lines that stay inside the box, however narrow the panel.
  const double most = b.w - 8;
  std::vector<std::vector<std::string>> names;
  std::size_t longest = 0, rows = 0;
  for (const Series* s : list) {
    names.push_back(fit(s->name, most - 24, tick_pt));
    for (const std::string& line : names.back()) longest = std::max(longest, glyphs(line));
    rows += names.back().size();
  }
  const double w = std::min(most, 24 + 0.55 * tick_pt * static_cast<double>(longest));
  const double h = legendheight(rows);
  const Box corners[4] = {{b.x + b.w - w - 4, b.y + 4, w, h}, {b.x + 4, b.y + b.h - h - 4, w, h},
                          {b.x + b.w - w - 4, b.y + b.h - h - 4, w, h}, {b.x + 4, b.y + 4, w, h}};
  std::size_t best = 0, fewest = static_cast<std::size_t>(-1);
  for (std::size_t c = 0; c < 4 && !below; ++c) {
    const Box& k = corners[c];
    const auto n = static_cast<std::size_t>(std::count_if(drawn.begin(), drawn.end(), [&](const Point& p) {
      return p.x >= k.x && p.x <= k.x + k.w && p.y >= k.y && p.y <= k.y + k.h;
    }));
    if (n < fewest) best = c, fewest = n;
  }
  const Box k = below ? Box{b.x, b.y + b.h + 4, w, h} : corners[best];
  svg.rect(k.x, k.y, k.w, k.h, "legend");
  double y = k.y + 9;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Style& st = list[i]->style;
    svg.leaf("line", {{"x1", num(k.x + 3)}, {"y1", num(y - 2.5)}, {"x2", num(k.x + 17)}, {"y2", num(y - 2.5)},
                      {"class", "curve"}, {"stroke", st.colour}, {"stroke-width", num(st.width)},
                      {"stroke-dasharray", *st.dash ? st.dash : "none"}});
    for (std::size_t j = 0; j < names[i].size(); ++j) {
      svg.text(k.x + 20, y, j == 0 ? "legend-text" : "legend-text more", names[i][j]);
      y += 10;
    }
  }
}

// The series of a list drawn; the points as placed on the page are kept for
// the legend, the count of points left out is returned.
std::size_t drawseries(Svg& svg, const std::vector<Series>& list, const std::function<Runs(const Series&)>& cut,
                       const Map& at, std::vector<Point>& drawn) {
  std::size_t left = 0;
  for (const Series& s : list) {
    const Runs r = cut(s);
    left += r.left_out;
    drawruns(svg, r, s.style, at, s.points.size() - r.left_out);
    // The lines between the points count too: a legend must not cover a step.
    for (const std::vector<Point>& run : r.runs)
      for (std::size_t i = 0; i < run.size(); ++i) {
        const Point q = at(run[i]);
        const Point from = i == 0 ? q : at(run[i - 1]);
        const double steps = std::min(std::ceil(std::hypot(q.x - from.x, q.y - from.y) / 4), 400.0);
        for (double k = 1; k <= steps; ++k)
          drawn.push_back({from.x + (q.x - from.x) * k / steps, from.y + (q.y - from.y) * k / steps});
        drawn.push_back(q);
      }
  }
  return left;
}

// Words of a note in lines that fit a width, at about 0.55 em a character.
std::vector<std::string> wrap(const std::string& text, double width) {
  const auto fits = static_cast<std::size_t>(std::max(8.0, width / (0.55 * tick_pt)));
  std::vector<std::string> lines(1);
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t space = text.find(' ', from);
    if (space == std::string::npos) space = text.size();
    const std::string word = text.substr(from, space - from);
    if (!lines.back().empty() && lines.back().size() + 1 + word.size() > fits) lines.emplace_back();
    lines.back() += (lines.back().empty() ? "" : " ") + word;
    from = space + 1;
  }
  return lines;
}

// What the panel could not show, and its note: at the foot of a depth panel,
// in the top left corner of an x-y panel (where the legend then does not go).
void notes(Svg& svg, const Box& b, std::size_t total, std::size_t left, const std::string& note, const char* why,
           bool top, std::vector<Point>& drawn) {
  std::string text = note;
  if (total == 0)
    text += (text.empty() ? "" : "; ") + std::string("no points");
  else if (left == total)
    text += (text.empty() ? "" : "; ") + std::string("nothing to draw: no point ") + why;
  else if (left > 0)
    text += (text.empty() ? "" : "; ") + std::to_string(left) + " of " + std::to_string(total) +
            " points not drawn (not " + why + ")";
  const std::vector<std::string> lines = text.empty() ? std::vector<std::string>{} : wrap(text, b.w - 8);
  const double n = static_cast<double>(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const double y = top ? b.y + 11 + 9 * static_cast<double>(i) : b.y + b.h - 5 - 9 * (n - 1 - static_cast<double>(i));
    svg.text(top ? b.x + 5 : b.x + b.w / 2, y, top ? "note start" : "note", lines[i]);
    if (top)
      for (double dx = 0; dx < 0.55 * tick_pt * static_cast<double>(lines[i].size()); dx += 4)
        drawn.push_back({b.x + 5 + dx, y - 3});
  }
}

std::vector<double> xs(const std::vector<Series>& list) {
  std::vector<double> out;
  for (const Series& s : list)
    for (const Point& p : s.points) out.push_back(p.x);
  return out;
}

std::size_t count(const std::vector<Series>& list) {
  std::size_t n = 0;
  for (const Series& s : list) n += s.points.size();
  return n;
}

// Vertical grid lines and the ticks of a value axis along one horizontal edge.
void xaxis(Svg& svg, const Axis& a, const Box& b, bool top, const char* labelclass) {
  const double edge = top ? b.y : b.y + b.h;
  const double out = top ? -3 : 3;
  for (double v : a.minor) {
    const double x = b.x + a.fraction(v) * b.w;
    svg.line(x, b.y, x, b.y + b.h, "grid minor");
  }
  for (std::size_t i = 0; i < a.ticks.size(); ++i) {
    const double x = b.x + a.fraction(a.ticks[i]) * b.w;
    svg.line(x, b.y, x, b.y + b.h, a.ticks[i] == 0 && !a.log ? "zero" : "grid");
    svg.line(x, edge, x, edge + out, "tick");
    svg.text(x, top ? edge - 5 : edge + 4 + tick_pt, labelclass, a.labels[i]);
  }
}

// Horizontal grid lines and the ticks of a vertical axis along the left edge;
// `down` for a depth axis, whose values grow downwards.
void yaxis(Svg& svg, const Axis& a, const Box& b, bool down, bool labels) {
  for (double v : a.minor) {
    const double y = down ? b.y + a.fraction(v) * b.h : b.y + b.h - a.fraction(v) * b.h;
    svg.line(b.x, y, b.x + b.w, y, "grid minor");
  }
  for (std::size_t i = 0; i < a.ticks.size(); ++i) {
    const double f = a.fraction(a.ticks[i]);
    const double y = down ? b.y + f * b.h : b.y + b.h - f * b.h;
    svg.line(b.x, y, b.x + b.w, y, "grid");
    svg.line(b.x - 3, y, b.x, y, "tick");
    if (labels) svg.text(b.x - 5, y + tick_pt / 2 - 1, "ylabel", a.labels[i]);
  }
}

// The interfaces across a panel, the top of the base drawn bold; when they
// lie closer than about 4 pt apart the panel would be all lines, so only the
// base is drawn and false returned.
bool interfaces(Svg& svg, const Depth& d, const Box& b) {
  const bool all = static_cast<double>(d.tops.size()) <= b.h / 4;
  for (std::size_t i = all ? 1 : std::max<std::size_t>(d.tops.size(), 1) - 1; i < d.tops.size(); ++i) {
    const double f = d.axis.fraction(d.tops[i]);
    if (!(f >= 0 && f <= 1)) continue;
    const double y = b.y + f * b.h;
    svg.line(b.x, y, b.x + b.w, y, i + 1 == d.tops.size() ? "interface base" : "interface");
  }
  return all;
}


}  // namespace

int stepsfor(double length) { return std::clamp(static_cast<int>(length / 34), 2, 8); }

void depthpanel(Svg& svg, const Panel& p, const Box& b, const Depth& d, bool labels, double width) {
  const Axis ax = linear(xs(p.series), stepsfor(b.w));
  svg.open("g", {{"class", "panel depth"}, {"id", "panel-" + p.id}});
  const Header h = depthheader(p, width, scaletitle(ax));
  const double n = static_cast<double>(h.values.size());
  for (std::size_t i = 0; i < h.values.size(); ++i)
    svg.text(b.x + b.w / 2, b.y - 20 - 10 * (n - 1 - static_cast<double>(i)), "plabel", h.values[i]);
  for (std::size_t i = 0; i < h.title.size(); ++i)
    svg.text(b.x + b.w / 2, b.y - 31 - 10 * (n - 1) - 11 * static_cast<double>(h.title.size() - 1 - i), "ptitle",
             h.title[i]);
  svg.rect(b.x, b.y, b.w, b.h, "area");
  xaxis(svg, ax, b, true, "xlabel");
  yaxis(svg, d.axis, b, true, labels);
  std::string note = p.note;
  if (!interfaces(svg, d, b) && labels)
    note = std::to_string(d.tops.size() - 1) + " layers: interfaces too close to draw";

  std::vector<Point> drawn;
  const auto cut = [&](const Series& s) { return depthruns(s, d.tops); };
  const Map at = [&](const Point& q) {
    return Point{b.x + ax.fraction(q.x) * b.w, b.y + d.axis.fraction(q.y) * b.h};
  };
  std::size_t left = drawseries(svg, p.series, cut, at, drawn);
  if (!p.lower.empty()) {
    const Axis low = linear(xs(p.lower), stepsfor(b.w));
    svg.open("g", {{"class", "lower"}});
    xaxis(svg, low, {b.x, b.y, b.w, b.h}, false, "xlabel lowerscale");
    svg.text(b.x + b.w / 2, b.y + b.h + 5 + 2 * tick_pt + 2, "plabel lowerscale", p.lowerlabel + scaletitle(low) + p.lowerunit);
    const Map lowat = [&](const Point& q) {
      return Point{b.x + low.fraction(q.x) * b.w, b.y + d.axis.fraction(q.y) * b.h};
    };
    left += drawseries(svg, p.lower, cut, lowat, drawn);
    svg.close("g");
  }
  std::vector<const Series*> all;
  for (const Series& s : p.series) all.push_back(&s);
  for (const Series& s : p.lower) all.push_back(&s);
  notes(svg, b, count(p.series) + count(p.lower), left, note, "finite", false, drawn);
  legend(svg, all, b, drawn, p.legendbelow);
  svg.rect(b.x, b.y, b.w, b.h, "frame");
  svg.close("g");
}

void xypanel(Svg& svg, const Panel& p, const Box& b, double width) {
  std::vector<double> x = xs(p.series), y;
  for (const Series& s : p.series)
    for (const Point& q : s.points) y.push_back(q.y);
  for (const Mark& m : p.marks) x.push_back(m.x), y.push_back(m.y);
  x.push_back(p.markx);
  const Axis ax = p.logx ? logarithmic(x) : p.xband ? range(p.xlo, p.xhi, stepsfor(b.w)) : linear(x, stepsfor(b.w));
  const Axis ay = p.logy ? logarithmic(y) : linear(y, stepsfor(b.h));
  svg.open("g", {{"class", "panel xy"}, {"id", "panel-" + p.id}});
  const Header h = xyheader(p, width);
  for (std::size_t i = 0; i < h.values.size(); ++i)
    svg.text(b.x + b.w / 2, b.y - 5 - 9 * static_cast<double>(h.values.size() - 1 - i), "pvalues", h.values[i]);
  const double titlefoot = b.y - 5 - 9 * static_cast<double>(h.values.size()) - (h.values.empty() ? 2 : 1);
  for (std::size_t i = 0; i < h.title.size(); ++i)
    svg.text(b.x + b.w / 2, titlefoot - 11 * static_cast<double>(h.title.size() - 1 - i), "ptitle", h.title[i]);
  svg.rect(b.x, b.y, b.w, b.h, "area");
  xaxis(svg, ax, b, false, "xlabel");
  yaxis(svg, ay, b, false, true);
  svg.text(b.x + b.w / 2, b.y + b.h + 6 + 2 * tick_pt + 2, "plabel", p.xlabel + scaletitle(ax) + p.xunit);
  svg.text(b.x - 30, b.y + b.h / 2, "plabel", p.ylabel + scaletitle(ay) + p.yunit, -90);

  const Map at = [&](const Point& q) {
    return Point{b.x + ax.fraction(q.x) * b.w, b.y + b.h - ay.fraction(q.y) * b.h};
  };
  const double fx = ax.fraction(p.markx);
  if (fx >= 0 && fx <= 1) svg.line(b.x + fx * b.w, b.y, b.x + fx * b.w, b.y + b.h, "markline");
  std::vector<Point> drawn;
  const auto cut = [&](const Series& s) { return xyruns(s, p.logx, p.logy); };
  drawseries(svg, p.series, cut, at, drawn);
  for (const Mark& m : p.marks) {
    if (!std::isfinite(m.x) || !std::isfinite(m.y) || (p.logx && m.x < least_log) || (p.logy && m.y < least_log)) continue;
    const Point q = at({m.x, m.y});
    svg.leaf("circle", {{"cx", num(q.x)}, {"cy", num(q.y)}, {"r", "2.4"}, {"class", "markpoint"}});
    drawn.push_back(q);
  }
  std::vector<const Series*> all;
  for (const Series& s : p.series) all.push_back(&s);
  legend(svg, all, b, drawn, p.legendbelow);
  svg.rect(b.x, b.y, b.w, b.h, "frame");
  svg.close("g");
}

std::size_t legendrows(const std::vector<Series>& list, double w) {
  std::size_t rows = 0;
  for (const Series& s : list)
    if (s.listed) rows += fit(s.name, w - 8 - 24, tick_pt).size();
  return rows;
}

std::vector<std::string> fit(const std::string& text, double width, double pt, bool units) {
  const auto most = static_cast<std::size_t>(std::max(6.0, width / (0.55 * pt)));
  std::vector<std::string> words;
  if (units) {
    std::size_t from = 0;
    for (std::size_t at = text.find(" (", 1); at != std::string::npos; at = text.find(" (", at + 2)) {
      words.push_back(text.substr(from, at - from));
      from = at + 1;
    }
    words.push_back(text.substr(from));
  } else {
    std::size_t from = 0;
    while (from <= text.size()) {
      std::size_t space = text.find(' ', from);
      if (space == std::string::npos) space = text.size();
      words.push_back(text.substr(from, space - from));
      from = space + 1;
    }
  }
  std::vector<std::string> lines;
  for (const std::string& w : words) {
    if (w.empty()) continue;
    if (!lines.empty() && glyphs(lines.back()) + 1 + glyphs(w) <= most)
      lines.back() += " " + w;
    else
      lines.push_back(w);
  }
  return lines;
}

Header xyheader(const Panel& p, double width) {
  Header h;
  h.title = fit(p.title, width, title_pt);
  std::string values;
  if (!p.markxtext.empty() && std::isfinite(p.markx)) values = p.markxtext;
  for (const Mark& m : p.marks) values += (values.empty() ? "" : " · ") + m.text;
  std::size_t total = 0, left = 0;
  for (const Series& s : p.series) total += s.points.size(), left += xyruns(s, p.logx, p.logy).left_out;
  const char* why = p.logx || p.logy ? "finite and positive" : "finite";
  std::string note = p.note;
  if (total == 0)
    note += (note.empty() ? "" : "; ") + std::string("no points");
  else if (left == total)
    note += (note.empty() ? "" : "; ") + std::string("nothing to draw: no point ") + why;
  else if (left > 0)
    note += (note.empty() ? "" : "; ") + std::to_string(left) + " of " + std::to_string(total) +
            " points not drawn (not " + why + ")";
  if (!note.empty()) values += (values.empty() ? "" : " · ") + note;
  if (!values.empty()) h.values = fit(values, width, label_pt);
  return h;
}

double headerheight(const Header& h) {
  return 11 * static_cast<double>(h.title.size()) + 9 * static_cast<double>(h.values.size());
}

Header depthheader(const Panel& p, double width, const std::string& scale) {
  return {fit(p.title, width, title_pt), fit(p.xlabel + scale + p.xunit, width, label_pt, true)};
}

}  // namespace plot
