// vantorik-plot: draws the results of a vantorik run as one SVG figure.
//
// Run in a site's folder after vantorik. It reads "layer.csv", "mode.csv" and
// "response.csv" and writes "profile.svg": six panels side by side that share
// one depth axis pointing down (the ground surface at the top): the first
// mode's shape phi and the peak acceleration, velocity, displacement, shear
// strain and shear stress. The layer interfaces cross every panel, a strip on
// the right names each layer and its design velocity cv*vs, and the title line
// carries the modal values of mode.csv.
//
// Every file is read whole and checked before anything is written; the figure
// goes to a temporary file in the same folder that replaces "profile.svg" only
// once it is complete, so a failed run leaves an older figure as it was.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "input/reader.h"
#include "stop.h"

namespace {

enum : int { status_done = 0, status_memory = 1, status_file = 2 };

constexpr const char* output_name = "profile.svg";

const char* const help_text =
    "Usage: vantorik-plot [--help]\n"
    "\n"
    "Draws the results of a vantorik run. Run it in the site's folder after\n"
    "vantorik: it reads layer.csv, mode.csv and response.csv there and writes\n"
    "profile.svg, one figure with six panels against depth (ground surface at\n"
    "the top):\n"
    "\n"
    "  phi      mode shape of the first mode (mode.csv)\n"
    "  Amax     peak acceleration            (response.csv)\n"
    "  Vmax     peak velocity\n"
    "  Dmax     peak displacement\n"
    "  gmamax   peak shear strain\n"
    "  taumax   peak shear stress\n"
    "\n"
    "The layer interfaces (top depths of layer.csv rows 2 to last) are drawn\n"
    "across every panel; a strip on the right gives each layer's number and\n"
    "design velocity cv*vs. The title line gives the natural frequency fs and\n"
    "period Ts, the modal damping h, the participation factor beta and the\n"
    "effective mass ratio rMe. Points are joined in order of depth; a value\n"
    "that is NaN or Infinity is left out of its line. Units are those of the\n"
    "input files; nothing is converted.\n"
    "\n"
    "Exit status: 0 done; 1 out of memory; 2 a missing or malformed file\n"
    "(the message names the file and line) or profile.svg could not be\n"
    "written. On failure an older profile.svg is left as it was.\n";

// A failure that ends the program with status 2; the message names the file.
struct Failure {
  std::string message;
};

[[noreturn]] void fail(std::string message) { throw Failure{std::move(message)}; }

[[noreturn]] void failat(const std::string& file, std::size_t line, const std::string& what) {
  fail(file + ", line " + std::to_string(line) + ": " + what);
}

// ---------------------------------------------------------------- reading

// An existing file, whole, through vantorik's reader: never created here.
std::string readwhole(const std::string& name) {
  try {
    return vantorik::readwhole(name);
  } catch (const vantorik::RunStop& stop) {
    fail(stop.message);
  }
}

struct Layer {
  double zt = 0, rho = 0, vs = 0, cv = 0, he = 0;
};

// "layer.csv" through vantorik's own record reader: the same field syntax,
// the same rows and the same diagnostics as the run that made the results.
std::vector<Layer> readlayers() {
  vantorik::InputFile f;
  f.name = "layer.csv";
  f.data = readwhole(f.name);
  f.open = true;
  std::vector<Layer> rows;
  try {
    const std::int32_t count = vantorik::countrows(f);
    if (count == 0) fail(f.name + ": the file has no rows");
    vantorik::rewind(f);
    rows.resize(static_cast<std::size_t>(count));
    for (Layer& l : rows) vantorik::readlist(f, {&l.zt, &l.rho, &l.vs, &l.cv, &l.he});
  } catch (const vantorik::RunStop& stop) {
    fail(stop.message);
  }
  return rows;
}

// One record of a result file: its line number and its text without the line end.
struct Record {
  std::size_t line;
  std::string_view text;
};

std::vector<Record> records(const std::string& data) {
  std::vector<Record> out;
  std::size_t pos = 0;
  std::size_t line = 1;
  while (pos < data.size()) {
    std::size_t end = data.find('\n', pos);
    if (end == std::string::npos) end = data.size();
    std::size_t stop = end;
    if (stop > pos && data[stop - 1] == '\r') --stop;
    out.push_back({line++, std::string_view(data).substr(pos, stop - pos)});
    pos = end + 1;
  }
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The comma-separated fields of a record; the comma that ends every row of a
// result file leaves no field behind it.
std::vector<std::string_view> fields(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t comma = text.find(',', pos);
    if (comma == std::string_view::npos) {
      if (pos < text.size() || out.empty()) out.push_back(trim(text.substr(pos)));
      break;
    }
    out.push_back(trim(text.substr(pos, comma - pos)));
    pos = comma + 1;
  }
  return out;
}

// Field `column` (from 1) of a record as a number; "NaN" and "Infinity" are numbers.
double number(const std::string& file, const Record& r, const std::vector<std::string_view>& f,
              std::size_t column) {
  if (column > f.size()) failat(file, r.line, "missing column " + std::to_string(column));
  double v = 0;
  if (f[column - 1].empty() || !vantorik::parsereal(f[column - 1], v))
    failat(file, r.line, "bad number in column " + std::to_string(column));
  return v;
}

struct Point {
  double z;
  double v;
};

struct Modal {
  double fs = 0, ts = 0, h = 0, beta = 0, rme = 0;
  std::vector<Point> phi;  // first mode, at the depth points of the run
};

bool startswith(std::string_view s, std::string_view head) { return s.substr(0, head.size()) == head; }

Modal readmode() {
  const std::string file = "mode.csv";
  const std::string data = readwhole(file);
  const std::vector<Record> recs = records(data);
  auto expect = [&](std::size_t index, std::string_view head, const char* shown) -> const Record& {
    if (index >= recs.size()) failat(file, index + 1, std::string("the file ends before the row ") + shown);
    if (!startswith(recs[index].text, head)) failat(file, index + 1, std::string("expected the row ") + shown);
    return recs[index];
  };

  expect(0, "mode,", "\"mode,\"");
  // The modal rows, in the order vantorik writes them; the first mode is column 2.
  static const char* const labels[] = {"fs", "Ts", "h", "cD", "beta", "rMe", "absH", "S_AG", "S_DB"};
  double values[9];
  for (std::size_t k = 0; k < 9; ++k) {
    const std::string head = std::string(labels[k]) + ",";
    const Record& r = expect(k + 1, head, ("\"" + head + "\"").c_str());
    values[k] = number(file, r, fields(r.text), 2);
  }
  Modal m;
  m.fs = values[0];
  m.ts = values[1];
  m.h = values[2];
  m.beta = values[4];
  m.rme = values[5];

  expect(10, "zo,phi(", "\"zo,phi(...\"");
  std::size_t i = 11;
  for (; i < recs.size() && !startswith(recs[i].text, "zo,"); ++i) {
    const std::vector<std::string_view> f = fields(recs[i].text);
    m.phi.push_back({number(file, recs[i], f, 1), number(file, recs[i], f, 2)});
  }
  // The slope table closes the file: the same depth points again.
  expect(i, "zo,dphi(", "\"zo,dphi(...\"");
  std::size_t slopes = 0;
  for (++i; i < recs.size(); ++i, ++slopes) {
    const std::vector<std::string_view> f = fields(recs[i].text);
    number(file, recs[i], f, 1);
    number(file, recs[i], f, 2);
  }
  if (slopes != m.phi.size())
    fail(file + ": " + std::to_string(m.phi.size()) + " rows of phi but " + std::to_string(slopes) +
         " rows of dphi");
  return m;
}

constexpr std::size_t ncolumn = 5;  // response.csv columns after the depth

struct Response {
  std::vector<std::array<double, 1 + ncolumn>> rows;
};

Response readresponse() {
  const std::string file = "response.csv";
  const std::string data = readwhole(file);
  const std::vector<Record> recs = records(data);
  constexpr std::string_view header = "z,Amax,Vmax,Dmax,gmamax,taumax";
  if (recs.empty() || trim(recs[0].text) != header)
    failat(file, 1, "expected the header \"" + std::string(header) + "\"");
  Response r;
  for (std::size_t i = 1; i < recs.size(); ++i) {
    const std::vector<std::string_view> f = fields(recs[i].text);
    std::array<double, 1 + ncolumn> row;
    for (std::size_t c = 0; c < row.size(); ++c) row[c] = number(file, recs[i], f, c + 1);
    r.rows.push_back(row);
  }
  return r;
}

// ---------------------------------------------------------------- axes

// A linear axis with round tick values: ticks at k*step for k = kfirst..klast.
// Tick labels are shown divided by 10^power when the step is very small or
// very large, the power then given once in the axis title.
struct Axis {
  double lo = 0, hi = 1;
  double step = 0.2;
  long kfirst = 0, klast = 5;
  int power = 0;     // labels are value / 10^power
  int decimals = 1;  // digits after the point in a label
};

// Round step of about (hi - lo) / count: 1, 2 or 5 times a power of ten.
double roundstep(double lo, double hi, int count) {
  const double raw = hi / count - lo / count;
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  const double norm = raw / mag;
  const double unit = norm <= 1 ? 1 : norm <= 2 ? 2 : norm <= 5 ? 5 : 10;
  return unit * mag;
}

void labelformat(Axis& a) {
  int e = static_cast<int>(std::floor(std::log10(a.step) + 1e-9));
  a.power = (e <= -3 || e >= 4) ? e : 0;
  a.decimals = std::max(0, a.power - e);
}

// A value axis that holds 0 and every finite value, widened to whole steps.
Axis valueaxis(const std::vector<double>& values) {
  double lo = 0, hi = 0;
  for (double v : values) {
    if (!std::isfinite(v)) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // Rounding noise on the far side of zero (a mode shape of -1e-14 at the
  // top of the base) must not add a whole step to the axis.
  const double span = hi - lo;
  if (std::isfinite(span) && lo < 0 && -lo < span * 1e-9) lo = 0;
  if (std::isfinite(span) && hi > 0 && hi < span * 1e-9) hi = 0;
  Axis a;
  if (lo == hi) return a;  // nothing but zeros, or nothing: 0 to 1
  a.step = roundstep(lo, hi, 5);
  a.kfirst = static_cast<long>(std::floor(lo / a.step * (1 + 1e-12)));
  a.klast = static_cast<long>(std::ceil(hi / a.step * (1 - 1e-12)));
  if (a.klast <= a.kfirst) a.klast = a.kfirst + 1;
  a.lo = a.kfirst * a.step;
  a.hi = a.klast * a.step;
  labelformat(a);
  return a;
}

// The depth axis runs from the surface to exactly `bottom`; ticks inside it.
Axis depthaxis(double bottom) {
  Axis a;
  a.lo = 0;
  a.hi = bottom;
  a.step = roundstep(0, bottom, 8);
  a.kfirst = 0;
  a.klast = static_cast<long>(std::floor(bottom / a.step * (1 + 1e-12)));
  labelformat(a);
  return a;
}

std::string format(const char* pattern, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, pattern, v);
  return buf;
}

std::string ticklabel(const Axis& a, long k) {
  if (k == 0) return "0";
  std::string s = format(("%." + std::to_string(a.decimals) + "f").c_str(),
                         static_cast<double>(k) * a.step / std::pow(10.0, a.power));
  // A minus sign rather than a hyphen.
  if (!s.empty() && s[0] == '-') s = "&#8722;" + s.substr(1);
  return s;
}

std::string superscript(int n) {
  static const char* const digits[] = {"&#8304;", "&#185;",  "&#178;",  "&#179;",  "&#8308;",
                                       "&#8309;", "&#8310;", "&#8311;", "&#8312;", "&#8313;"};
  std::string s = n < 0 ? "&#8315;" : "";
  for (char c : std::to_string(n < 0 ? -n : n)) s += digits[c - '0'];
  return s;
}

// A value for the title and the layer strip: four significant digits.
std::string shortnumber(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "&#8722;Infinity";
  std::string s = format("%.4g", v);
  if (!s.empty() && s[0] == '-') s = "&#8722;" + s.substr(1);
  return s;
}

// ---------------------------------------------------------------- drawing

// Text for the figure: characters XML does not allow, and bytes that are not
// UTF-8, become "?"; markup characters become references.
std::string xmltext(std::string_view in) {
  std::string out;
  for (std::size_t i = 0; i < in.size();) {
    const auto c = static_cast<unsigned char>(in[i]);
    if (c < 0x80) {
      if (c == '&') out += "&amp;";
      else if (c == '<') out += "&lt;";
      else if (c == '>') out += "&gt;";
      else if (c == '"') out += "&quot;";
      else if (c < 0x20 && c != '\t') out += '?';
      else out += static_cast<char>(c);
      ++i;
      continue;
    }
    std::size_t len = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    bool ok = len > 0 && i + len <= in.size();
    for (std::size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(in[i + k]) & 0xC0) == 0x80;
    if (ok) {
      out.append(in.substr(i, len));
      i += len;
    } else {
      out += '?';
      ++i;
    }
  }
  return out;
}

std::string px(double v) {
  std::string s = format("%.2f", v);
  if (s == "-0.00") s = "0.00";
  return s;
}

// Figure geometry, in SVG user units (pixels).
constexpr double margin_left = 86;
constexpr double panel_width = 150;
constexpr double panel_gap = 30;
constexpr double strip_gap = 24;
constexpr double strip_width = 16;
constexpr double strip_text = 112;
constexpr double plot_top = 128;
constexpr double plot_height = 560;
constexpr double plot_bottom = plot_top + plot_height;
constexpr double figure_height = plot_bottom + 64;
constexpr double panels_right = margin_left + 6 * panel_width + 5 * panel_gap;
constexpr double strip_left = panels_right + strip_gap;
constexpr double figure_width = strip_left + strip_width + strip_text + 16;
constexpr double label_step = 15;  // least distance between two layer labels

struct Panel {
  const char* id;
  const char* title;   // what the panel shows
  const char* column;  // the quantity's name in the result file
  const char* colour;
  std::vector<Point> points;
};

struct Figure {
  std::string out;
  void add(const std::string& s) { out += s; }
};

// The points in order of depth, joined where both neighbours are numbers;
// a NaN or infinite depth or value leaves a gap.
std::vector<std::vector<Point>> segments(std::vector<Point> points) {
  std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) {
    // Depths that are not numbers go to the end, where they only break the line.
    if (std::isnan(a.z) || std::isnan(b.z)) return !std::isnan(a.z) && std::isnan(b.z);
    return a.z < b.z;
  });
  std::vector<std::vector<Point>> out(1);
  for (const Point& p : points) {
    if (std::isfinite(p.z) && std::isfinite(p.v)) {
      out.back().push_back(p);
    } else if (!out.back().empty()) {
      out.emplace_back();
    }
  }
  if (out.back().empty()) out.pop_back();
  return out;
}

