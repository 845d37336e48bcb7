// vantorik-plot's texts measured: on every example site, at the smallest,
// the default and a large page, no text's box overlaps another text's, and
// no text inside a panel (a marked value, a note) lies over a curve. The
// boxes are those of the type sizes of the figure's style sheet at the
// average advance of the face, about 0.55 em a character.
#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testutil.h"

namespace fs = std::filesystem;
using namespace testutil;

namespace {

struct Text {
  std::string cls, content;
  double x0, y0, x1, y1;  // the box on the page
};

struct Segment {
  double ax, ay, bx, by;
};

std::size_t glyphs(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::string unescape(std::string s) {
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}})
    for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
      s.replace(p, from.size(), to);
  return s;
}

double size(const std::string& cls) {
  static const std::map<std::string, double> sizes = {{"title", 11},  {"values", 8.5}, {"units", 8},
                                                      {"ptitle", 8.5}, {"plabel", 7.5}, {"xlabel", 7},
                                                      {"ylabel", 7},   {"note", 7},     {"legend-text", 7},
                                                      {"mark", 7.5}};
  const std::string first = cls.substr(0, cls.find(' '));
  const auto it = sizes.find(first);
  return it == sizes.end() ? 7.5 : it->second;
}

// -1 start, 0 middle, 1 end, as the style sheet anchors each class.
int anchor(const std::string& cls) {
  std::istringstream words(cls);
  std::string w;
  int a = -1;
  while (words >> w) {
    if (w == "ptitle" || w == "plabel" || w == "pvalues" || w == "xlabel" || w == "note") a = 0;
    if (w == "ylabel" || w == "units" || w == "end") a = 1;
    if (w == "start") a = -1;
  }
  return a;
}

// The value of an attribute in a start tag; "" when it has none.
std::string attribute(const std::string& tag, const std::string& name) {
  const std::size_t at = tag.find(" " + name + "=\"");
  if (at == std::string::npos) return {};
  const std::size_t from = at + name.size() + 3;
  return tag.substr(from, tag.find('"', from) - from);
}

std::vector<Text> texts(const std::string& svg) {
  std::vector<Text> out;
  for (std::size_t p = svg.find("<text "); p != std::string::npos; p = svg.find("<text ", p + 1)) {
    const std::size_t close = svg.find('>', p);
    const std::string tag = svg.substr(p, close - p);
    Text t;
    t.cls = attribute(tag, "class");
    t.content = unescape(svg.substr(close + 1, svg.find("</text>", close) - close - 1));
    const double x = std::stod(attribute(tag, "x")), y = std::stod(attribute(tag, "y")), s = size(t.cls);
    const double w = 0.55 * s * static_cast<double>(glyphs(t.content));
    const double from = anchor(t.cls) == -1 ? 0 : anchor(t.cls) == 0 ? -w / 2 : -w;
    if (attribute(tag, "transform").rfind("rotate(-90", 0) == 0) {  // reading upwards from (x, y)
      t.x0 = x - 0.75 * s, t.x1 = x + 0.25 * s, t.y0 = y - from - w, t.y1 = y - from;
    } else {
      t.x0 = x + from, t.x1 = x + from + w, t.y0 = y - 0.75 * s, t.y1 = y + 0.25 * s;
    }
    out.push_back(t);
  }
  return out;
}

std::vector<Segment> curves(const std::string& svg) {
  std::vector<Segment> out;
  for (std::size_t p = svg.find("<path "); p != std::string::npos; p = svg.find("<path ", p + 1)) {
    const std::string tag = svg.substr(p, svg.find('>', p) - p);
    if (attribute(tag, "class") != "curve") continue;
    std::istringstream d(attribute(tag, "d"));
    std::string op;
    double px = 0, py = 0;
    while (d >> op) {
      const double x = std::stod(op.substr(1));
      double y = 0;
      d >> y;
      if (op[0] == 'L') out.push_back({px, py, x, y});
      px = x, py = y;
    }
  }
  return out;
}

bool overlap(const Text& a, const Text& b) {
  const double slack = 0.5;  // boxes that merely touch are apart
  return a.x0 + slack < b.x1 && b.x0 + slack < a.x1 && a.y0 + slack < b.y1 && b.y0 + slack < a.y1;
}

// Whether the segment crosses the box (Liang-Barsky clipping).
bool crosses(const Segment& s, const Text& t) {
  const double slack = 0.5;
  double lo = 0, hi = 1;
  const double dx = s.bx - s.ax, dy = s.by - s.ay;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {s.ax - (t.x0 + slack), (t.x1 - slack) - s.ax, s.ay - (t.y0 + slack), (t.y1 - slack) - s.ay};
  for (int k = 0; k < 4; ++k) {
    if (p[k] == 0) {
      if (q[k] < 0) return false;
      continue;
    }
    const double r = q[k] / p[k];
    if (p[k] < 0) lo = std::max(lo, r);
    else hi = std::min(hi, r);
    if (lo > hi) return false;
  }
  return true;
}

bool inside(const std::string& cls) {
  std::istringstream words(cls);
  std::string w;
  while (words >> w)
    if (w == "mark" || w == "note") return true;
  return false;
}

}  // namespace

// Every text of a figure apart from every other, and those inside a panel
// clear of its curves.
void checktexts(const std::string& svg) {
  const std::vector<Text> all = texts(svg);
  ASSERT_GT(all.size(), 30u);
  for (std::size_t i = 0; i < all.size(); ++i)
    for (std::size_t j = i + 1; j < all.size(); ++j)
      EXPECT_FALSE(overlap(all[i], all[j])) << "'" << all[i].content << "' over '" << all[j].content << "'";
  const std::vector<Segment> lines = curves(svg);
  for (const Text& t : all) {
    if (!inside(t.cls)) continue;
    const bool over = std::any_of(lines.begin(), lines.end(), [&](const Segment& s) { return crosses(s, t); });
    EXPECT_FALSE(over) << "'" << t.content << "' lies over a curve";
  }
}

const char* const sizes[] = {"200x140mm", "a4", "a3"};

TEST(PlotLabels, SuiteFigureTextsStandApart) {
  TempDir run;
  const fs::path example = sourcepath("examples/suite/site");
  for (const fs::directory_entry& e : fs::directory_iterator(example))
    if (e.is_regular_file()) fs::copy_file(e.path(), run.path / e.path().filename());
  const Result suite = runtool("vantorik-suite", run.path, " --iterate --floor floor.csv");
  ASSERT_EQ(suite.status, 0) << suite.err;
  for (const char* size : sizes) {
    SCOPED_TRACE(size);
    const Result r = runtool("vantorik-plot", run.path, std::string(" --suite --size ") + size);
    ASSERT_EQ(r.status, 0) << r.err;
    checktexts(readfile(run.path / "suite.svg"));
  }
}

TEST(PlotLabels, NoTextOverlapsAnotherOrACurve) {
  for (const fs::path& site : examplesites()) {
    for (const char* size : sizes) {
      SCOPED_TRACE(site.filename().string() + " at " + size);
      TempDir run;
      for (const fs::directory_entry& e : fs::directory_iterator(site))
        if (e.is_regular_file() && e.path().extension() == ".csv") fs::copy_file(e.path(), run.path / e.path().filename());
      const Result r = runtool("vantorik-plot", run.path, std::string(" --size ") + size);
      ASSERT_EQ(r.status, 0) << r.err;
      checktexts(readfile(run.path / "profile.svg"));
    }
  }
}