void drawpanel(Figure& fig, const Panel& p, double x0, const Axis& dz, const std::vector<double>& interfaces,
               bool first) {
  std::vector<double> values;
  for (const Point& pt : p.points)
    if (std::isfinite(pt.z)) values.push_back(pt.v);
  const Axis ax = valueaxis(values);
  const double x1 = x0 + panel_width;
  auto xof = [&](double v) { return x0 + (v - ax.lo) / (ax.hi - ax.lo) * panel_width; };
  auto yof = [&](double z) { return plot_top + (z - dz.lo) / (dz.hi - dz.lo) * plot_height; };
  const double xmid = x0 + panel_width / 2;

  fig.add("<g class=\"panel\" id=\"panel-" + std::string(p.id) + "\">\n");
  fig.add("<text x=\"" + px(xmid) + "\" y=\"62\" class=\"ptitle\">" + p.title + "</text>\n");
  std::string name = p.column;
  if (ax.power != 0) name += " (&#215;10" + superscript(ax.power) + ")";
  fig.add("<text x=\"" + px(xmid) + "\" y=\"80\" class=\"pname\">" + name + "</text>\n");
  fig.add("<rect x=\"" + px(x0) + "\" y=\"" + px(plot_top) + "\" width=\"" + px(panel_width) + "\" height=\"" +
          px(plot_height) + "\" class=\"area\"/>\n");

  // Grid and ticks: values along the top edge, depths down the left edge.
  for (long k = ax.kfirst; k <= ax.klast; ++k) {
    const double x = xof(static_cast<double>(k) * ax.step);
    if (k != ax.kfirst && k != ax.klast)
      fig.add("<line x1=\"" + px(x) + "\" y1=\"" + px(plot_top) + "\" x2=\"" + px(x) + "\" y2=\"" +
              px(plot_bottom) + "\" class=\"" + (k == 0 ? "zero" : "grid") + "\"/>\n");
    fig.add("<line x1=\"" + px(x) + "\" y1=\"" + px(plot_top - 5) + "\" x2=\"" + px(x) + "\" y2=\"" +
            px(plot_top) + "\" class=\"tick\"/>\n");
    fig.add("<text x=\"" + px(x) + "\" y=\"" + px(plot_top - 9) + "\" class=\"xlabel\">" + ticklabel(ax, k) +
            "</text>\n");
  }
  for (long k = dz.kfirst; k <= dz.klast; ++k) {
    const double y = yof(static_cast<double>(k) * dz.step);
    if (k != dz.kfirst && y < plot_bottom - 0.5)
      fig.add("<line x1=\"" + px(x0) + "\" y1=\"" + px(y) + "\" x2=\"" + px(x1) + "\" y2=\"" + px(y) +
              "\" class=\"grid\"/>\n");
    fig.add("<line x1=\"" + px(x0 - 5) + "\" y1=\"" + px(y) + "\" x2=\"" + px(x0) + "\" y2=\"" + px(y) +
            "\" class=\"tick\"/>\n");
    if (first)
      fig.add("<text x=\"" + px(x0 - 9) + "\" y=\"" + px(y + 4) + "\" class=\"ylabel\">" + ticklabel(dz, k) +
              "</text>\n");
  }

  // The bottom of the depth axis, usually the top of the base, keeps its own
  // label when no round tick falls near it.
  const double ylast = yof(static_cast<double>(dz.klast) * dz.step);
  if (first && ylast < plot_bottom - 14)
    fig.add("<text x=\"" + px(x0 - 9) + "\" y=\"" + px(plot_bottom + 4) + "\" class=\"ylabel\">" +
            shortnumber(dz.hi) + "</text>\n");

  // The layer interfaces across the panel; the last one is the top of the base.
  for (std::size_t i = 0; i < interfaces.size(); ++i) {
    const double y = yof(interfaces[i]);
    const bool base = i + 1 == interfaces.size();
    fig.add("<line x1=\"" + px(x0) + "\" y1=\"" + px(y) + "\" x2=\"" + px(x1) + "\" y2=\"" + px(y) +
            "\" class=\"interface" + (base ? " base" : "") + "\"/>\n");
  }

  const std::vector<std::vector<Point>> lines = segments(p.points);
  if (lines.empty()) {
    fig.add("<text x=\"" + px(xmid) + "\" y=\"" + px(plot_top + plot_height / 2) +
            "\" class=\"empty\">no depth points</text>\n");
  }
  for (const std::vector<Point>& seg : lines) {
    if (seg.size() > 1) {
      std::string pts;
      for (const Point& pt : seg) pts += (pts.empty() ? "" : " ") + px(xof(pt.v)) + "," + px(yof(pt.z));
      fig.add("<polyline points=\"" + pts + "\" class=\"curve\" stroke=\"" + p.colour + "\"/>\n");
    }
    for (const Point& pt : seg)
      fig.add("<circle cx=\"" + px(xof(pt.v)) + "\" cy=\"" + px(yof(pt.z)) + "\" r=\"2.6\" class=\"point\" stroke=\"" +
              p.colour + "\"/>\n");
  }
  fig.add("<rect x=\"" + px(x0) + "\" y=\"" + px(plot_top) + "\" width=\"" + px(panel_width) + "\" height=\"" +
          px(plot_height) + "\" class=\"frame\"/>\n");
  fig.add("</g>\n");
}

// The soil strip right of the panels: one band per layer with its number and
// design velocity, the base below the last interface.
void drawstrip(Figure& fig, const std::vector<Layer>& layers, const Axis& dz) {
  auto yof = [&](double z) { return plot_top + (z - dz.lo) / (dz.hi - dz.lo) * plot_height; };
  const double xs = strip_left;
  const double xt = xs + strip_width + 8;
  fig.add("<g class=\"layers\">\n");
  fig.add("<text x=\"" + px(xt) + "\" y=\"" + px(plot_top - 26) + "\" class=\"shead\">Layer</text>\n");
  fig.add("<text x=\"" + px(xt + 44) + "\" y=\"" + px(plot_top - 26) + "\" class=\"shead\">cv&#183;vs</text>\n");

  struct Label {
    double want;  // the band's middle
    double y;
    std::string number, velocity;
  };
  std::vector<Label> labels;
  const std::size_t nlayer = layers.size() - 1;
  for (std::size_t i = 0; i < nlayer; ++i) {
    const double top = yof(layers[i].zt), bottom = yof(layers[i + 1].zt);
    if (!std::isfinite(top) || !std::isfinite(bottom)) continue;
    fig.add("<rect x=\"" + px(xs) + "\" y=\"" + px(std::min(top, bottom)) + "\" width=\"" + px(strip_width) +
            "\" height=\"" + px(std::fabs(bottom - top)) + "\" class=\"" + (i % 2 ? "soil2" : "soil1") + "\"/>\n");
    const double mid = (top + bottom) / 2;
    labels.push_back({mid, mid, std::to_string(i + 1), shortnumber(layers[i].cv * layers[i].vs)});
  }
  // Labels of thin layers are moved apart, each joined to its band by a leader.
  std::stable_sort(labels.begin(), labels.end(), [](const Label& a, const Label& b) { return a.want < b.want; });
  for (std::size_t i = 1; i < labels.size(); ++i) labels[i].y = std::max(labels[i].y, labels[i - 1].y + label_step);
  if (!labels.empty()) labels.back().y = std::min(labels.back().y, plot_bottom - 6);
  for (std::size_t i = labels.size(); i-- > 1;) labels[i - 1].y = std::min(labels[i - 1].y, labels[i].y - label_step);
  for (const Label& l : labels) {
    if (std::fabs(l.y - l.want) > 2)
      fig.add("<polyline points=\"" + px(xs + strip_width) + "," + px(l.want) + " " + px(xt - 3) + "," + px(l.y) +
              "\" class=\"leader\"/>\n");
    fig.add("<text x=\"" + px(xt) + "\" y=\"" + px(l.y + 4) + "\" class=\"slabel\">" + l.number + "</text>\n");
    fig.add("<text x=\"" + px(xt + 44) + "\" y=\"" + px(l.y + 4) + "\" class=\"slabel\">" + l.velocity +
            "</text>\n");
  }
  const Layer& base = layers.back();
  const double yb = yof(base.zt);
  if (std::isfinite(yb) && yb <= plot_bottom + 0.5) {
    fig.add("<rect x=\"" + px(xs) + "\" y=\"" + px(yb) + "\" width=\"" + px(strip_width) + "\" height=\"" +
            px(plot_bottom + 22 - yb) + "\" class=\"basefill\"/>\n");
    fig.add("<text x=\"" + px(xt) + "\" y=\"" + px(std::max(yb + 16, plot_bottom + 16)) +
            "\" class=\"slabel\">base</text>\n");
    fig.add("<text x=\"" + px(xt + 44) + "\" y=\"" + px(std::max(yb + 16, plot_bottom + 16)) + "\" class=\"slabel\">" +
            shortnumber(base.cv * base.vs) + "</text>\n");
  }
  fig.add("<rect x=\"" + px(xs) + "\" y=\"" + px(plot_top) + "\" width=\"" + px(strip_width) + "\" height=\"" +
          px(plot_height) + "\" class=\"frame\"/>\n");
  fig.add("</g>\n");
}

std::string sitename() {
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  if (ec) return "";
  return xmltext(here.filename().string());
}

std::string draw(const std::vector<Layer>& layers, const Modal& m, const Response& r) {
  // Depth runs from the surface to the top of the base, or further when a
  // depth point lies deeper.
  double bottom = 0;
  for (const Layer& l : layers)
    if (std::isfinite(l.zt)) bottom = std::max(bottom, l.zt);
  for (const Point& p : m.phi)
    if (std::isfinite(p.z)) bottom = std::max(bottom, p.z);
  for (const auto& row : r.rows)
    if (std::isfinite(row[0])) bottom = std::max(bottom, row[0]);
  if (!(bottom > 0) || !std::isfinite(bottom / 8)) bottom = 1;
  const Axis dz = depthaxis(bottom);

  // Interfaces: top depths of rows 2..last, the last being the top of the base.
  std::vector<double> interfaces;
  for (std::size_t i = 1; i < layers.size(); ++i)
    if (std::isfinite(layers[i].zt)) interfaces.push_back(layers[i].zt);

  Panel panels[6] = {
      {"phi", "Mode shape &#966;", "phi", "#1f5fa8", m.phi},
      {"Amax", "Peak acceleration", "Amax", "#c0392b", {}},
      {"Vmax", "Peak velocity", "Vmax", "#1e8449", {}},
      {"Dmax", "Peak displacement", "Dmax", "#7d3c98", {}},
      {"gmamax", "Peak shear strain &#947;", "gmamax", "#d35400", {}},
      {"taumax", "Peak shear stress &#964;", "taumax", "#6e4b2a", {}},
  };
  for (const auto& row : r.rows)
    for (std::size_t c = 1; c <= ncolumn; ++c) panels[c].points.push_back({row[0], row[c]});

  Figure fig;
  fig.add("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  fig.add("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + px(figure_width) +
          "\" height=\"" + px(figure_height) + "\" viewBox=\"0 0 " + px(figure_width) + " " + px(figure_height) +
          "\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\">\n");
  fig.add(
      "<style>\n"
      "text { fill: #222; font-size: 11px; }\n"
      ".title { font-size: 15px; font-weight: bold; }\n"
      ".site { font-size: 12px; fill: #666; text-anchor: end; }\n"
      ".ptitle { font-size: 12px; font-weight: bold; text-anchor: middle; }\n"
      ".pname { font-size: 11px; fill: #555; text-anchor: middle; font-style: italic; }\n"
      ".xlabel { text-anchor: middle; font-size: 10px; }\n"
      ".ylabel { text-anchor: end; font-size: 10px; }\n"
      ".axis { font-size: 12px; font-weight: bold; text-anchor: middle; }\n"
      ".area { fill: #fcfcfc; stroke: none; }\n"
      ".frame { fill: none; stroke: #333; stroke-width: 1; }\n"
      ".grid { stroke: #e2e2e2; stroke-width: 1; }\n"
      ".zero { stroke: #999; stroke-width: 1; }\n"
      ".tick { stroke: #333; stroke-width: 1; }\n"
      ".interface { stroke: #a0522d; stroke-width: 1; stroke-dasharray: 5 3; }\n"
      ".base { stroke-width: 2; stroke-dasharray: none; }\n"
      ".curve { fill: none; stroke-width: 2; stroke-linejoin: round; }\n"
      ".point { fill: #fff; stroke-width: 1.5; }\n"
      ".empty { fill: #999; font-style: italic; text-anchor: middle; }\n"
      ".shead { font-size: 11px; font-weight: bold; }\n"
      ".slabel { font-size: 11px; }\n"
      ".soil1 { fill: #e8d4a8; stroke: none; }\n"
      ".soil2 { fill: #d2b483; stroke: none; }\n"
      ".basefill { fill: #9a8a78; stroke: none; }\n"
      ".leader { fill: none; stroke: #888; stroke-width: 0.8; }\n"
      "</style>\n");
  fig.add("<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n");
  fig.add("<text x=\"" + px(margin_left) + "\" y=\"28\" class=\"title\">fs = " + shortnumber(m.fs) +
          ",  Ts = " + shortnumber(m.ts) + ",  h = " + shortnumber(m.h) + ",  &#946; = " + shortnumber(m.beta) +
          ",  rMe = " + shortnumber(m.rme) + "</text>\n");
  fig.add("<text x=\"" + px(figure_width - 16) + "\" y=\"28\" class=\"site\">" + sitename() + "</text>\n");

  std::string depthtitle = "Depth z";
  if (dz.power != 0) depthtitle += " (&#215;10" + superscript(dz.power) + ")";
  fig.add("<text transform=\"translate(40," + px(plot_top + plot_height / 2) + ") rotate(-90)\" class=\"axis\">" +
          depthtitle + "</text>\n");

  for (int k = 0; k < 6; ++k)
    drawpanel(fig, panels[k], margin_left + k * (panel_width + panel_gap), dz, interfaces, k == 0);
  drawstrip(fig, layers, dz);

  fig.add("</svg>\n");
  return fig.out;
}

// ---------------------------------------------------------------- writing

// The figure goes to a temporary file in the same folder, which then replaces
// profile.svg in one rename.
void writefigure(const std::string& svg) {
  // Created exclusively ("x"): a name that already exists, a symbolic link
  // planted there included, is never opened, and the next name is tried.
  std::string temp;
  std::FILE* fp = nullptr;
  for (int attempt = 0; !fp; ++attempt) {
    temp = std::string(".") + output_name + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
    fp = std::fopen(temp.c_str(), "wbx");
    if (!fp && (errno != EEXIST || attempt == 99))
      fail(std::string(output_name) + ": cannot write a temporary file (" + std::strerror(errno) + ")");
  }
  bool ok = std::fwrite(svg.data(), 1, svg.size(), fp) == svg.size();
  int e = errno;
  if (std::fclose(fp) != 0 && ok) {
    ok = false;
    e = errno;
  }
  if (ok) {
    std::error_code ec;
    std::filesystem::rename(temp, output_name, ec);
    if (!ec) return;
    std::remove(temp.c_str());
    fail(std::string(output_name) + ": cannot replace (" + ec.message() + ")");
  }
  std::remove(temp.c_str());
  fail(std::string(output_name) + ": cannot write (" + std::strerror(e ? e : EIO) + ")");
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(help_text, stdout);
      return status_done;
    }
    std::fprintf(stderr, "vantorik-plot: unknown argument '%s' (see vantorik-plot --help)\n", argv[i]);
    return status_file;
  }
  try {
    const std::vector<Layer> layers = readlayers();
    const Modal modal = readmode();
    const Response response = readresponse();
    writefigure(draw(layers, modal, response));
    return status_done;
  } catch (const Failure& f) {
    std::fprintf(stderr, "vantorik-plot: %s\n", f.message.c_str());
    return status_file;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "vantorik-plot: out of memory\n");
    return status_memory;
  }
}
